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
#include <memory>

#include "platform/find_entry.h"

struct Program;

struct TreeBuffer {
  uint8_t* data = nullptr;  // from DosServices::allocateMemory
  size_t capacity = 0;      // bytes reserved now
  size_t limit = 0;         // the platform's largest queue
  size_t head = 0;          // offset of the first string
  size_t treeEnd = 0;       // offset of the final NUL
};

struct WalkState {
  TreeBuffer tree;
  // The current entry's full path; maxPath characters and a NUL.
  std::unique_ptr<char[]> pathWork;
  size_t maxPath = 80;
  size_t nameOffset = 0;
  FindEntry findEntry = {};
  char currentDrive = 'A';
  char lastDrive = 'Z';
  bool uncPath = false;
  uint8_t entryWeekday = 0;  // weekday of the current entry, 7: invalid date
};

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
// Scans directories from the head of the queue until it is empty.
void walkQueue(Program& p);
// Match, filters and report for the entry in FindEntry and pathWork.
void examineEntry(Program& p);
