// Find First and Next of the POSIX host on real temporary trees: the order,
// attributes, the details a run plans, user.DOSATTRIB, dates and sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/posix/host_directory.h"
#include "host/posix/host_entries.h"
#include "host/posix/unique_fd.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

TEST(PosixFind, EntriesComeSortedByHostBytesWithDirectoryBits) {
  TempTree t;
  t.file("readme.txt");
  t.file("README.TXT");
  t.dir("Program Files");
  t.file(".bashrc");
  t.file("CMakeLists.txt");
  ASSERT_EQ(::symlink("Program Files", (t.root() + "/link").c_str()), 0);
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\"), Strings({"BASHRC~1", "CMAKEL~1.TXT", "PROGRA~1", "README.TXT", "LINK", "README~1.TXT"}));
  FindEntry e;
  ASSERT_EQ(h.dos.findFirst("C:\\PROGRA~1.*", 0x16, e), dosOk);
  EXPECT_EQ(e.attribute, attrDirectory);
  EXPECT_EQ(h.dos.findNext(e), dosNoMoreFiles);
  // A symbolic link is never a directory, so it is never entered.
  EXPECT_EQ(h.entry("C:\\", "LINK").attribute & attrDirectory, 0);
  EXPECT_EQ(h.dos.findFirst("C:\\NOSUCH\\*.*", 0x16, e), dosPathNotFound);
  EXPECT_EQ(h.dos.findFirst("D:\\*.*", 0x16, e), dosPathNotFound);
}

// Large directories are sorted another way than small ones: both give the
// order of the names' bytes (unsigned), names that are prefixes of others
// first, long shared prefixes and bytes above 0x7F included.
TEST(PosixFind, ListingsOfManyNamesSortByTheirBytes) {
  const std::vector<std::string> prefixes = {"", "documentation_file_", std::string(40, 'p'), "x\xC3\xA9",
                                             "\xE2\x82\xAC"};
  for (size_t count : {size_t(40), size_t(3000)}) {
    TempTree t;
    std::vector<std::string> names;
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      std::string name = prefixes[seed % prefixes.size()] + std::to_string(seed % 997);
      if (seed % 3 == 0) name += ".txt";
      if (seed % 5 == 0) name += std::string(1, char('a' + seed % 7));
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) t.file(name);
    UniqueFd fd(::open(t.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DirectoryListing listing;
    ASSERT_TRUE(listing.read(fd.get()));
    std::vector<std::string> listed;
    for (size_t i = 0; i < listing.size(); ++i) listed.emplace_back(listing.hostName(listing[i]));
    EXPECT_EQ(listed, names) << count;
  }
}

// A directory whose names all share a prefix is sorted from the prefix's
// last whole chunk on: the prefix alone, names one byte longer and names that
// differ only past the prefix still come in the order of their bytes. One
// listing reads every directory in turn, as a scan's storage is kept.
TEST(PosixFind, ListingsOfNamesSharingAPrefixSortByTheirBytes) {
  DirectoryListing listing;
  for (const std::string& prefix :
       {std::string("abcdefg"), std::string("abcdefgh"), std::string("IMG_2026-12-25_"), std::string(40, 'p')}) {
    for (size_t count : {size_t(5), size_t(3000)}) {
      TempTree t;
      std::vector<std::string> names = {prefix, prefix + "\xC3", prefix + "0"};
      for (size_t i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i * 7919 % 10007));
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
      for (const std::string& name : names) t.file(name);
      UniqueFd fd(::open(t.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(listing.read(fd.get()));
      std::vector<std::string> listed;
      for (size_t i = 0; i < listing.size(); ++i) listed.emplace_back(listing.hostName(listing[i]));
      EXPECT_EQ(listed, names) << prefix << " " << count;
    }
  }
}

TEST(PosixFind, AttributesFromTypePermissionDotAndDosAttrib) {
  TempTree t;
  t.file("plain.txt");
  ::chmod(t.file("locked.txt").c_str(), 0444);
  t.file(".hidden");
  t.dir("sub");
  ::mkfifo((t.root() + "/pipe").c_str(), 0644);
  ASSERT_EQ(::symlink("plain.txt", (t.root() + "/link").c_str()), 0);
  Host h("C=" + t.root());
  struct Case {
    const char* name;
    uint8_t expected;
  };
  const Case cases[] = {
      {"PLAIN.TXT", attrArchive},
      {"LOCKED.TXT", attrArchive | attrReadOnly},
      {"HIDDEN~1", attrArchive | attrHidden},
      {"SUB", attrDirectory},
      {"PIPE", attrSystem},
      {"LINK", attrSystem},
  };
  for (const Case& c : cases) EXPECT_EQ(h.entry("C:\\", c.name).attribute, c.expected) << c.name;
}

// A run that reads only some details gets exactly those parts of the whole
// record: the attribute file gives hidden, system and archive, the lstat the
// read-only bit, the date, time and size.
TEST(PosixFind, EachPlannedDetailFillsItsOwnPart) {
  TempTree t;
  t.file("plain.txt", "12345", 2001, 2, 3, 4, 5, 6);
  ::chmod(t.file("locked.txt", "x", 1999, 12, 31).c_str(), 0444);
  t.file(".hidden", "hidden");
  std::string marked = t.file("marked.txt", "m");
  bool xattrs = ::setxattr(marked.c_str(), "user.DOSATTRIB", "0x6", 3, 0) == 0;
  t.dir("sub");
  ::mkfifo((t.root() + "/pipe").c_str(), 0644);
  ASSERT_EQ(::symlink("plain.txt", (t.root() + "/link").c_str()), 0);
  Host h("C=" + t.root());
  const uint8_t plans[] = {detailDosAttributes,
                           detailReadOnly,
                           detailDateTime,
                           detailSize,
                           detailDosAttributes | detailSize,
                           detailReadOnly | detailDateTime};
  for (const char* name : {"PLAIN.TXT", "LOCKED.TXT", "HIDDEN~1", "MARKED.TXT", "SUB", "PIPE", "LINK"}) {
    h.dos.planWalk(WalkPlan{detailsAll});
    FindEntry whole = h.entry("C:\\", name);
    for (uint8_t plan : plans) {
      h.dos.planWalk(WalkPlan{plan});
      FindEntry part = h.entry("C:\\", name);
      uint8_t bits =
          uint8_t(attrDirectory | ((plan & detailDosAttributes) ? attrHidden | attrSystem | attrArchive : 0) |
                  ((plan & detailReadOnly) ? attrReadOnly : 0));
      EXPECT_EQ(part.attribute, whole.attribute & bits) << name << " plan " << int(plan);
      EXPECT_EQ(part.date, (plan & detailDateTime) ? whole.date : 0) << name;
      EXPECT_EQ(part.time, (plan & detailDateTime) ? whole.time : 0) << name;
      EXPECT_EQ(part.size, (plan & detailSize) ? whole.size : 0u) << name;
    }
  }
  if (xattrs) {
    h.dos.planWalk(WalkPlan{detailDosAttributes});
    EXPECT_EQ(h.entry("C:\\", "MARKED.TXT").attribute & (attrHidden | attrSystem), attrHidden | attrSystem);
  }
}

TEST(PosixFind, DosAttribTextForm) {
  TempTree t;
  struct Case {
    const char* name;
    std::string value;
    uint8_t expected;
  };
  const Case cases[] = {
      {"a", std::string("0x6", 3), attrHidden | attrSystem},  // no archive without its bit
      {"b", std::string("0x20\0junk", 9), attrArchive},       // a NUL ends the text
      {"c", std::string("0x21"), attrArchive},                // its read-only bit is not used
      {"d", std::string("\x01\x02\x03", 3), attrArchive},     // not the text form: absent
  };
  for (const Case& c : cases) {
    std::string path = t.file(c.name);
    if (::setxattr(path.c_str(), "user.DOSATTRIB", c.value.data(), c.value.size(), 0) != 0) {
      GTEST_SKIP() << "this filesystem refuses user extended attributes";
    }
  }
  Host h("C=" + t.root());
  for (const Case& c : cases) {
    std::string name(1, char(c.name[0] - 32));
    EXPECT_EQ(h.entry("C:\\", name).attribute, c.expected) << c.name;
  }
  // Writing attributes: read-only to the owner-write bit, the rest to the attribute.
  EXPECT_EQ(h.dos.setFileAttributes("C:\\A", attrReadOnly | attrHidden), dosOk);
  struct stat st;
  ASSERT_EQ(::stat((t.root() + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(h.entry("C:\\", "A").attribute, attrReadOnly | attrHidden);
  EXPECT_EQ(h.dos.setFileAttributes("C:\\A", attrArchive), dosOk);
  EXPECT_EQ(h.entry("C:\\", "A").attribute, attrArchive);
}

TEST(PosixFind, DatesInLocalTimeClampedToDosRange) {
  TempTree t;
  t.file("old", "", 1975, 6, 1, 12, 0, 0);
  t.file("mid", "", 1996, 3, 31, 13, 45, 31);
  t.file("new", "", 2120, 1, 1, 0, 0, 0);
  t.file("last", "", 2107, 12, 31, 23, 59, 59);
  Host h("C=" + t.root());
  struct Case {
    const char* name;
    uint16_t date, time;
  };
  const Case cases[] = {
      {"OLD", (0 << 9) | (1 << 5) | 1, 0},
      {"MID", (16 << 9) | (3 << 5) | 31, (13 << 11) | (45 << 5) | 15},
      {"NEW", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {"LAST", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    FindEntry e = h.entry("C:\\", c.name);
    EXPECT_EQ(e.date, c.date) << c.name;
    EXPECT_EQ(e.time, c.time) << c.name;
  }
}

TEST(PosixFind, SizesAboveFourGigabytesShowTheLargest) {
  TempTree t;
  struct Case {
    const char* name;
    off_t size;
    uint32_t expected;
  };
  const Case cases[] = {
      {"small", 1234, 1234},
      {"edge", off_t(0xFFFFFFFFll), 0xFFFFFFFFu},
      {"above", off_t(0x100000000ll), 0xFFFFFFFFu},
      {"huge", off_t(5) << 32, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    int fd = ::open(t.file(c.name).c_str(), O_WRONLY);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);  // sparse: no disk space used
    ::close(fd);
  }
  Host h("C=" + t.root());
  for (const Case& c : cases) {
    std::string name = c.name;
    for (char& ch : name) ch = char(ch - 32);
    EXPECT_EQ(h.entry("C:\\", name).size, c.expected) << c.name;
  }
  EXPECT_EQ(h.entry("C:\\", "SMALL").attribute, attrArchive);
}

TEST(PosixEntries, DosAttribParsing) {
  uint8_t bits = 0;
  EXPECT_TRUE(parseDosAttrib("0x26", 4, bits));
  EXPECT_EQ(bits, 0x26);
  EXPECT_TRUE(parseDosAttrib("0X2\0zz", 6, bits));
  EXPECT_EQ(bits, 0x02);
  for (const char* bad : {"", "0x", "26", "0xg1", "x26"})
    EXPECT_FALSE(parseDosAttrib(bad, std::strlen(bad), bits)) << bad;
}

// The packer remembers minutes; what it gives is packHostTime's, every
// time, about a change of offset inside a minute and on either side of the
// hours that change, and where a zone's offset has seconds.
TEST(PosixEntries, RememberedMinutesPackAsLocalTimeDoes) {
  const char* saved = std::getenv("TZ");
  std::string before = saved != nullptr ? saved : "";
  struct Zone {
    const char* tz;
    time_t change;  // an instant where the offset changes, or any time
  };
  const Zone zones[] = {
      {"UTC", 1700000000},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846800},  // 31 March 2024, 01:00 UTC
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1728142200},
      {"<+0044>-0:44:30", 1700000000},
      {"<-03>3<-02>,M3.2.0/0:00:30,M11.1.0", 1710039630},  // a change 30 seconds into a minute
  };
  for (const Zone& z : zones) {
    ::setenv("TZ", z.tz, 1);
    ::tzset();
    HostTimePacker packer;
    // Each second of the minutes around the change, three times over, and
    // times far apart in between that share the packer's slots.
    for (int pass = 0; pass < 3; ++pass) {
      for (time_t when = z.change - 150; when < z.change + 150; ++when) {
        for (time_t t : {when, when + 3600 * 24 * 64, when - 64 * 60}) {
          uint16_t date = 0, time = 0, expectedDate = 0, expectedTime = 0;
          packer.pack(t, date, time);
          packHostTime(t, expectedDate, expectedTime);
          ASSERT_EQ(date, expectedDate) << z.tz << " " << t;
          ASSERT_EQ(time, expectedTime) << z.tz << " " << t;
        }
      }
    }
  }
  for (time_t t :
       {time_t(0), time_t(315532800) - 1, std::numeric_limits<time_t>::max(), std::numeric_limits<time_t>::min()}) {
    HostTimePacker packer;
    uint16_t date = 0, time = 0, expectedDate = 0, expectedTime = 0;
    for (int i = 0; i < 3; ++i) packer.pack(t, date, time);
    packHostTime(t, expectedDate, expectedTime);
    EXPECT_EQ(date, expectedDate) << t;
    EXPECT_EQ(time, expectedTime) << t;
  }
  if (saved != nullptr) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
