// build/delver end to end on temporary trees mapped with DELVER_DRIVES: exact
// bytes (lines end in CR LF) and exit codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/help.h"
#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

using Strings = std::vector<std::string>;

void sampleTree(TempTree& t) {
  t.file("Program Files/sub/x.c", "int x;\n");
  t.file("readme.txt", "lower");
  t.file("README.TXT", "upper");
  t.file(".bashrc");
  t.file("CMakeLists.txt");
  t.file("dos/EDIT.COM");
}

std::map<std::string, std::string> drives(const std::string& entries) { return {{"DELVER_DRIVES", entries}}; }

Strings lines(const std::string& text) { return crlfLines(text); }

TEST(EndToEnd, NakedListingOfAMappedTree) {
  TempTree t;
  sampleTree(t);
  struct Case {
    Strings args;
    int exitCode;
    Strings expected;
  };
  const Case cases[] = {
      {{"/N"},
       0,
       {"C:\\BASHRC~1", "C:\\CMAKEL~1.TXT", "C:\\PROGRA~1", "C:\\README.TXT", "C:\\DOS", "C:\\README~1.TXT",
        "C:\\PROGRA~1\\SUB", "C:\\DOS\\EDIT.COM", "C:\\PROGRA~1\\SUB\\X.C"}},
      {{"*.TXT", "/N"}, 0, {"C:\\CMAKEL~1.TXT", "C:\\README.TXT", "C:\\README~1.TXT"}},
      {{"C:\\PROGRA~1\\*.*", "/N"}, 0, {"C:\\PROGRA~1\\SUB", "C:\\PROGRA~1\\SUB\\X.C"}},
      {{"c:/dos/", "/N"}, 0, {"C:\\DOS\\EDIT.COM"}},
      {{"*.XYZ", "/N"}, 1, {}},
      {{"C:\\NOSUCH\\*.*", "/N"}, 1, {}},
      {{"D:", "/N"}, 1, {}},  // an unmapped letter is no drive
  };
  for (const Case& c : cases) {
    ProcessResult r = runDelver(c.args, drives("C=" + t.root()));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    if (c.exitCode == 0) {
      EXPECT_EQ(r.out, crlf(c.expected)) << c.args[0];
    } else {
      EXPECT_EQ(r.out.find("C:\\"), std::string::npos) << c.args[0];
    }
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

TEST(EndToEnd, CurrentDriveAndDirectoryFromTheWorkingDirectory) {
  TempTree t;
  sampleTree(t);
  std::string sub = t.root() + "/Program Files";
  // The deepest mapped directory holding the working directory wins.
  ProcessResult r = runDelver({"C:.\\", "/N"}, drives("C=" + t.root() + ";E=" + t.root() + "/dos"), sub);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, crlf({"C:.\\SUB", "C:.\\SUB\\X.C"}));
  r = runDelver({"C:..\\DOS\\", "/N"}, drives("C=" + t.root()), sub);
  EXPECT_EQ(r.out, crlf({"C:..\\DOS\\EDIT.COM"}));
  // A directory in the file specification confines the search to the current drive.
  r = runDelver({"\\*.COM", "/N"}, drives("C=" + t.root() + ";E=" + t.root() + "/dos"), t.root() + "/dos");
  EXPECT_EQ(r.out, crlf({"E:\\EDIT.COM"}));
  // Outside every mapped directory: the lowest mapped letter, at its root.
  t.file("dos/sub/y.txt");
  r = runDelver({"\\*.COM", "/N"}, drives("F=" + t.root() + ";E=" + t.root() + "/dos"), "/");
  EXPECT_EQ(r.out, crlf({"E:\\EDIT.COM"}));
  r = runDelver({"SUB\\", "/N"}, drives("C=" + t.root() + ";E=" + t.root() + "/dos"), t.root() + "/dos");
  EXPECT_EQ(r.out, crlf({"E:SUB\\Y.TXT"}));
  // A relative host directory is taken from the working directory.
  r = runDelver({"*.COM", "/N"}, drives("C=dos"), t.root());
  EXPECT_EQ(r.out, crlf({"C:\\EDIT.COM"}));
}

// Drive kinds from DELVER_DRIVES reach the drive selection: /R skips
// removable, remote and substituted drives; two letters on one share count
// once unless /M is given; a network path walks the drive redirected to it.
TEST(EndToEnd, DriveKindsDecideWhatIsSearched) {
  TempTree t;
  for (const char* d : {"c", "d", "e", "f", "g"}) t.file(std::string(d) + "/x.txt");
  std::string r = t.root();
  std::string entries = "C=" + r + "/c;D=" + r + "/d,removable;E=" + r + "/e,remote=\\\\SRV\\DATA\\A;F=" + r +
                        "/f,subst;G=" + r + "/g,remote=\\\\SRV\\DATA\\B";
  struct Case {
    Strings args;
    Strings expected;
  };
  const Case cases[] = {
      {{"*.TXT", "/N"}, {"C:\\X.TXT", "D:\\X.TXT", "E:\\X.TXT", "F:\\X.TXT"}},
      {{"*.TXT", "/N", "/R"}, {"C:\\X.TXT"}},
      {{"*.TXT", "/N", "/M"}, {"C:\\X.TXT", "D:\\X.TXT", "E:\\X.TXT", "F:\\X.TXT", "G:\\X.TXT"}},
      {{"CG:*.TXT", "/N", "/R"}, {"C:\\X.TXT", "G:\\X.TXT"}},
      {{"\\\\SRV\\DATA\\B\\*.TXT", "/N"}, {"\\\\SRV\\DATA\\B\\X.TXT"}},
  };
  for (const Case& c : cases) {
    ProcessResult run = runDelver(c.args, drives(entries));
    EXPECT_EQ(run.exitCode, 0) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.out, crlf(c.expected)) << c.args[0] << " " << c.args.back();
  }
}

TEST(EndToEnd, ErrorExits) {
  TempTree t;
  sampleTree(t);
  struct Case {
    Strings args;
    std::string entries;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {{std::string(80, 'A')}, "C=" + t.root(), 2, "\r\nError:  Filespec too long!\r\n"},
      {{"1:"}, "C=" + t.root(), 2, "\r\nError:  Illegal drive spec!\r\n"},
      {{"C-E-G:"}, "C=" + t.root(), 2, "\r\nError:  Illegal drive spec!\r\n"},
      {{"/N"}, "C=" + t.root() + ";D", 2, "\r\nError:  Bad DELVER_DRIVES entry \"D\"!\r\n"},
      {{"/N"}, "C=" + t.root() + ",fast", 2, "\r\nError:  Bad DELVER_DRIVES entry \"C=" + t.root() + ",fast\"!\r\n"},
      {{"--drives"}, "7=/tmp", 2, "\r\nError:  Bad DELVER_DRIVES entry \"7=/tmp\"!\r\n"},
  };
  for (const Case& c : cases) {
    ProcessResult r = runDelver(c.args, drives(c.entries));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
  ProcessResult r = runDelver({"\\" + std::string(74, 'A') + "\\*.*"}, drives("C=" + t.root()));
  EXPECT_EQ(r.exitCode, 1);  // 79 characters are accepted
  EXPECT_EQ(r.err, "");
}

TEST(EndToEnd, ArgvConventions) {
  TempTree t;
  t.dir("here");
  ProcessResult help = runDelver({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  std::string expected(mainHelpText, std::strchr(mainHelpText, '$'));
  EXPECT_EQ(help.out, expected);
  ProcessResult version = runDelver({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  Strings banner = lines(version.out);
  ASSERT_EQ(banner.size(), 2u);
  EXPECT_EQ(expected.find(banner[0] + "\r\n" + banner[1] + "\r\n"), 2u);
  ProcessResult map = runDelver({"--drives"}, drives("c=" + t.root() + "/here;D=" + t.root() +
                                                     "/gone,removable;Q=/,subst,remote=\\\\SRV\\DATA\\A"));
  EXPECT_EQ(map.exitCode, 0);
  EXPECT_EQ(map.out, crlf({"C:  " + t.root() + "/here  fixed", "D:  " + t.root() + "/gone  removable  (missing)",
                           "Q:  /  subst,remote=\\\\SRV\\DATA\\A"}));
  // Without DELVER_DRIVES the mount table gives the map, C: first.
  ProcessResult mounted = runDelver({"--drives"});
  EXPECT_EQ(mounted.exitCode, 0);
  EXPECT_EQ(mounted.out.rfind("C:  /  ", 0), 0u);
  // Anything else is the command tail, untouched.
  ProcessResult other = runDelver({"--help", "/N"}, drives("C=" + t.root()));
  EXPECT_NE(other.exitCode, 0);
}

// The whole file at `path`.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory that is there but cannot be read is skipped and named once on
// standard error; the run goes on with its exit code. Run as an ordinary
// user (root reads a mode-000 directory): as nobody when the test runs as
// root, and skipped when nobody cannot run the binary.
TEST(EndToEnd, AnUnreadableDirectoryIsNamedOnce) {
  std::string drop;
  if (::geteuid() == 0) {
    drop = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The binary itself must be reachable for nobody (a build beneath a
    // private directory is not).
    std::string probe = drop + "env " + DELVER_BINARY + " --version >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "cannot run the binary as an ordinary user";
  }
  TempTree t;
  t.file("open/a.txt", "x");
  t.file("locked/b.txt", "y");
  t.file("locked/deeper/c.txt", "z");
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  const std::string locked = t.root() + "/locked";
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  struct Unlock {
    const std::string& path;
    ~Unlock() { ::chmod(path.c_str(), 0755); }
  } unlock{locked};
  for (const char* threads : {"0", "2"}) {
    SCOPED_TRACE(threads);
    std::string out = t.root() + "/out", err = t.root() + "/err";
    std::string command = drop + "env DELVER_DRIVES=C=" + t.root() + " DELVER_THREADS=" + threads + " " +
                          DELVER_BINARY + " '*.TXT' /N >" + out + " 2>" + err;
    // The output files are made by the test, so nobody may write them.
    ASSERT_EQ(std::system(("touch " + out + " " + err + " && chmod 666 " + out + " " + err).c_str()), 0);
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileText(out), "C:\\OPEN\\A.TXT\r\n");
    EXPECT_EQ(fileText(err), "Cannot read C:\\LOCKED\\ (access denied)\r\n");
    ::unlink(out.c_str());
    ::unlink(err.c_str());
  }
}

// Paths above the host's 4,095 characters: one line on standard error per
// directory whose entries were skipped, and the run goes on.
TEST(EndToEnd, PathsAboveTheHostLimitAreSkippedPerDirectory) {
  TempTree t;
  // "~" has the alias "_~1": each level adds 2 host bytes but 4 DOS characters.
  for (const char* branch : {"a", "b"}) {
    std::string path = t.dir(branch);
    for (int i = 0; i < 1100; ++i) {
      path += "/~";
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    t.file(path.substr(t.root().size() + 1) + "/bottom.txt");
  }
  t.file("z.txt");
  ProcessResult r = runDelver({"/N"}, drives("C=" + t.root()));
  EXPECT_EQ(r.exitCode, 0);
  Strings errors = lines(r.err);
  ASSERT_EQ(errors.size(), 2u) << r.err.substr(0, 200);
  EXPECT_EQ(errors[0].rfind("Path too long, entries skipped in C:\\A\\_~1\\_~1\\", 0), 0u);
  EXPECT_EQ(errors[1].rfind("Path too long, entries skipped in C:\\B\\_~1\\_~1\\", 0), 0u);
  Strings out = lines(r.out);
  EXPECT_EQ(out[0], "C:\\A");
  EXPECT_EQ(out[2], "C:\\Z.TXT");
  size_t longest = 0;
  for (const std::string& line : out) longest = std::max(longest, line.size());
  EXPECT_LE(longest, 4095u);
  EXPECT_GT(longest, 4000u);
  EXPECT_EQ(r.out.find("BOTTOM.TXT"), std::string::npos);
}

// The limit is on an entry's path: one of exactly 4,095 characters is
// listed, even where the directory and "*.*" take more; one of 4,096 is not.
TEST(EndToEnd, AnEntryPathOfExactly4095CharactersIsListed) {
  TempTree t;
  // "C:\" and 454 components of 8 characters, then one of 3: 4,093 with
  // its backslash.
  int at = ::open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  std::string dos = "C:";
  for (int i = 0; i <= 454; ++i) {
    std::string name = i < 454 ? "dddddddd" : "ddd";
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
    int below = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = below;
    dos.append(1, '\\').append(name.size(), 'D');
  }
  dos += "\\";
  ASSERT_EQ(dos.size(), 4093u);
  for (const char* name : {"ab", "abc"}) ::close(::openat(at, name, O_WRONLY | O_CREAT, 0644));
  ::close(at);
  ProcessResult r = runDelver({"/N"}, drives("C=" + t.root()));
  EXPECT_EQ(r.exitCode, 0);
  Strings out = lines(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), dos + "AB");
  EXPECT_EQ(out.back().size(), 4095u);
  EXPECT_EQ(r.err, "Path too long, entries skipped in " + dos + "\r\n");
}

TEST(EndToEnd, SymbolicLinksNeverMakeTheWalkLoop) {
  TempTree t;
  t.file("a/file.txt");
  ASSERT_EQ(::symlink("..", (t.root() + "/a/loop").c_str()), 0);
  ASSERT_EQ(::symlink(".", (t.root() + "/a/self").c_str()), 0);
  ASSERT_EQ(::symlink("a", (t.root() + "/top").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (t.root() + "/dangling").c_str()), 0);
  ProcessResult r = runDelver({"/N"}, drives("C=" + t.root()));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, crlf({"C:\\A", "C:\\DANGLING", "C:\\TOP", "C:\\A\\FILE.TXT", "C:\\A\\LOOP", "C:\\A\\SELF"}));
}

}  // namespace

// Output that cannot be written (here a full device) ends with a message on
// standard error and exit code 9, never as a search that succeeded.
// Output that cannot be written is never success, also for the argv
// options; and a failure that meets another keeps the first one's code: an
// error whose message cannot be written on standard error keeps its own.
TEST(EndToEnd, UnwritableOutputIsNotSuccess) {
  TempTree t;
  sampleTree(t);
  const std::string cannotWrite = "\r\nError:  Cannot write standard output: No space left on device!\r\n";
  const struct {
    const char* args;
    const char* redirections;  // "" for stderr to the file
    int code;
    std::string err;  // what standard error got, when it went to the file
  } cases[] = {
      {"/N", "> /dev/full", 9, cannotWrite},
      {"/?", "> /dev/full", 9, cannotWrite},
      {"--help", "> /dev/full", 9, cannotWrite},
      {"--version", "> /dev/full", 9, cannotWrite},
      {"--drives", "> /dev/full", 9, cannotWrite},
      {"1:", "> /dev/full", 2, "\r\nError:  Illegal drive spec!\r\n"},
      {"1:", "2> /dev/full", 2, ""},
      {"1:", "> /dev/full 2> /dev/full", 2, ""},
      {"/N /Q", "2> /dev/full", 16, ""},
      {"/N", "2> /dev/full", 0, ""},
  };
  std::string errPath = t.root() + "/err.txt";
  for (const auto& c : cases) {
    ::unlink(errPath.c_str());
    std::string command = "env -i DELVER_DRIVES='C=" + t.root() + "' TZ=UTC LC_ALL=C " + DELVER_BINARY + " " + c.args +
                          " > /dev/null 2> '" + errPath + "' " + c.redirections;
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args << " " << c.redirections;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args << " " << c.redirections;
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_EQ(text.str(), c.err) << c.args << " " << c.redirections;
  }
}
