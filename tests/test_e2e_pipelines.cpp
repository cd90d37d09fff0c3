// build/delver in pipelines: the leading options (--print, --print0,
// --lf-endings), the refused combinations, and unknown long options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

Environment drives(const std::string& map) { return {{"DELVER_DRIVES", map}}; }

// The pieces of `text` that end in `end`, sorted.
std::vector<std::string> piecesOf(const std::string& text, char end) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1) {
    pieces.push_back(text.substr(start, at - start));
  }
  EXPECT_EQ(start, text.size()) << "a last piece without its end";
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

// Names a shell pipeline gets wrong: blanks, quotes, non-ASCII and
// non-UTF-8 bytes, a newline; and one that does not match.
struct AwkwardTree {
  AwkwardTree() {
    for (const char* name : {"plain.txt", "sub dir/it's \"q\".txt", "sub dir/caf\xC3\xA9.txt", "raw\xFF.txt"}) {
      paths.push_back(tree.file(name, "x"));
    }
    newline = tree.file("two\nlines.txt", "x");
    tree.file("other.dat", "x");
  }
  TempTree tree;
  std::vector<std::string> paths;  // the matches --print can write
  std::string newline;
};

TEST(Pipelines, PrintAndPrint0WriteTheHostPathOfEachMatch) {
  AwkwardTree t;
  Environment env = drives("C=" + t.tree.root());
  std::vector<std::string> all = t.paths;
  all.push_back(t.newline);
  std::sort(all.begin(), all.end());
  std::vector<std::string> printable = t.paths;
  std::sort(printable.begin(), printable.end());

  ProcessResult zero = runDelver({"--print0", "*.TXT"}, env);
  EXPECT_EQ(zero.exitCode, 0);
  EXPECT_EQ(piecesOf(zero.out, '\0'), all);
  EXPECT_EQ(zero.err, "");

  ProcessResult lines = runDelver({"--print", "*.TXT"}, env);
  EXPECT_EQ(lines.exitCode, 0);
  EXPECT_EQ(piecesOf(lines.out, '\n'), printable);
  EXPECT_EQ(lines.out.find('\r'), std::string::npos);
  EXPECT_EQ(lines.err, "Host path of C:\\TWO_LI~1.TXT holds a newline (skipped; --print0 writes it)\r\n");

  // Through xargs, as a pipeline uses it: every match reaches ls, once.
  std::string listed = runTool("DELVER_DRIVES=" + shellQuoted("C=" + t.tree.root()) + " " + DELVER_BINARY +
                               " --print0 '*.TXT' | xargs -0 ls -d --quoting-style=escape | sort");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 5);

  // Filters and the options that are no listing keep working; nothing matched is exit 1.
  ProcessResult filtered = runDelver({"--print", "*.TXT", "/NR", "/S:0,1", "/N"}, env);
  EXPECT_EQ(filtered.exitCode, 0);
  EXPECT_EQ(filtered.out, t.tree.root() + "/plain.txt\n" + t.tree.root() + "/raw\xFF.txt\n");
  ProcessResult none = runDelver({"--print", "*.NONE"}, env);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
}

// A display or action switch of the tail, or an action switch of the DELVER
// variable, ends the run: exit 2, one message naming it. A display switch of
// the variable gives way to the listing.
TEST(Pipelines, PrintRefusesTheSwitchesOfOtherListingsAndActions) {
  TempTree tree;
  std::string file = tree.file("a.txt", "x");
  const struct {
    std::vector<std::string> tail;
    const char* variable;
    const char* named;
  } refused[] = {
      {{"/P"}, nullptr, "/P"},
      {{"/I"}, nullptr, "/I"},
      {{"/W"}, nullptr, "/W"},
      {{"/L"}, nullptr, "/L"},
      {{"/S"}, nullptr, "/S"},
      {{"/O:&N"}, nullptr, "/O"},
      {{"/B:type"}, nullptr, "/B"},
      {{"/C:echo"}, nullptr, "/C"},
      {{"/K", "/Y"}, nullptr, "/K"},
      {{"/G"}, nullptr, "/G"},
      {{"/N/K"}, nullptr, "/K"},
      {{}, "G", "/G"},
      {{}, "C", "/C"},
  };
  for (const char* option : {"--print", "--print0"}) {
    for (const auto& c : refused) {
      std::vector<std::string> args = {option, "*.TXT"};
      args.insert(args.end(), c.tail.begin(), c.tail.end());
      Environment env = drives("C=" + tree.root());
      if (c.variable != nullptr) env["DELVER"] = c.variable;
      ProcessResult r = runDelver(args, env);
      SCOPED_TRACE(std::string(option) + " " + c.named);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string("\r\nError:  ") + c.named + " cannot be used with " + option + "!\r\n");
    }
  }
  EXPECT_EQ(runDelver({"--print", "*.TXT"}, drives("C=" + tree.root())).out, file + "\n");
  // Help screens go to standard error: standard output holds paths only.
  for (const char* help : {"/?", "/O?", "/S?"}) {
    ProcessResult r = runDelver({"--print", help}, drives("C=" + tree.root()));
    EXPECT_EQ(r.exitCode, 16) << help;
    EXPECT_EQ(r.out, "") << help;
    EXPECT_NE(r.err, "") << help;
  }
  for (const char* variable : {"P", "W", "I", "S", "L", "O"}) {
    Environment env = drives("C=" + tree.root());
    env["DELVER"] = variable;
    ProcessResult r = runDelver({"--print", "*.TXT"}, env);
    EXPECT_EQ(r.exitCode, 0) << variable;
    EXPECT_EQ(r.out, file + "\n") << variable;
  }
}

// An item on a disk image has no host path: one line on standard error.
TEST(Pipelines, PrintSkipsTheItemsOfAnImage) {
  TempTree tree;
  std::string file = tree.file("a.txt", "x");
  FatImage image("", 160);
  image.file("::B.TXT", "y");
  ProcessResult r = runDelver({"--print", "*.TXT"}, drives("C=" + tree.root() + ";A=" + image.path()));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, file + "\n");
  EXPECT_EQ(r.err, "No host path for A:\\B.TXT (skipped)\r\n");
}

TEST(Pipelines, LfEndingsWriteLfForEveryCrLf) {
  TempTree tree;
  tree.file("a.txt", "x");
  tree.file("sub/b.txt", "y", 2024, 5, 6, 9, 5, 32);
  Environment env = drives("C=" + tree.root());
  const std::vector<std::vector<std::string>> tails = {{"*.TXT", "/N"}, {"*.TXT", "/O:&N&_&3"}, {"*.TXT"}, {"/S"}};
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail.back());
    ProcessResult crlf = runDelver(tail, env);
    std::vector<std::string> args = {"--lf-endings"};
    args.insert(args.end(), tail.begin(), tail.end());
    ProcessResult lf = runDelver(args, env);
    EXPECT_EQ(lf.exitCode, crlf.exitCode);
    EXPECT_EQ(lf.out.find('\r'), std::string::npos);
    std::string expected = crlf.out;
    for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
    EXPECT_EQ(lf.out, expected);
    EXPECT_NE(crlf.out.find("\r\n"), std::string::npos);
  }
  // Standard error keeps its line ends, and so does the help screen's
  // message without the option.
  ProcessResult bad = runDelver({"--lf-endings", "/Q"}, env);
  EXPECT_EQ(bad.exitCode, 16);
  ProcessResult help = runDelver({"--lf-endings", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
  EXPECT_NE(help.out.find("\n"), std::string::npos);
}

TEST(Pipelines, UnknownLongOptionsAndTheSwitchesThatLookLikeThem) {
  TempTree tree;
  tree.file("a.txt", "x");
  Environment env = drives("C=" + tree.root());
  for (const char* word : {"--bogus", "--print-all", "--lfx", "--x86"}) {
    ProcessResult r = runDelver({word, "*.TXT"}, env);
    EXPECT_EQ(r.exitCode, 2) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_EQ(r.err, "Unknown option " + std::string(word) + " (DELVER switches are /X or -X)\r\n") << word;
  }
  // --N and --NR are DOS switches; a long word after the tail began is the tail's.
  EXPECT_EQ(runDelver({"*.TXT", "--N"}, env).out, "C:\\A.TXT\r\n");
  EXPECT_EQ(runDelver({"--N"}, env).out, "C:\\A.TXT\r\n");
  for (const char* noRecursion : {"--NR", "--nr"}) {
    ProcessResult r = runDelver({noRecursion, "/N"}, env);
    EXPECT_EQ(r.exitCode, 0) << noRecursion;
    EXPECT_NE(r.out.find("A.TXT\r\n"), std::string::npos) << noRecursion;
  }
  EXPECT_EQ(runDelver({"*.TXT", "--bogus"}, env).err.find("Unknown option"), std::string::npos);
  EXPECT_EQ(runDelver({"--lf", "/N"}, env).err.find("Unknown option"), std::string::npos);
  // The options that stand alone take nothing after them.
  ProcessResult extra = runDelver({"--version", "/N"}, env);
  EXPECT_EQ(extra.exitCode, 2);
  EXPECT_EQ(extra.err, "\r\nError:  --version takes no arguments!\r\n");
}

}  // namespace
