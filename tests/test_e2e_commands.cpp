// build/delver running commands (/C) on temporary trees: one child per
// item, COMSPEC and SHELL, a missing interpreter, the item's host path in
// the child's environment, names that must not become shell syntax, and
// --host-path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file below the root whose name is `name`.
size_t countNamed(const std::string& root, const std::string& name) {
  size_t n = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) n += e.path().filename() == name;
  return n;
}

TEST(EndToEndCommands, OneChildForEachItem) {
  TempTree t;
  std::string a = t.file("a.txt");
  std::string b = t.file("sub dir/it's \"b\".txt");
  t.file("c.dat");
  ProcessResult r = runDelver({"*.TXT", "/C:touch &Q$DELVER_HOST_PATH.done&Q", "/Y"},
                              {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(exists(a + ".done"));
  EXPECT_TRUE(exists(b + ".done"));
  EXPECT_EQ(countNamed(t.root(), "c.dat.done"), 0u);
  EXPECT_NE(r.out.find("\r\nDelver> touch \"$DELVER_HOST_PATH.done\"\r\n"), std::string::npos) << r.out;
}

TEST(EndToEndCommands, ComspecShellOrNeither) {
  TempTree t;
  t.file("a.txt");
  std::map<std::string, std::string> drives = {{"DELVER_DRIVES", "C=" + t.root()}};
  auto run = [&](std::map<std::string, std::string> env) {
    env.insert(drives.begin(), drives.end());
    return runDelver({"*.TXT", "/C:echo ran >> ran.log", "/Y"}, env, t.root());
  };
  ProcessResult shell = run({{"SHELL", "/bin/sh"}});
  EXPECT_EQ(shell.exitCode, 0) << shell.err;
  EXPECT_EQ(readFile(t.root() + "/ran.log"), "ran\n");
  ProcessResult empty = run({{"COMSPEC", ""}, {"SHELL", "/bin/sh"}});  // an empty COMSPEC is none
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(readFile(t.root() + "/ran.log"), "ran\nran\n");
  ProcessResult neither = run({{"SHELL", ""}});
  EXPECT_EQ(neither.exitCode, 8);
  EXPECT_EQ(neither.err, "\r\nError:  COMSPEC variable not set!\r\n");
  EXPECT_EQ(neither.out, "");
}

TEST(EndToEndCommands, AMissingInterpreterIsReportedForEachCommand) {
  TempTree t;
  t.file("a.txt");
  t.file("b.txt");
  ProcessResult r = runDelver({"*.TXT", "/C:echo &N", "/Y"},
                              {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", t.root() + "/no/sh"}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, crlf({"", "Delver> echo A.TXT", "   DOS error on spawn:  2", "", "Delver> echo B.TXT",
                         "   DOS error on spawn:  2"}));
  std::string notExecutable = t.file("plain", "not a program");
  ProcessResult denied = runDelver({"A.TXT", "/C:echo &N", "/Y"},
                                   {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", notExecutable}}, t.root());
  EXPECT_NE(denied.out.find("   DOS error on spawn:  5\r\n"), std::string::npos) << denied.out;
}

// A directory whose long name holds shell syntax: &Y always ends in \" and
// so breaks the quoting; nothing is run, the refusal names the item, and the
// run goes on. &W alone keeps the name inside its marks and runs safely.
TEST(EndToEndCommands, NamesNeverBecomeShellSyntax) {
  TempTree t;
  t.file("a;touch PWNED;b/x.txt");
  t.file("it's;touch PWNED2/y.txt");
  t.file("safe/z.txt");
  std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}};
  ProcessResult r = runDelver({"*.TXT", "/C:ls &Y &Y", "/Y"}, env, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(exists(t.root() + "/PWNED"));
  EXPECT_FALSE(exists(t.root() + "/PWNED2"));
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Not run: the name of C:\\A_TOUC~1\\X.TXT would be read as shell syntax\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3);

  ProcessResult w = runDelver({"*.TXT", "/C:ls &W >> listed.log", "/Y"}, env, t.root());
  EXPECT_EQ(w.exitCode, 0) << w.err;
  EXPECT_FALSE(exists(t.root() + "/PWNED"));
  EXPECT_FALSE(exists(t.root() + "/PWNED2"));
  EXPECT_EQ(w.err.find("Not run"), std::string::npos) << w.err;

  // A safe name through an unquoted code runs.
  ProcessResult n = runDelver({"Z.TXT", "/C:echo &N >> names.log", "/Y"}, env, t.root());
  EXPECT_EQ(n.exitCode, 0) << n.err;
  EXPECT_EQ(readFile(t.root() + "/safe/names.log").size() + readFile(t.root() + "/names.log").size(), 6u);
}

// The user's own single quotes around &W: a quote in the name would end
// them, so the name is refused; a name without one runs inside them.
TEST(EndToEndCommands, TheUsersQuotesCountInTheNameCheck) {
  TempTree t;
  t.file("x';touch PWNED;'.txt");
  t.file("a b;c.txt");
  std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}};
  ProcessResult r = runDelver({"*.TXT", "/C:printf %s '&W' >> ran.log", "/Y"}, env, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(exists(t.root() + "/PWNED"));
  EXPECT_EQ(r.err, "Not run: the name of C:\\X__TOU~1.TXT would be read as shell syntax\n");
  EXPECT_EQ(readFile(t.root() + "/ran.log"), "\"C:\\a b;c.txt\"");
}

// --host-path gives back the host path of every path of a /N listing.
TEST(EndToEndCommands, HostPathRoundTrip) {
  TempTree t;
  t.file("Program Files/My Program.exe");
  t.file("Program Filez/it's \"q\".txt");
  t.file("Program Fil/x");
  t.file("UPPER.TXT");
  t.file("upper.txt");
  std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + t.root()}};
  ProcessResult listing = runDelver({"/N"}, env, t.root());
  ASSERT_EQ(listing.exitCode, 0);
  std::vector<std::string> args = {"--host-path"};
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) args.push_back(line);
  }
  ASSERT_EQ(args.size(), 9u) << listing.out;
  ProcessResult hosts = runDelver(args, env, t.root());
  EXPECT_EQ(hosts.exitCode, 0) << hosts.err;
  std::set<std::string> expected, got;
  for (auto& e : std::filesystem::recursive_directory_iterator(t.root())) expected.insert(e.path().string());
  std::istringstream out(hosts.out);
  for (std::string line; std::getline(out, line);) got.insert(line);
  EXPECT_EQ(got, expected);

  ProcessResult none = runDelver({"--host-path", "C:\\NOSUCH.TXT"}, env, t.root());
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, "\r\nError:  No host path for C:\\NOSUCH.TXT!\r\n");
}

TEST(EndToEndCommands, AHostPathWithANewlineIsRefused) {
  TempTree t;
  t.file("two\nlines.txt");
  std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + t.root()}};
  ProcessResult listing = runDelver({"*.TXT", "/N"}, env, t.root());
  ASSERT_EQ(listing.exitCode, 0);
  std::string path = listing.out.substr(0, listing.out.find('\r'));
  ProcessResult r = runDelver({"--host-path", path}, env, t.root());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\r\nError:  Host path not printable: " + path + "!\r\n");
}

}  // namespace
