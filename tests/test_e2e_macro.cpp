// build/delver with /O, /B and /T on temporary trees, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

// C:\ holds A.TXT, "Read Me.txt" and SUB\B.TXT.
struct MacroTree {
  TempTree tree;
  MacroTree() {
    tree.file("A.TXT", "aaaa", 1996, 1, 5, 9, 5, 32);
    tree.file("Read Me.txt", "r", 1996, 1, 5, 9, 5, 32);
    tree.file("SUB/B.TXT", "bb", 2024, 2, 29, 23, 59, 58);
    // SUB is touched last because writing B.TXT into it would replace its date.
    tree.touch("SUB", 1996, 1, 31);
  }
  ProcessResult run(std::vector<std::string> args) { return runDelver(args, {{"DELVER_DRIVES", "C=" + tree.root()}}); }
};

// Plain text in the string is copied as it stands. With &CD/[&N]/&R/ a directory takes the first
// branch and a file the second, hence [SUB] but A for A.TXT. The &@2 counter is two digits wide
// and runs on from one directory to the next, so B.TXT gets 03.
TEST(EndToEndMacro, MacroOutputs) {
  MacroTree t;
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;
    int exitCode;
  } cases[] = {
      {{"C:*.TXT", "/O:\"&F\""}, {"C:\\A.TXT", "C:\\README~1.TXT", "C:\\SUB\\B.TXT"}, 0},
      {{"C:*.TXT", "/O:\"&N &3 &1 &Z\""},
       {"A.TXT          4 Jan  5 1996 \"A.TXT\"", "README~1.TXT          1 Jan  5 1996 \"Read Me.txt\"",
        "B.TXT          2 Feb 29 2024 \"B.TXT\""},
       0},
      {{"C:*.TXT", "/O:\"&P&H  &@2 &N&U\""},
       {"", "C:\\", "  01 A.TXT", "  02 README~1.TXT", "", "C:\\SUB\\", "  03 B.TXT", "",
        "3 items found:  3 files, 0 directories.", "   Total of file sizes:  7 bytes     0.00 K"},
       0},
      {{"C:", "/O:\"&CD/[&N]/&R/\""}, {"A", "README~1", "[SUB]", "B"}, 0},
      {{"C:*.NO", "/O:\"&N\""}, {}, 1},
  };
  for (const auto& c : cases) {
    ProcessResult r = t.run(c.args);
    EXPECT_EQ(r.out, crlf(c.lines)) << c.args[1];
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    // A string that meets no match writes nothing at all, not even a message.
    EXPECT_EQ(r.err, "") << c.args[1];
  }
}

TEST(EndToEndMacro, BatchFiles) {
  MacroTree t;
  // The digit after /B sets how many batch parameters follow the path: 2 gives %1 %2, and no digit
  // gives none.
  ProcessResult r = t.run({"C:*.TXT", "/B2:\"COPY\""});
  EXPECT_EQ(r.out,
            crlf({"@echo off", "COPY C:\\A.TXT %1 %2", "COPY C:\\README~1.TXT %1 %2", "COPY C:\\SUB\\B.TXT %1 %2"}));
  EXPECT_EQ(r.exitCode, 0);
  r = t.run({"C:", "/B:\"RD\"", "/D+"});
  // Given on the command line, /D+ selects directories alone, so RD is written for SUB and not for
  // the files.
  EXPECT_EQ(r.out, crlf({"@echo off", "RD C:\\SUB"}));
  // A /D+ in DELVER does not lift the files-only rule.
  r = runDelver({"C:", "/B:\"RD\""}, {{"DELVER_DRIVES", "C=" + t.tree.root()}, {"DELVER", "/D+"}});
  EXPECT_EQ(r.out, crlf({"@echo off", "RD C:\\A.TXT", "RD C:\\README~1.TXT", "RD C:\\SUB\\B.TXT"}));
}

TEST(EndToEndMacro, MalformedStringsEndBeforeTheSearch) {
  MacroTree t;
  // &C needs a delimiter after each of its two branches; here the string ends inside the first
  // one.
  ProcessResult r = t.run({"C:", "/O:\"&CA/x\""});
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\r\nError:  &C syntax!\r\n");
  // 81 characters is one more than the limit named in the message.
  r = t.run({"C:", "/O:\"" + std::string(81, 'x') + "\""});
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_EQ(r.err, "\r\nError:  /B or /O string -- 80 characters max!\r\n");
}

// /T on the host: the current directory, then the host's PATH in DOS form.
TEST(EndToEndMacro, PathSearchFollowsTheHostPath) {
  TempTree tree;
  tree.file("CUR/A.COM");
  // The two SUB directories hold matches that must stay out of the results: /T looks in the listed
  // directories without going below them.
  tree.file("CUR/SUB/DEEP.COM");
  tree.file("BIN1/X.COM");
  tree.file("BIN1/SUB/NEVER.COM");
  tree.file("Long Name Bin/Y.COM");
  ASSERT_EQ(::symlink((tree.root() + "/BIN1").c_str(), (tree.root() + "/LINK").c_str()), 0);
  const std::string r = tree.root();
  // The relative entry, the missing directory and /usr/bin, which lies outside the tree mapped to
  // C, add nothing to the output. CUR is already searched as the current directory, so its second
  // mention at the end gives no second A.COM.
  const std::string path =
      r + "/BIN1:relative:" + r + "/Long Name Bin:/nonexistent:" + r + "/LINK/:/usr/bin:" + r + "/CUR";
  ProcessResult out = runDelver({"*.COM", "/T", "/N"}, {{"DELVER_DRIVES", "C=" + r}, {"PATH", path}}, r + "/CUR");
  // LINK/ is BIN1 again: each host directory is searched once.
  EXPECT_EQ(out.out, crlf({"C:\\CUR\\A.COM", "C:\\BIN1\\X.COM", "C:\\LONGNA~1\\Y.COM"}));
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.err, "");
  // Without PATH only the current directory.
  out = runDelver({"*.COM", "/T", "/B:\"X\""}, {{"DELVER_DRIVES", "C=" + r}, {"PATH", "/nonexistent"}}, r + "/CUR");
  EXPECT_EQ(out.out, crlf({"@echo off", "X C:\\CUR\\A.COM"}));
}

// The shell removes the quotes of a string switch; the program puts them back.
TEST(EndToEndMacro, ShellQuotingFromBash) {
  MacroTree t;
  const std::string script = t.tree.root() + "/run.sh";
  {
    // The block closes the stream, so the whole script is on disk before bash reads it.
    std::ofstream s(script);
    s << "cd '" << t.tree.root() << "'\n"
      << "export DELVER_DRIVES='C=" << t.tree.root() << "'\n"
      << "d='" << DELVER_BINARY << "'\n"
      << "\"$d\" 'C:\\SUB\\*.TXT' /O:\"&N &S\"; echo \"rc=$?\"\n"
      << "\"$d\" 'C:\\SUB\\*.TXT /O:\"&N &S\"'; echo \"rc=$?\"\n"
      << "\"$d\" 'C:\\SUB\\*.TXT' /B3:echo; echo \"rc=$?\"\n"
      << "\"$d\" 'C:\\SUB\\*.TXT' /o=\"[&N]\" /S; echo \"rc=$?\"\n"
      << "DELVER='/O:&N' \"$d\" 'C:\\SUB\\*.TXT' /N; echo \"rc=$?\"\n";
  }
  // env -i keeps the tester's own variables, such as DELVER, from changing the output, and timeout
  // ends a run that hangs.
  FILE* pipe = ::popen(("timeout 60 env -i TZ=UTC LC_ALL=C PATH=/usr/bin:/bin bash '" + script + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
  // The script ends with echo, so this status covers bash and the timeout; the program's own exit
  // codes are in the rc= lines.
  EXPECT_EQ(::pclose(pipe), 0);
  // The first two commands must agree: one passes the switch as a separate word stripped of its
  // quotes, the other passes the whole tail as one word with the quotes kept. The program ends its
  // lines with CR LF, echo with LF alone.
  EXPECT_EQ(out,
            "B.TXT \\SUB\\B.TXT\r\nrc=0\n"
            "B.TXT \\SUB\\B.TXT\r\nrc=0\n"
            "@echo off\r\necho C:\\SUB\\B.TXT %1 %2 %3\r\nrc=0\n"
            "\r\n1 item found:  1 file, 0 directories.\r\n   Total of file sizes:  2 bytes     0.00 K\r\nrc=0\n"
            // DELVER is never rewritten: an unquoted /O there captures nothing.
            "C:\\SUB\\B.TXT\r\nrc=0\n");
}

}  // namespace
