#include "search/walk.h"

#include <cstring>

#include "core/program.h"
#include "output/console.h"
#include "output/display.h"
#include "search/filters.h"
#include "search/matcher.h"

namespace {

// The find attributes of the walk's searches: hidden, system and
// directories besides the plain files (the volume label never).
constexpr uint8_t findAttributes = attrHidden | attrSystem | attrDirectory;
static_assert(findAttributes == 0x16);

// Grows the queue's block so that `needed` bytes fit; false at the
// platform's limit. Memory that cannot be had below the limit is the
// out-of-memory exit, not a full queue.
bool growTree(Program& p, size_t needed) {
  TreeBuffer& tree = p.walk.tree;
  if (needed > tree.limit) return false;
  size_t capacity = tree.capacity;
  while (capacity < needed) capacity = capacity * 2 > tree.limit ? tree.limit : capacity * 2;
  if (!p.dos.resizeMemory(tree.data, capacity)) errorExit(p, outOfMemoryMessage, ExitCode::NoMemory);
  tree.capacity = capacity;
  return true;
}

// One line on standard error for a directory whose entries cannot be
// searched because their paths would exceed the platform's limit.
void reportSkippedDirectory(Program& p, const char* directory, size_t length) {
  static const char prefix[] = "Path too long, entries skipped in ";
  p.dos.writeHandle(2, prefix, sizeof(prefix) - 1);
  p.dos.writeHandle(2, directory, length);
  p.dos.writeHandle(2, "\r\n", 2);
}

// Scans the directory at the head of the queue: every entry is examined,
// every subdirectory queued. An entry whose full path would not fit in
// pathWork is skipped, and the directory is named once on standard error;
// so is a directory whose own search string would not fit. Stops where the
// report stops the walk.
WalkStep scanDirectory(Program& p, const ItemReport& report) {
  WalkState& walk = p.walk;
  char* pathWork = walk.pathWork.get();
  const char* head = queueHead(p);
  size_t length = std::strlen(head);
  p.display.dirGroupOpen = false;
  if (length + 3 > walk.maxSearch) {
    reportSkippedDirectory(p, head, length);
    return WalkStep::GoOn;
  }
  std::memcpy(pathWork, head, length);
  std::memcpy(pathWork + length, "*.*", 4);
  walk.nameOffset = length;
  bool skippedReported = false;
  FindEntry& entry = walk.findEntry;
  const bool descend = !p.opt.pathSearch && !p.opt.noRecursion;
  for (uint16_t error = p.dos.findFirst(pathWork, findAttributes, entry); error == dosOk;
       error = p.dos.findNext(entry)) {
    p.fields.longNameFetched = false;
    size_t nameLength = std::strlen(entry.name);
    size_t pathLength = walk.nameOffset + nameLength;
    if (entry.name[0] == '.') {
      // "." and ".." (and nothing else begins with a dot).
    } else if (pathLength > walk.maxPath) {
      if (!skippedReported) reportSkippedDirectory(p, pathWork, walk.nameOffset);
      skippedReported = true;
    } else {
      std::memcpy(pathWork + walk.nameOffset, entry.name, nameLength + 1);
      if ((entry.attribute & attrDirectory) && descend) {
        // The directory with its backslash; when even that exceeds the
        // limit, none of its entries can be had.
        pathWork[pathLength] = '\\';
        if (pathLength + 1 <= walk.maxPath) {
          enqueueDirectory(p, pathWork, pathLength + 1);
        } else {
          reportSkippedDirectory(p, pathWork, pathLength + 1);
        }
        pathWork[pathLength] = '\0';
      }
      if (examineEntry(p, report) == WalkStep::Stop) return WalkStep::Stop;
    }
    pauseOnKey(p);
  }
  closeDirGroup(p);
  return WalkStep::GoOn;
}

}  // namespace

void clearQueue(Program& p) {
  TreeBuffer& tree = p.walk.tree;
  tree.head = 0;
  tree.treeEnd = 0;
  tree.data[0] = '\0';
}

void startQueue(Program& p, const char* path) {
  clearQueue(p);
  enqueueDirectory(p, path, std::strlen(path));
}

void enqueueDirectory(Program& p, const char* path, size_t length) {
  TreeBuffer& tree = p.walk.tree;
  // The path, its NUL and the new final NUL.
  if (tree.treeEnd + length + 2 > tree.capacity) compactQueue(p);
  size_t needed = tree.treeEnd + length + 2;
  if (needed > tree.capacity && !growTree(p, needed)) errorExit(p, "Tree buffer overflow!", ExitCode::TreeOverflow);
  std::memcpy(tree.data + tree.treeEnd, path, length);
  tree.treeEnd += length;
  tree.data[tree.treeEnd++] = '\0';
  tree.data[tree.treeEnd] = '\0';
  p.dos.directoryQueued(path, length);
}

const char* queueHead(const Program& p) { return reinterpret_cast<const char*>(p.walk.tree.data + p.walk.tree.head); }

void dropHead(Program& p) {
  TreeBuffer& tree = p.walk.tree;
  if (tree.head == tree.treeEnd) return;
  tree.head += std::strlen(queueHead(p)) + 1;
  if (tree.head > tree.treeEnd - tree.head) compactQueue(p);
}

void compactQueue(Program& p) {
  TreeBuffer& tree = p.walk.tree;
  if (tree.head == 0) return;
  std::memmove(tree.data, tree.data + tree.head, tree.treeEnd + 1 - tree.head);
  tree.treeEnd -= tree.head;
  tree.head = 0;
}

WalkStep walkQueue(Program& p, const ItemReport& report) {
  while (queueHead(p)[0] != '\0') {
    if (scanDirectory(p, report) == WalkStep::Stop) return WalkStep::Stop;
    dropHead(p);
  }
  return WalkStep::GoOn;
}

void planWalk(Program& p, uint8_t reportDetails) {
  const SearchOptions& opt = p.opt;
  uint8_t details = reportDetails;
  // The filters.
  if (opt.attrMask & (attrHidden | attrSystem | attrArchive)) details |= detailDosAttributes;
  if (opt.attrMask & attrReadOnly) details |= detailReadOnly;
  if (opt.hiddenOrSystemOnly) details |= detailDosAttributes;
  if (opt.dateLow != 0 || opt.dateHigh != 0xFFFF || opt.weekdayMask != 0 || opt.timeLow != 0 || opt.timeHigh != 0xFFFF)
    details |= detailDateTime;
  if (opt.sizeLow != 0 || opt.sizeHigh != 0xFFFFFFFF) details |= detailSize;
  p.walk.entryDetails = details;
  WalkPlan plan;
  plan.details = details;
  // Commands and deletes can change the tree under the walk: the same
  // commands must see the same directories, so nothing is read ahead.
  plan.readAhead = !opt.runCommands && !opt.deleteMatches;
  plan.wanted = [](const void* context, const char* name) {
    return matchName(*static_cast<const Program*>(context), name);
  };
  plan.context = &p;
  p.dos.planWalk(plan);
}

WalkStep examineEntry(Program& p, const ItemReport& report) {
  FindEntry& entry = p.walk.findEntry;
  if (!matchName(p, entry.name)) return WalkStep::GoOn;
  if (p.walk.entryDetails != 0) p.dos.completeFindEntry(entry);
  if (!passesFilters(p)) return WalkStep::GoOn;
  return report.reportItem(p);
}
