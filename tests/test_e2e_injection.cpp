// The /C name check against real shells: every &-code that writes item
// text, over names that begin with '~' (stored 8.3 names of an image; host
// aliases never begin with it), '-' (an image's 8.3 name, a host long name)
// and '#', and an image entry with '=' (skipped). Each shell installed of
// sh, bash, dash, zsh and busybox sh runs the table; a refused name gets its
// line, and no run ever sees a home directory or an option from a name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shells to run the table in that this machine has, as COMSPEC.
std::vector<std::string> installedShells() {
  std::vector<std::string> found;
  for (const char* name : {"sh", "bash", "dash", "zsh", "busybox"}) {
    for (const char* dir : {"/bin/", "/usr/bin/"}) {
      std::string path = std::string(dir) + name;
      if (::access(path.c_str(), X_OK) == 0) {
        found.push_back(path);
        break;
      }
    }
  }
  return found;
}

// An 8.3 entry renamed in place: mtools cannot store these names.
void renameStored(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end()) << from;
  std::copy(to.begin(), to.end(), at);
}

// The "Not run" lines of standard error, sorted.
std::multiset<std::string> refusals(const std::string& err) {
  std::multiset<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Not run: ", 0) == 0) lines.insert(line);
  }
  return lines;
}

struct Row {
  const char* command;              // the /C string; LOG stands for the log file
  std::vector<const char*> syntax;  // the items refused as shell syntax
  std::vector<const char*> option;  // those refused as options
};

void runTable(const std::string& drive, const std::vector<Row>& rows, const std::vector<std::string>& shells) {
  for (const std::string& shell : shells) {
    for (const Row& row : rows) {
      TempTree t;
      std::string log = t.root() + "/log";
      std::string command = row.command;
      command.replace(command.find("LOG"), 3, log);
      SCOPED_TRACE(shell + ": " + command);
      std::string home = t.dir("home"), old = t.dir("old");
      ProcessResult r =
          runDelver({"C:\\SUB\\*.*", "/C:" + command, "/Y"},
                    {{"DELVER_DRIVES", "C=" + drive}, {"COMSPEC", shell}, {"HOME", home}, {"OLDPWD", old}}, t.root());
      EXPECT_EQ(r.exitCode, 0) << r.err;
      std::multiset<std::string> expected;
      for (const char* name : row.syntax) {
        expected.insert(std::string("Not run: the name of C:\\SUB\\") + name + " would be read as shell syntax");
      }
      for (const char* name : row.option) {
        expected.insert(std::string("Not run: the name of C:\\SUB\\") + name + " would be read as an option");
      }
      EXPECT_EQ(refusals(r.err), expected) << r.err;
      std::string ran = readAll(log);
      EXPECT_EQ(ran.find(home), std::string::npos) << ran;
      EXPECT_EQ(ran.find(old), std::string::npos) << ran;
      EXPECT_EQ(ran.find("A=B"), std::string::npos) << ran;  // an entry with '=' is skipped
    }
  }
}

TEST(EndToEndInjection, NamesOfAnImageThatBeginWithTildeDashOrHash) {
  std::vector<std::string> shells = installedShells();
  if (shells.empty()) GTEST_SKIP() << "no POSIX shell installed";
  FatImage image("-n NAMES", 1440);
  const char* const stored[][2] = {
      {"AAAAAAA1   ", "~          "}, {"AAAAAAA2   ", "~ROOT      "}, {"AAAAAAA3   ", "X       ~  "},
      {"AAAAAAA4   ", "~-         "}, {"AAAAAAA5   ", "-E         "}, {"AAAAAAA6   ", "#X         "},
      {"AAAAAAA7   ", "A=B        "},
  };
  image.mkdir("SUB");
  for (const auto& name : stored) image.file("SUB/" + std::string(name[0], 8));
  image.file("SUB/OK.TXT");
  std::vector<uint8_t> bytes = image.bytes();
  for (const auto& name : stored) renameStored(bytes, name[0], name[1]);
  image.write(bytes);

  const std::vector<const char*> starts = {"~", "~ROOT", "~-", "#X"};
  const std::vector<Row> rows = {
      {"echo &F >> LOG", {"#X"}, {}},     {"echo &D >> LOG", {}, {}},
      {"echo &P&N >> LOG", {"#X"}, {}},   {"echo &N >> LOG", starts, {"-E"}},
      {"echo &R >> LOG", starts, {"-E"}}, {"echo &X >> LOG", {"X.~"}, {}},
      {"echo &S >> LOG", {"#X"}, {}},     {"echo &$ >> LOG", {"#X"}, {}},
      {"echo &L >> LOG", {}, {}},         {"echo &W >> LOG", {}, {}},
      {"echo &Z >> LOG", {}, {"-E"}},     {"echo &Q&J&Q >> LOG", {}, {"-E"}},
      {"echo &G >> LOG", {}, {}},         {"echo '&Y' >> LOG", {}, {}},
      {"echo -- &N >> LOG", starts, {}},  // after "--" a name is an operand
  };
  runTable(image.path(), rows, shells);
}

TEST(EndToEndInjection, LongNamesOfAHostTreeThatBeginWithDash) {
  std::vector<std::string> shells = installedShells();
  if (shells.empty()) GTEST_SKIP() << "no POSIX shell installed";
  TempTree tree;
  tree.file("sub/-e x.txt");  // its alias is -EX~1.TXT
  tree.file("sub/ok.txt");
  const std::vector<Row> rows = {
      {"echo &F >> LOG", {}, {}},
      {"echo &D >> LOG", {}, {}},
      {"echo &P&N >> LOG", {}, {}},
      {"echo &N >> LOG", {}, {"-EX~1.TXT"}},
      {"echo &R >> LOG", {}, {"-EX~1.TXT"}},
      {"echo &X >> LOG", {}, {}},
      {"echo &S >> LOG", {}, {}},
      {"echo &$ >> LOG", {}, {}},
      {"echo &L >> LOG", {}, {}},
      {"echo &W >> LOG", {}, {}},
      {"echo &Z >> LOG", {}, {"-EX~1.TXT"}},
      {"echo &Q&J&Q >> LOG", {}, {"-EX~1.TXT"}},
      {"echo &G >> LOG", {}, {}},
      {"echo '&Y' >> LOG", {}, {}},
  };
  runTable(tree.root(), rows, shells);
}

// Commands that read their arguments as shell text again: the name is
// refused there, and the positional idiom of sh -c runs.
TEST(EndToEndInjection, CommandsThatReadTheirArgumentsAgain) {
  TempTree t;
  t.file("a b;c.txt");
  std::string log = t.root() + "/log";
  const struct {
    std::string command;
    bool runs;
  } cases[] = {
      {"sh -c &Z", false},
      {"env A=1 /bin/sh -c &Z", false},
      {"eval echo &Z", false},
      {"echo &Z | xargs echo", false},
      {"sh -c 'echo &Q$1&Q >> " + log + "' sh &Z", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessResult r = runDelver({"*.TXT", "/C:" + c.command, "/Y"},
                                {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}}, t.root());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Not run: the name of C:\\AB_C~1.TXT would be read as shell syntax\n") == std::string::npos,
              c.runs)
        << r.err;
    EXPECT_FALSE(std::ifstream(t.root() + "/c.txt").good());
  }
  EXPECT_EQ(readAll(log), "a b;c.txt\n");
}

}  // namespace
