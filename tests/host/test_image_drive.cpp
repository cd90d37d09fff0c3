// Disk images as drives of the POSIX host: finds in stored order with the
// stored fields, path resolution and current directories inside an image,
// long names, the refusal of every change, and the kinds of image drives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/posix/host_drives.h"
#include "host/posix/posix_host.h"
#include "support/fat_images.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// A: a floppy image with a long-named directory; the walk's view of it.
struct FloppyHost {
  FatImage image{"-n FLOPPY", 1440};
  FloppyHost() {
    image.file("README.TXT", "hello", 1990, 3, 4, 5, 6, 8);
    image.file("HIDDEN.SYS", "");
    image.attrib("+h +s", "HIDDEN.SYS");
    image.datedDir("DOS", 1999, 5, 6, 7, 8, 10);
    image.file("DOS/EDIT.COM", std::string(300, 'e'));
    image.file("DOS/Long Name.txt", "l");
    image.file("Cost $5.txt", "$");
    image.datedDir("Long Directory", 2000, 1, 1);
    image.file("Long Directory/X.TXT", "x");
  }
};

TEST(ImageDrive, FindsInStoredOrderWithTheStoredFields) {
  FloppyHost f;
  Host h("A=" + f.image.path());
  EXPECT_EQ(h.names("A:\\"), (Strings{"README.TXT", "HIDDEN.SYS", "DOS", "COST$5~1.TXT", "LONGDI~1"}));
  EXPECT_EQ(h.names("A:\\DOS\\", true), (Strings{".", "..", "EDIT.COM", "LONGNA~1.TXT"}));
  FindEntry e = h.entry("A:\\", "README.TXT");
  EXPECT_EQ(e.attribute, 0x20);
  EXPECT_EQ(e.date, ((1990 - 1980) << 9) | (3 << 5) | 4);
  EXPECT_EQ(e.time, (5 << 11) | (6 << 5) | 4);
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(h.entry("A:\\", "HIDDEN.SYS").attribute, 0x26);
  EXPECT_EQ(h.entry("A:\\DOS\\", "EDIT.COM").size, 300u);
  // A pattern and search attributes without hidden, system and directory.
  Strings found;
  FindEntry x;
  for (uint16_t r = h.dos.findFirst("A:\\*.*", 0x00, x); r == dosOk; r = h.dos.findNext(x)) found.push_back(x.name);
  EXPECT_EQ(found, (Strings{"README.TXT", "COST$5~1.TXT"}));
  found.clear();
  for (uint16_t r = h.dos.findFirst("A:\\DOS\\*.COM", 0x16, x); r == dosOk; r = h.dos.findNext(x)) {
    found.push_back(x.name);
  }
  EXPECT_EQ(found, Strings{"EDIT.COM"});
  EXPECT_EQ(h.dos.findFirst("A:\\NOSUCH\\*.*", 0x16, x), dosPathNotFound);
  EXPECT_EQ(h.dos.findFirst("A:\\README.TXT\\*.*", 0x16, x), dosPathNotFound);
}

TEST(ImageDrive, CurrentDirectoryInsideTheImageIsTheProgramsOwn) {
  FloppyHost f;
  Host h("A=" + f.image.path() + ";C=/tmp");
  char before[4096], after[4096];
  ASSERT_NE(::getcwd(before, sizeof(before)), nullptr);
  ASSERT_EQ(h.dos.changeDirectory("A:\\DOS"), dosOk);
  h.dos.selectDrive(0);
  char current[128];
  ASSERT_TRUE(h.dos.getCurrentDirectory(1, current, sizeof(current)));
  EXPECT_STREQ(current, "DOS");
  // Relative paths start there.
  EXPECT_EQ(h.names("A:"), (Strings{"EDIT.COM", "LONGNA~1.TXT"}));
  EXPECT_EQ(h.names("A:..\\LONGDI~1\\"), (Strings{"X.TXT"}));
  // The shell has no directory to go to, and the host's own stays.
  EXPECT_EQ(h.dos.currentHostDirectory(0), "");
  ASSERT_NE(::getcwd(after, sizeof(after)), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(h.dos.changeDirectory("A:\\EDIT.COM"), dosPathNotFound);
  EXPECT_EQ(h.dos.changeDirectory("A:\\"), dosOk);
  ASSERT_TRUE(h.dos.getCurrentDirectory(1, current, sizeof(current)));
  EXPECT_STREQ(current, "");
}

TEST(ImageDrive, NothingIsEverWritten) {
  FloppyHost f;
  const std::vector<uint8_t> before = f.image.bytes();
  Host h("A=" + f.image.path());
  const struct {
    const char* path;
    uint16_t remove, removeDirectory, attributes;
  } cases[] = {
      {"A:\\README.TXT", dosAccessDenied, dosAccessDenied, dosAccessDenied},
      {"A:\\DOS\\EDIT.COM", dosAccessDenied, dosAccessDenied, dosAccessDenied},
      {"A:\\LONGDI~1", dosAccessDenied, dosAccessDenied, dosAccessDenied},
      {"A:\\NOSUCH.TXT", dosFileNotFound, dosPathNotFound, dosFileNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.dos.deleteFile(c.path), c.remove) << c.path;
    EXPECT_EQ(h.dos.removeDirectory(c.path), c.removeDirectory) << c.path;
    EXPECT_EQ(h.dos.setFileAttributes(c.path, 0), c.attributes) << c.path;
  }
  // A scan in progress answers the same.
  FindEntry e;
  ASSERT_EQ(h.dos.findFirst("A:\\*.*", 0x16, e), dosOk);
  EXPECT_EQ(h.dos.deleteFile("A:\\README.TXT"), dosAccessDenied);
  EXPECT_EQ(h.dos.openFile("A:\\README.TXT", 0), -1);
  EXPECT_EQ(f.image.bytes(), before);
}

TEST(ImageDrive, LongNamesOfShowableEntriesOnly) {
  FloppyHost f;
  Host h("A=" + f.image.path() + ",remote=\\\\SRV\\DISKS");
  const struct {
    const char* shortPath;
    const char* longPath;  // nullptr: none
  } cases[] = {
      {"A:\\DOS\\LONGNA~1.TXT", "A:\\DOS\\Long Name.txt"},
      {"A:\\LONGDI~1\\X.TXT", "A:\\Long Directory\\X.TXT"},
      {"A:\\LONGDI~1", "A:\\Long Directory"},
      {"A:\\README.TXT", "A:\\README.TXT"},
      {"A:\\", "A:\\"},
      {"\\\\SRV\\DISKS\\LONGDI~1", "\\\\SRV\\DISKS\\Long Directory"},
      {"A:\\COST$5~1.TXT", "A:\\COST$5~1.TXT"},  // "Cost $5.txt": '$' is refused, the 8.3 name stands
      {"A:\\NOSUCH.TXT", nullptr},
  };
  for (const auto& c : cases) {
    char buffer[256] = {};
    bool found = h.dos.getLongPathName(c.shortPath, buffer, sizeof(buffer));
    EXPECT_EQ(found, c.longPath != nullptr) << c.shortPath;
    if (found && c.longPath != nullptr) {
      EXPECT_STREQ(buffer, c.longPath) << c.shortPath;
    }
  }
  // The same while the directory is being scanned, as /L asks: for each
  // entry, by any form of the directory, and for paths beyond its entries.
  const struct {
    const char* search;
    const char* entry;
    const char* longPath;  // nullptr: none
  } scanning[] = {
      {"A:\\*.*", "A:\\COST$5~1.TXT", "A:\\COST$5~1.TXT"},
      {"A:\\*.*", "A:\\LONGDI~1", "A:\\Long Directory"},
      {"A:\\LONGDI~1\\*.*", "A:\\LONGDI~1\\X.TXT", "A:\\Long Directory\\X.TXT"},
      {"A:\\LONGDI~1\\*.*", "A:\\LONGDI~1\\..", "A:\\"},
      {"A:\\DOS\\*.*", "A:\\DOS\\LONGNA~1.TXT", "A:\\DOS\\Long Name.txt"},
      {"A:\\DOS\\*.*", "A:\\DOS\\NOSUCH", nullptr},
      {"A:\\DOS\\*.*", "A:\\README.TXT", "A:\\README.TXT"},
      {"\\\\SRV\\DISKS\\DOS\\*.*", "\\\\SRV\\DISKS\\DOS\\LONGNA~1.TXT", "\\\\SRV\\DISKS\\DOS\\Long Name.txt"},
  };
  for (const auto& c : scanning) {
    FindEntry e;
    ASSERT_EQ(h.dos.findFirst(c.search, 0x16, e), dosOk) << c.search;
    char buffer[256] = {};
    bool found = h.dos.getLongPathName(c.entry, buffer, sizeof(buffer));
    EXPECT_EQ(found, c.longPath != nullptr) << c.entry;
    if (found && c.longPath != nullptr) {
      EXPECT_STREQ(buffer, c.longPath) << c.entry;
    }
  }
  // Relative to the current directory.
  ASSERT_EQ(h.dos.changeDirectory("A:\\DOS"), dosOk);
  FindEntry e;
  ASSERT_EQ(h.dos.findFirst("A:*.*", 0x16, e), dosOk);
  char buffer[256] = {};
  ASSERT_TRUE(h.dos.getLongPathName("A:LONGNA~1.TXT", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "A:\\DOS\\Long Name.txt");
}

TEST(ImageDrive, KindsOfImageDrives) {
  FatImage floppy("", 1440);
  FatImage disk("-F 16", 16384);
  FatImage notFat("", 160);
  notFat.write(std::vector<uint8_t>(4096, 0xF6));
  TempTree t;
  Host h("A=" + floppy.path() + ";C=" + disk.path() + ";D=" + disk.path() + ",removable;E=" + notFat.path() +
         ";F=" + t.root());
  const struct {
    uint8_t drive1;
    bool usable;
    uint16_t removable;
  } cases[] = {{1, true, 0}, {3, true, 1}, {4, true, 0}, {5, false, 0}, {6, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.drive1));
    EXPECT_EQ(h.dos.getFreeDiskSpace(c.drive1) != 0xFFFF, c.usable);
    uint16_t result = 9;
    if (!c.usable) continue;
    ASSERT_TRUE(h.dos.ioctlIsRemovable(c.drive1, result));
    EXPECT_EQ(result, c.removable);
  }

  // The size rule through the probe, and what --drives calls the kind.
  DriveMap map = mapOf("A=/a.img;B=/b.img;C=/c.img,partition=2;D=/dir;E=/e.img,remote=\\\\S\\X");
  settleImageDrives(map, [](const std::string& path, uint64_t& size) {
    const struct {
      const char* path;
      uint64_t size;
    } files[] = {{"/a.img", 1474560}, {"/b.img", 2949121}, {"/c.img", 2949120}, {"/e.img", 1 << 30}};
    for (const auto& f : files) {
      if (path == f.path) size = f.size;
      if (path == f.path) return true;
    }
    return false;
  });
  const Strings kinds = {driveKind(map.drives[0]), driveKind(map.drives[1]), driveKind(map.drives[2]),
                         driveKind(map.drives[3]), driveKind(map.drives[4])};
  EXPECT_EQ(kinds, (Strings{"image,removable", "image,fixed", "image,partition=2,removable", "fixed",
                            "image,remote=\\\\S\\X"}));
}

// Random damage to a small image, walked as the program walks (queue every
// subdirectory, scan each queued one): every walk ends, having scanned no
// directory twice, however the entries point at one another.
TEST(ImageDrive, DamagedImagesAreWalkedToTheirEnd) {
  FatImage image("", 160);
  image.datedDir("A", 1990, 1, 1);
  image.datedDir("A/B", 1990, 1, 1);
  image.datedDir("A/B/C", 1990, 1, 1);
  for (int i = 0; i < 12; ++i) image.datedDir("A/Sub directory " + std::to_string(i), 1990, 1, 1);
  const std::vector<uint8_t> good = image.bytes();
  const size_t root = size_t(good[14] | (good[15] << 8)) * 512 + size_t(good[16]) * (good[22] | (good[23] << 8)) * 512;
  // Every subdirectory entry of the root and the first clusters.
  std::vector<size_t> directoryEntries;
  const size_t data = root + size_t(good[17] | (good[18] << 8)) * 32;
  for (size_t at = root; at < data + 64 * 1024; at += 32) {
    if (good[at] != 0 && good[at] != 0xE5 && good[at] != '.' && good[at + 11] == 0x10) directoryEntries.push_back(at);
  }
  ASSERT_GE(directoryEntries.size(), 15u);
  std::mt19937 random(13);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = good;
    // Directory entries sent to other directories' clusters (or none), and
    // FAT entries of the clusters in use changed.
    for (int f = 0; f < 1 + int(random() % 4); ++f) {
      if (random() % 2 == 0) {
        size_t entry = directoryEntries[random() % directoryEntries.size()];
        bytes[entry + 26] = uint8_t(random() % 24);
        bytes[entry + 27] = 0;
      } else {
        bytes[512 + random() % 48] = uint8_t(random());
      }
    }
    image.write(bytes);
    Host h("A=" + image.path());
    std::vector<std::string> queue = {"A:\\"};
    std::set<std::string> scanned;
    for (size_t next = 0; next < queue.size(); ++next) {
      ASSERT_LT(next, 2000u) << "round " << round;
      ASSERT_TRUE(scanned.insert(queue[next]).second) << queue[next];
      FindEntry e;
      for (uint16_t r = h.dos.findFirst((queue[next] + "*.*").c_str(), 0x16, e); r == dosOk; r = h.dos.findNext(e)) {
        if ((e.attribute & attrDirectory) && e.name[0] != '.') queue.push_back(queue[next] + e.name + "\\");
      }
    }
  }
}

}  // namespace
