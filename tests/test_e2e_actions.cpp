// build/delver deleting and going to items on temporary trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

// Every path below the root, relative, directories with a trailing '/'.
std::set<std::string> contents(const std::string& root) {
  std::set<std::string> found;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string relative = std::filesystem::relative(it->path(), root).string();
    found.insert(it->is_directory() && !it->is_symlink() ? relative + "/" : relative);
  }
  return found;
}

TEST(EndToEndActions, DeleteWithYRemovesExactlyTheMatchedFiles) {
  TempTree t;
  TempTree outside;
  std::string target = outside.file("target.txt", "keep");
  t.file("a.txt", "12345");
  t.file("b.dat");
  ::chmod(t.file("ro.txt", "1").c_str(), 0444);
  t.file("sub/c.txt", "1234");
  t.file("sub/d.dat");
  t.dir("sub/e.txt");  // a directory: /K deletes files only
  ASSERT_EQ(::symlink(target.c_str(), (t.root() + "/link.txt").c_str()), 0);
  ProcessResult r = runDelver({"*.TXT", "/N", "/K", "/Y"}, {{"DELVER_DRIVES", "C=" + t.root()}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The link counts with its own size, the length of what it holds.
  std::string total = std::to_string(10 + target.size()) + " bytes     0.0";
  EXPECT_EQ(
      r.out.substr(0, r.out.rfind(total)),
      crlf({"C:\\A.TXT", "C:\\LINK.TXT", "C:\\RO.TXT", "C:\\SUB\\C.TXT", ""}) + "4 files deleted; total of sizes:  ");
  EXPECT_EQ(contents(t.root()), std::set<std::string>({"b.dat", "sub/", "sub/d.dat", "sub/e.txt/"}));
  EXPECT_EQ(contents(outside.root()), std::set<std::string>({"target.txt"}));
}

TEST(EndToEndActions, DeleteDirectoriesOnlyWhenAsked) {
  TempTree t;
  t.file("full/x.dat");
  t.dir("empty");
  t.file("y.dat");
  ProcessResult r = runDelver({"*.*", "/N", "/K", "/Y", "/D+"}, {{"DELVER_DRIVES", "C=" + t.root()}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            crlf({"C:\\EMPTY", "C:\\FULL", "Directory not empty, or Access denied", "", "1 directory removed."}));
  EXPECT_EQ(contents(t.root()), std::set<std::string>({"full/", "full/x.dat", "y.dat"}));
}

// A delete acts on the drive's entry only: a hard link to a read-only file
// outside leaves that file's mode and its user.DOSATTRIB as they were (none
// gained where it had none), and a read-only directory goes as it is.
TEST(EndToEndActions, DeleteChangesNothingOutsideThroughAHardLink) {
  TempTree t;
  TempTree outside;
  std::string marked = outside.file("keep.txt", "keep");
  std::string plain = outside.file("plain.txt", "plain");
  bool xattrs = ::setxattr(marked.c_str(), "user.DOSATTRIB", "0x21", 5, 0) == 0;
  ::chmod(marked.c_str(), 0444);
  ::chmod(plain.c_str(), 0444);
  ASSERT_EQ(::link(marked.c_str(), (t.root() + "/x.tmp").c_str()), 0);
  ASSERT_EQ(::link(plain.c_str(), (t.root() + "/y.tmp").c_str()), 0);
  ::chmod(t.dir("ro.tmp").c_str(), 0555);
  ProcessResult r = runDelver({"*.TMP", "/N", "/K", "/Y", "/D"}, {{"DELVER_DRIVES", "C=" + t.root()}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("denied"), std::string::npos) << r.out;
  EXPECT_EQ(contents(t.root()), std::set<std::string>());
  for (const std::string& path : {marked, plain}) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u) << path;
    EXPECT_EQ(st.st_nlink, 1u) << path;
  }
  if (!xattrs) GTEST_SKIP() << "no user xattrs here: the modes alone were checked";
  char value[16] = {};
  EXPECT_EQ(::getxattr(marked.c_str(), "user.DOSATTRIB", value, sizeof(value)), 5);
  EXPECT_STREQ(value, "0x21");
  EXPECT_LT(::getxattr(plain.c_str(), "user.DOSATTRIB", value, sizeof(value)), 0);
}

}  // namespace
