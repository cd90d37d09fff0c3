// The breadth-first walk: the TreeBuffer queue of directories still to be
// scanned, and the scan of each directory at its head.
//
//   TreeBuffer (offset 0 .. capacity):
//   +-----------+-----------+---------------+---+
//   | C:\DOS\ 0 | C:\UTIL\ 0| C:\DOS\SUB\ 0 | 0 |  ... free ...
//   +-----------+-----------+---------------+---+
//     ^ head: the directory being scanned      ^ treeEnd (the final NUL)
//
//   enqueueDirectory writes at treeEnd; dropHead moves the head on and
//   moves the live queue down to offset 0 once the dropped part outweighs it
//   (and always before the queue must grow), so a drop costs O(1) amortized.
#pragma once
#include <cstddef>
#include <cstdint>

struct Program;

// What the walk does after an item's report.
enum class WalkStep : uint8_t {
  GoOn,
  Stop,  // the /F limit is reached, or a go-to is done
};

// The report the walk receives: what it calls for every item that passed
// the name and the filters, and the EntryDetail bits that report reads.
struct ItemReport {
  WalkStep (*reportItem)(Program& p);
  uint8_t details;
};

// Empties the queue.
void clearQueue(Program& p);
// Makes the queue the single directory `path`.
void startQueue(Program& p, const char* path);
// Appends a directory path; "Tree buffer overflow!" (exit 6) when it cannot.
void enqueueDirectory(Program& p, const char* path, size_t length);
// The directory at the head of the queue ("" when the queue is empty).
const char* queueHead(const Program& p);
// Removes the first string of the queue.
void dropHead(Program& p);
// Moves the live queue down to offset 0, so that nothing of it lies beyond
// treeEnd (before the block is shrunk around a child process).
void compactQueue(Program& p);
// Decides, before the walk, which details of a found entry the run reads
// (the filters and /H, and what the report reads) and tells the platform,
// with whether it may read queued directories ahead (not when commands or
// deletes can change the tree). Entries are completed with those details
// when they are found, before any action or command for them runs.
void planWalk(Program& p, uint8_t reportDetails);
// Scans directories from the head of the queue until it is empty, or until
// the report stops the walk.
WalkStep walkQueue(Program& p, const ItemReport& report);
// Match, filters and report for the entry in FindEntry and pathWork.
WalkStep examineEntry(Program& p, const ItemReport& report);
