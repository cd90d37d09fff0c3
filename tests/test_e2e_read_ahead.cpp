// build/delver with its read-ahead workers on and off: the same bytes in
// every listing at every number of workers, and a run of commands that sees each directory as the
// commands before it left it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

// Levels of directories with files of several sizes and dates, hidden
// ones, long names, a link and a directory too deep to be entered (its
// path is skipped with its line on standard error).
void buildTree(TempTree& t) {
  for (int d = 0; d < 30; ++d) {
    std::string dir = "level " + std::to_string(d % 3) + "/dir" + std::to_string(d);
    if (d % 4 == 0) dir += "/deeper/still";
    if (d % 7 == 0) dir = ".hidden" + std::to_string(d) + "/" + dir;
    for (int f = 0; f < d % 6 + 1; ++f) {
      t.file(dir + "/file " + std::to_string(f) + ".txt", std::string(size_t(f * 997), 'x'), 1990 + d, f + 1, 3);
    }
    t.file(dir + "/F" + std::to_string(d) + ".DAT", "dat", 2020, 5, d % 28 + 1, 13, 14, 16);
  }
  std::string marked = t.file("level 1/marked.txt", "m");
  ::setxattr(marked.c_str(), "user.DOSATTRIB", "0x6", 3, 0);  // where the filesystem allows
  ::chmod(t.file("level 2/locked.txt", "l").c_str(), 0444);
  ASSERT_EQ(::symlink("level 1", (t.root() + "/link").c_str()), 0);
  t.dir(std::string("long/") + std::string(200, 'n') + "/" + std::string(200, 'm'));
  // One large directory of names that share their alias spaces, with
  // subdirectories among them and dates over several minutes.
  for (int n = 0; n < 2500; ++n) {
    std::string name = "big/data" + std::string(1, char('a' + n % 7)) + " entry " + std::to_string(n);
    if (n % 500 == 0) {
      t.dir(name);
      t.file(name + "/F" + std::to_string(n) + ".DAT");
    } else {
      t.file(name + (n % 3 == 0 ? ".txt" : ""), std::string(size_t(n % 5), 'x'), 2001, 2, 3, 4, n % 7, n % 60);
    }
  }
}

TEST(EndToEndReadAhead, TheSameBytesWithTheWorkersOnAndOff) {
  TempTree t;
  buildTree(t);
  const std::vector<std::vector<std::string>> runs = {
      {"C:*.*", "/N"},
      {"C:*.*"},
      {"C:*.DAT"},
      {"C:*.DAT", "/N"},
      {"C:*.*", "/S"},
      {"C:*.*", "/W"},
      {"C:*.*", "/L"},
      {"C:*.*", "/A:H+"},
      {"C:*.TXT", "/S:1K-"},
      {"C:*.*", "/O:&F &1 &2 &3 &A"},
      {"C:\\LEVEL1~1\\*.*"},
      {"C:*.*", "/NR"},
      // A large directory the walk starts in: its details read in chunks.
      {"C:\\BIG\\*.*"},
      {"C:\\BIG\\*.*", "/O:&F &1 &2 &3 &A"},
      {"C:\\BIG\\*.TXT", "/A:A+"},
  };
  for (const auto& args : runs) {
    ProcessResult alone = runDelver(args, {{"DELVER_DRIVES", "C=" + t.root()}, {"DELVER_THREADS", "0"}});
    ASSERT_LE(alone.exitCode, 1) << args[0] << alone.err;
    for (const char* threads : {"1", "3", "4", "8", "14"}) {
      ProcessResult ahead = runDelver(args, {{"DELVER_DRIVES", "C=" + t.root()}, {"DELVER_THREADS", threads}});
      EXPECT_EQ(ahead.exitCode, alone.exitCode) << args[0] << " " << threads;
      EXPECT_EQ(ahead.out, alone.out) << args[0] << (args.size() > 1 ? " " + args[1] : "") << ", " << threads;
      EXPECT_EQ(ahead.err, alone.err) << args[0] << " " << threads;
    }
  }
}

// A command can change a directory the walk has queued but not read: with
// commands nothing is read ahead, so the walk finds what they made.
TEST(EndToEndReadAhead, CommandsSeeDirectoriesAsEarlierCommandsLeftThem) {
  TempTree t;
  t.file("a/x.txt");
  t.dir("b");
  for (int d = 0; d < 20; ++d) t.dir("b/sub" + std::to_string(d));
  ProcessResult r =
      runDelver({"*.TXT", "/C:touch b/made.txt b/sub7/made.txt;echo &D &N>>log", "/Y"},
                {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}, {"DELVER_THREADS", "4"}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::ifstream in(t.root() + "/log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str(), "C:A X.TXT\nC:B MADE.TXT\nC:BSUB7 MADE.TXT\n");
}

}  // namespace
