// DOS paths of the POSIX host on real temporary trees: resolution through
// the aliases, queued directories, changes beneath the root, long names and
// mount points.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

TEST(PosixPaths, DosPathsResolveThroughTheAliases) {
  TempTree t;
  t.file("Program Files/Sub Dir/x.c");
  t.file("readme.txt");
  t.file("README.TXT");
  t.file("dos/edit.com");
  std::string r = t.root();
  Host h("C=" + r);
  ASSERT_EQ(h.dos.changeDirectory("C:\\PROGRA~1"), dosOk);
  struct Case {
    const char* dos;
    std::string host;  // empty: does not resolve
  };
  const Case cases[] = {
      {"C:\\PROGRA~1\\SUBDIR~1\\X.C", r + "/Program Files/Sub Dir/x.c"},
      {"c:\\progra~1\\subdir~1\\x.c", r + "/Program Files/Sub Dir/x.c"},
      {"C:\\README~1.TXT", r + "/readme.txt"},
      {"C:\\README.TXT", r + "/README.TXT"},
      {"C:\\DOS.\\EDIT.COM", r + "/dos/edit.com"},
      {"C:\\", r},
      {"C:.\\", r + "/Program Files"},
      {"C:SUBDIR~1\\", r + "/Program Files/Sub Dir"},
      {"C:..\\DOS\\EDIT.COM", r + "/dos/edit.com"},
      {"SUBDIR~1\\X.C", r + "/Program Files/Sub Dir/x.c"},
      {"\\DOS\\", r + "/dos"},
      {"C:\\..\\", ""},
      {"C:\\NOSUCH\\X.C", ""},
      {"C:\\Program Files\\", ""},
      {"D:\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(h.dos.hostPathOf(c.dos), c.host) << c.dos;
  char current[256];
  ASSERT_TRUE(h.dos.getCurrentDirectory(3, current, sizeof(current)));
  EXPECT_STREQ(current, "PROGRA~1");
  EXPECT_EQ(h.dos.changeDirectory("C:\\NOSUCH"), dosPathNotFound);
  EXPECT_EQ(h.dos.changeDirectory("C:\\README.TXT"), dosPathNotFound);
}

// A queued directory resolves from the listing of its parent; an entry of
// the directory being scanned keeps the alias that scan gave it, even after
// the directory changed.
TEST(PosixPaths, QueuedDirectoriesAndScannedEntries) {
  TempTree t;
  t.file("a/b/c/deep.txt");
  t.file("README.TXT");
  t.file("readme.txt", "x");
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\"), Strings({"README.TXT", "A", "README~1.TXT"}));
  EXPECT_EQ(h.dos.deleteFile("C:\\README.TXT"), dosOk);
  // Same scan: README~1.TXT is still readme.txt.
  EXPECT_EQ(h.dos.hostPathOf("C:\\README~1.TXT"), t.root() + "/readme.txt");
  EXPECT_EQ(h.names("C:\\A\\"), Strings({"B"}));
  EXPECT_EQ(h.names("C:\\A\\B\\"), Strings({"C"}));
  EXPECT_EQ(h.names("C:\\A\\B\\C\\"), Strings({"DEEP.TXT"}));
  // The directory being scanned itself, and "C:" that is not the root.
  ASSERT_EQ(h.dos.changeDirectory("C:\\A"), dosOk);
  h.names("C:\\");
  EXPECT_EQ(h.dos.hostPathOf("C:\\"), t.root());
  EXPECT_EQ(h.dos.hostPathOf("C:"), t.root() + "/a");
  h.names("C:\\A\\B\\");
  EXPECT_EQ(h.dos.hostPathOf("C:\\A\\B"), t.root() + "/a/b");
  // A new scan of the root: readme.txt is now README.TXT.
  EXPECT_EQ(h.names("C:\\"), Strings({"A", "README.TXT"}));
}

// A directory that became a symbolic link after it was queued is not
// entered: the walk never follows a link, even one made during the walk.
TEST(PosixPaths, AQueuedDirectoryReplacedByALinkIsNotEntered) {
  TempTree t;
  t.dir("a");
  t.file("elsewhere/secret.txt");
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\"), Strings({"A", "ELSEWH~1"}));
  ASSERT_EQ(::rmdir((t.root() + "/a").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (t.root() + "/a").c_str()), 0);
  EXPECT_EQ(h.names("C:\\A\\"), Strings());
}

// Many names of one form in one directory: each alias finds its own name.
TEST(PosixPaths, EveryAliasOfALargeDirectoryResolves) {
  TempTree t;
  for (int i = 0; i < 300; ++i) t.file("Program Files " + std::to_string(1000 + i));
  Host h("C=" + t.root());
  Strings names = h.names("C:\\");
  ASSERT_EQ(names.size(), 300u);
  EXPECT_EQ(names[0], "PROGRA~1");
  EXPECT_EQ(names[10], "PROGR~11");
  EXPECT_EQ(names[299], "PROG~300");
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(h.dos.hostPathOf(("C:\\" + names[size_t(i)]).c_str()),
              t.root() + "/Program Files " + std::to_string(1000 + i));
  }
}

TEST(PosixPaths, DeleteRemoveAndTheirErrors) {
  TempTree t;
  t.file("keep/inside.txt");
  t.dir("empty");
  ::chmod(t.file("locked.txt").c_str(), 0444);
  t.file("gone.txt");
  Host h("C=" + t.root());
  struct Case {
    const char* what;
    uint16_t (PosixDos::*call)(const char*);
    const char* path;
    uint16_t expected;
  };
  const Case cases[] = {
      {"delete", &PosixDos::deleteFile, "C:\\GONE.TXT", dosOk},
      {"delete again", &PosixDos::deleteFile, "C:\\GONE.TXT", dosFileNotFound},
      {"delete below nothing", &PosixDos::deleteFile, "C:\\NOSUCH\\X", dosPathNotFound},
      {"delete read-only, as it is", &PosixDos::deleteFile, "C:\\LOCKED.TXT", dosOk},
      {"delete a directory", &PosixDos::deleteFile, "C:\\EMPTY", dosAccessDenied},
      {"remove not empty", &PosixDos::removeDirectory, "C:\\KEEP", dosAccessDenied},
      {"remove a file", &PosixDos::removeDirectory, "C:\\KEEP\\INSIDE.TXT", dosAccessDenied},
      {"remove", &PosixDos::removeDirectory, "C:\\EMPTY", dosOk},
      {"remove again", &PosixDos::removeDirectory, "C:\\EMPTY", dosPathNotFound},
      {"remove the root", &PosixDos::removeDirectory, "C:\\", dosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ((h.dos.*c.call)(c.path), c.expected) << c.what;
  EXPECT_EQ(::access((t.root() + "/keep/inside.txt").c_str(), F_OK), 0);
  EXPECT_EQ(h.dos.setFileAttributes("C:\\NOSUCH", 0), dosFileNotFound);
}

// A directory swapped for a link after it was listed never leads a delete
// or an attribute change outside the tree: an entry of the directory being
// scanned is changed in the directory that was listed, any other through
// directories opened without following a link.
TEST(PosixPaths, ChangesNeverFollowADirectorySwappedForALink) {
  TempTree t;
  t.file("a/victim.txt");
  t.file("a/other.txt");
  t.file("elsewhere/victim.txt");
  std::string outside = t.file("elsewhere/other.txt");
  ::chmod(outside.c_str(), 0444);
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\A\\"), Strings({"OTHER.TXT", "VICTIM.TXT"}));
  ASSERT_EQ(::rename((t.root() + "/a").c_str(), (t.root() + "/a.old").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (t.root() + "/a").c_str()), 0);
  // Still scanning C:\A\: the listed directory, now a.old, is the one changed.
  EXPECT_EQ(h.dos.deleteFile("C:\\A\\VICTIM.TXT"), dosOk);
  EXPECT_NE(::access((t.root() + "/a.old/victim.txt").c_str(), F_OK), 0);
  EXPECT_EQ(::access((t.root() + "/elsewhere/victim.txt").c_str(), F_OK), 0);
  // After another scan, the path is resolved again: the link is refused.
  h.names("C:\\");
  EXPECT_EQ(h.dos.setFileAttributes("C:\\A\\OTHER.TXT", 0), dosPathNotFound);
  EXPECT_EQ(h.dos.deleteFile("C:\\A\\OTHER.TXT"), dosPathNotFound);
  EXPECT_EQ(h.dos.removeDirectory("C:\\A"), dosAccessDenied);  // a link, not a directory
  struct stat st;
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(::access((t.root() + "/a.old/other.txt").c_str(), F_OK), 0);
}

// Clearing the attributes makes a read-only file deletable.
// unlink and rmdir need no write bit on the entry: the host says so, and a
// read-only file and directory go as they are, no attribute cleared first.
TEST(PosixPaths, ReadOnlyEntriesAreDeletedAsTheyAre) {
  TempTree t;
  ::chmod(t.file("locked.txt").c_str(), 0444);
  ::chmod(t.dir("locked").c_str(), 0555);
  Host h("C=" + t.root());
  EXPECT_TRUE(h.dos.deletesReadOnlyAsIs());
  EXPECT_EQ(h.dos.deleteFile("C:\\LOCKED.TXT"), dosOk);
  EXPECT_EQ(h.dos.removeDirectory("C:\\LOCKED"), dosOk);
  EXPECT_NE(::access((t.root() + "/locked.txt").c_str(), F_OK), 0);
  EXPECT_NE(::access((t.root() + "/locked").c_str(), F_OK), 0);
}

// Long names component by component: a host name that cannot be shown
// (not UTF-8, control or bidirectional characters, the quoting characters)
// gives way to its 8.3 alias, and only that component does.
TEST(PosixPaths, LongNamesOfShowableComponentsOnly) {
  TempTree t;
  t.file("Program Files/R\xC3\xA9sum\xC3\xA9.txt");
  t.file("Program Files/cost$5");
  t.file("Program Files/bad\xFF");
  t.file("Program Files/tab\there");
  t.file("Program Files/back`tick");
  t.file("Program Files/report\xE2\x80\xAEtxt.exe");  // U+202E, right-to-left override
  t.file("Program Files/left\xE2\x81\xA6isolate");    // U+2066, left-to-right isolate
  t.file("Good Dir/bad\xFF/Valid Name.txt");
  Host h("C=" + t.root());
  uint16_t flags = 0;
  ASSERT_TRUE(h.dos.getVolumeInformation("C:\\", flags));
  EXPECT_EQ(flags & 0x4002, 0x4002);
  // Long names do not depend on a drive: D: is not mapped, and answers.
  flags = 0;
  ASSERT_TRUE(h.dos.getVolumeInformation("D:\\", flags));
  EXPECT_EQ(flags & 0x4002, 0x4002);
  EXPECT_FALSE(h.dos.getVolumeInformation("1:\\", flags));
  Strings names = h.names("C:\\PROGRA~1\\");
  ASSERT_EQ(names.size(), 7u);
  Strings below = h.names("C:\\GOODDI~1\\");
  ASSERT_EQ(below.size(), 1u);
  std::string badDir = below[0];
  struct Case {
    std::string shortPath;
    std::string longPath;  // empty: no long name
  };
  std::vector<Case> cases = {
      {"C:\\", "C:\\"},
      {"C:\\PROGRA~1", "C:\\Program Files"},
      {"C:\\GOODDI~1\\" + badDir, "C:\\Good Dir\\" + badDir},
      {"C:\\GOODDI~1\\" + badDir + "\\VALIDN~1.TXT", "C:\\Good Dir\\" + badDir + "\\Valid Name.txt"},
      {"C:\\NOSUCH", ""},
  };
  for (const std::string& n : names) {
    std::string host = h.dos.hostPathOf(("C:\\PROGRA~1\\" + n).c_str());
    std::string leaf = host.substr(host.rfind('/') + 1);
    bool showable = leaf == "R\xC3\xA9sum\xC3\xA9.txt";
    cases.push_back({"C:\\PROGRA~1\\" + n, "C:\\Program Files\\" + (showable ? leaf : n)});
  }
  for (const Case& c : cases) {
    char buffer[512];
    bool found = h.dos.getLongPathName(c.shortPath.c_str(), buffer, sizeof(buffer));
    EXPECT_EQ(found ? std::string(buffer) : std::string(), c.longPath) << c.shortPath;
  }
}

// Parsed by hand: a mount point below an auto-mapped drive is listed but
// yields no entries there.
TEST(PosixPaths, MountPointsAreNotEnteredOnAutoMappedDrives) {
  TempTree t;
  t.file("other/inside.txt");
  t.file("mine.txt");
  DriveMap map = mapOf("C=" + t.root());
  map.fromMountTable = true;
  char* real = ::realpath(t.root().c_str(), nullptr);
  map.mountPoints = {std::string(real) + "/other"};
  std::free(real);
  PosixOutput output(::open("/dev/null", O_WRONLY));
  PosixDos dos(output, map);
  FindEntry e;
  ASSERT_EQ(dos.findFirst("C:\\*.*", 0x16, e), dosOk);
  EXPECT_STREQ(e.name, "MINE.TXT");
  ASSERT_EQ(dos.findNext(e), dosOk);
  EXPECT_STREQ(e.name, "OTHER");
  EXPECT_EQ(dos.findFirst("C:\\OTHER\\*.*", 0x16, e), dosNoMoreFiles);
  EXPECT_EQ(dos.hostPathOf("C:\\OTHER\\INSIDE.TXT"), "");
}

}  // namespace
