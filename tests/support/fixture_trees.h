// Named fixture trees: one description of a small tree, built alike on the
// in-memory machine and as a directory of the host, so that a test can run
// the same case on both.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/memory_machine.h"
#include "support/run_helpers.h"

struct FixtureEntry {
  std::string path;   // below the root, '\' between components, valid 8.3 names
  uint8_t attribute;  // attrDirectory for a directory; else attrReadOnly, attrHidden...
  uint32_t size;      // a file's bytes
};

// Entries in the byte order of their names within each directory, the order
// the host lists them in; on the machine, in the order given.
using FixtureTree = std::vector<FixtureEntry>;

// The tree of the DosServices contract, with sizes in bytes:
//   DATA\  A.TXT 1
//   EMPTY\  (empty)
//   HIDDEN.SYS 0   hidden, system
//   LOCKED.TXT 2   read-only
//   README.TXT 5
//   SUB\   DEEP\  INNER.TXT 3
extern const FixtureTree contractTree;

// The worked example of the walk, with sizes in bytes:
//   AUTOEXEC.BAT 10
//   DOS\   EDIT.COM 20   SUB\  X.TXT 30
//   UTIL\  A.EXE 40
extern const FixtureTree workedExampleTree;

// The tree under the root of `drive` on the machine.
void buildTree(MemoryMachine& dos, char drive, const FixtureTree& tree);
// The tree in the host directory: read-only as the owner-write bit, the
// other bits in user.DOSATTRIB. False when the filesystem takes no user
// extended attributes (the entries are made all the same).
bool buildTree(TempTree& host, const FixtureTree& tree);
