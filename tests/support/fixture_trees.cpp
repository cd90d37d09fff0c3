/*
 * Holds the named trees as flat lists and builds them on either kind of subject. Both builders go
 * through a list from front to back and add each path below the root they are given. The machine
 * takes the attributes as they are, while the host version spreads them over permissions and an
 * extended attribute.
 */
#include "support/fixture_trees.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

#include <cstdio>

const FixtureTree contractTree = {
    {"DATA", attrDirectory, 0},
    {"DATA\\A.TXT", attrArchive, 1},
    {"EMPTY", attrDirectory, 0},
    {"HIDDEN.SYS", attrArchive | attrHidden | attrSystem, 0},
    {"LOCKED.TXT", attrArchive | attrReadOnly, 2},
    {"README.TXT", attrArchive, 5},
    {"SUB", attrDirectory, 0},
    {"SUB\\DEEP", attrDirectory, 0},
    {"SUB\\INNER.TXT", attrArchive, 3},
};

// One entry a row.
// clang-format off
const FixtureTree workedExampleTree = {
    {"AUTOEXEC.BAT", attrArchive, 10},
    {"DOS", attrDirectory, 0},
    {"UTIL", attrDirectory, 0},
    {"DOS\\EDIT.COM", attrArchive, 20},
    {"DOS\\SUB", attrDirectory, 0},
    {"DOS\\SUB\\X.TXT", attrArchive, 30},
    {"UTIL\\A.EXE", attrArchive, 40},
};
// clang-format on

void buildTree(MemoryMachine& dos, char drive, const FixtureTree& tree) {
  dos.addDrive(drive);
  const std::string root = std::string(1, drive) + ":\\";
  for (const FixtureEntry& e : tree) {
    if (e.attribute & attrDirectory) {
      dos.addDirectory(root + e.path, e.attribute);
    } else {
      dos.addFile(root + e.path, e.size, 0, 0, e.attribute);
    }
  }
}

// Built with POSIX calls: the Windows host's tests make their trees through
// the host's own seam.
#ifndef _WIN32
bool buildTree(TempTree& host, const FixtureTree& tree) {
  bool attributesKept = true;
  for (const FixtureEntry& e : tree) {
    std::string relative = e.path;
    for (char& c : relative) {
      // Host paths use slashes, so SUB\DEEP becomes SUB/DEEP.
      if (c == '\\') c = '/';
    }
    std::string path =
        (e.attribute & attrDirectory) ? host.dir(relative) : host.file(relative, std::string(e.size, 'x'));
    // An entry with neither bit gets no extended attribute, so plain files work on any filesystem.
    uint8_t kept = e.attribute & (attrHidden | attrSystem);
    if (kept != 0) {
      char value[8];
      // The value is text and is stored with its terminating zero: archive, hidden and system give
      // 0x26, five bytes in all. The mask keeps it to four characters, well within the buffer.
      int length = std::snprintf(value, sizeof(value), "0x%x", unsigned(e.attribute & ~attrDirectory & 0x27));
      if (::setxattr(path.c_str(), "user.DOSATTRIB", value, size_t(length) + 1, 0) != 0) attributesKept = false;
    }
    // The permission is changed last, because setting a user attribute needs write access to the
    // file.
    if (e.attribute & attrReadOnly) ::chmod(path.c_str(), 0444);
  }
  return attributesKept;
}
#endif
