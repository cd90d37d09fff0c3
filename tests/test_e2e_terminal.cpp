// build/delver on a pseudo-terminal: paging, the pager keys, aborts, colour
// sequences and the terminal settings around a run. Every read has a
// deadline and the child is killed when one passes, so nothing can hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

const std::string promptText = "\r  <Space> scroll page, <Enter> scroll line, <Esc> abort, <C> continuous :";
const std::string eraseText = "\r" + std::string(79, ' ') + "\r";
const std::string abortText = "\r\n   *** Abort ***\r\n";

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc)) == 0;
}

// A drive C: of `files` files F01.TXT... (and a directory when asked).
struct Tree {
  explicit Tree(int files, bool withDirectory = false, int width = 2) {
    for (int i = 1; i <= files; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "f%0*d.txt", width, i);
      tree.file(name, "x");
    }
    if (withDirectory) tree.file("sub/inner.txt", "y");
  }
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
    more["DELVER_DRIVES"] = "C=" + tree.root();
    return more;
  }
  TempTree tree;
};

std::string naked(int from, int to, int width = 2) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    char line[32];
    std::snprintf(line, sizeof(line), "C:\\F%0*d.TXT\r\n", width, i);
    text += line;
  }
  return text;
}

TEST(Terminal, PromptAfterEachPageOfTheWindow) {
  struct Case {
    unsigned short rows, columns;
    int page;
  };
  for (Case c : {Case{24, 80, 22}, Case{50, 132, 48}}) {
    SCOPED_TRACE(c.rows);
    Tree t(c.page + 5);
    PtyRun run({"/N"}, t.env(), c.rows, c.columns);
    ASSERT_TRUE(run.expectPrompt(1));
    run.send(" ");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.out, naked(1, c.page) + promptText + eraseText + naked(c.page + 1, c.page + 5));
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Terminal, EnterSlashSpaceAndC) {
  Tree t(60);
  PtyRun run({"/N"}, t.env(), 24, 80);
  const char* answers[] = {"\r", "/", " ", "C"};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(run.expectPrompt(i + 1)) << i;
    run.send(answers[i]);
  }
  EXPECT_EQ(run.finish(), 0);
  std::string page = promptText + eraseText;
  EXPECT_EQ(run.out,
            naked(1, 22) + page + naked(23, 23) + page + naked(24, 34) + page + naked(35, 56) + page + naked(57, 60));
}

TEST(Terminal, EscAndCtrlCAbortWithExitCode3) {
  // The last: a sequence that never ends is cut short as a lone Esc.
  const std::string endless = "\x1b[" + std::string(600, '1');
  for (const std::string& key : {std::string("\x1b"), std::string("\x03"), std::string("\x1bOR"), endless}) {
    SCOPED_TRACE(key.substr(0, 4));
    Tree t(30);
    PtyRun run({"/N"}, t.env(), 24, 80);
    ASSERT_TRUE(run.expectPrompt(1));
    run.send(key);
    EXPECT_EQ(run.finish(), 3);
    EXPECT_EQ(run.out, naked(1, 22) + promptText + eraseText + abortText);
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Terminal, AbortMessageGoesWhereStandardErrorGoes) {
  Tree t(30);
  TempTree outside;
  std::string errors = outside.root() + "/errors.txt";
  PtyOptions options;
  options.files[2] = errors;
  PtyRun run({"/N"}, t.env(), 24, 80, options);
  ASSERT_TRUE(run.expectPrompt(1));
  run.send("\x1b");
  EXPECT_EQ(run.finish(), 3);
  EXPECT_EQ(run.out, naked(1, 22) + promptText + eraseText);
  FILE* file = std::fopen(errors.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char buffer[256] = {};
  size_t n = std::fread(buffer, 1, sizeof(buffer), file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), abortText);
  EXPECT_TRUE(sameSettings(run.before, run.after));
}

TEST(Terminal, RedirectedStandardOutputLeavesTheTerminalAlone) {
  // No raw mode, no prompt, no colour and no key taken from the terminal.
  Tree t(60, true);
  TempTree outside;
  std::string listing = outside.root() + "/listing.txt";
  PtyOptions options;
  options.files[1] = listing;
  options.typedAhead = "abc\n";
  PtyRun run({}, t.env(), 24, 80, options);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, "abc\r\n");  // the terminal's own echo, nothing more
  EXPECT_EQ(run.unread(), "abc\n");
  EXPECT_TRUE(sameSettings(run.before, run.after));
  FILE* file = std::fopen(listing.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  EXPECT_NE(text.find("f60.txt"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find("<Space>"), std::string::npos);
}

// The walks of 12,000 entries have long deadlines: a loaded machine may be
// slow, and a deadline only ends a run that hangs.
TEST(Terminal, AKeyPausesTheWalkAfterC) {
  // A lone Esc is told from a sequence by a short wait: while the prompt
  // waits for the rest, it must not be on the screen yet, or the answer
  // typed on seeing it would be taken for the rest of the sequence.
  Tree t(12000, false, 5);
  for (const char* key : {"x", "\x1b"}) {
    SCOPED_TRACE(int(key[0]));
    PtyRun run({"/N"}, t.env(), 24, 80);
    ASSERT_TRUE(run.expectPrompt(1));
    run.send("C");
    // Not reading lets the terminal fill up and stall the walk in mid-run;
    // the key typed then pauses it soon after it goes on.
    ::usleep(300 * 1000);
    run.send(key);
    ASSERT_TRUE(run.expectPrompt(2, 30000));
    run.send("C");  // at once: a key typed once the prompt shows answers it
    EXPECT_EQ(run.finish(30000), 0);
    size_t second = run.out.find(promptText, run.out.find(promptText) + 1);
    EXPECT_LT(second, run.out.size() - 1000);  // well before the end
    // Every line is there once, and the key itself answered nothing.
    std::string lines = run.out;
    for (size_t at; (at = lines.find(promptText + eraseText)) != std::string::npos;) {
      lines.erase(at, promptText.size() + eraseText.size());
    }
    EXPECT_TRUE(lines == naked(1, 12000, 5));  // (too long to print)
  }
}

TEST(Terminal, BytesThatMakeNoKeyDoNotPauseTheWalk) {
  // Ctrl-Up and an unknown sequence: no PC keystroke, so nothing to answer.
  Tree t(12000, false, 5);
  PtyRun run({"/N"}, t.env(), 24, 80);
  ASSERT_TRUE(run.expectPrompt(1));
  run.send("C");
  ::usleep(300 * 1000);
  run.send("\x1b[1;5A\x1b[99~");
  EXPECT_EQ(run.finish(30000), 0);
  EXPECT_EQ(run.prompts(), 1u);
  EXPECT_TRUE(run.out == naked(1, 22, 5) + promptText + eraseText + naked(23, 12000, 5));
}

TEST(Terminal, SignalsPutTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(sig);
    Tree t(30);
    PtyRun run({"/N"}, t.env(), 24, 80);
    ASSERT_TRUE(run.expectPrompt(1));  // raw mode is on while the prompt waits
    run.signal(sig);
    int code = run.finish();
    // A sanitizer build reports a crash signal and exits on its own.
    if (sig != SIGQUIT && sig != SIGSEGV) {
      EXPECT_EQ(code, 128 + sig);
    } else {
      EXPECT_GT(code, 0);
    }
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Terminal, ASignalIgnoredFromTheStartStaysIgnored) {
  Tree t(30);
  PtyOptions options;
  options.ignoredSignals = {SIGHUP};
  PtyRun run({"/N"}, t.env(), 24, 80, options);
  ASSERT_TRUE(run.expectPrompt(1));
  run.signal(SIGHUP);
  ::usleep(100 * 1000);
  run.send(" ");  // the prompt still answers
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, naked(1, 22) + promptText + eraseText + naked(23, 30));
  EXPECT_TRUE(sameSettings(run.before, run.after));
}

TEST(Terminal, AStopThatCannotHappenLeavesTheKeysRaw) {
  // The run leads its own session, so the stop of SIGTSTP is dropped by the
  // system: the terminal must be raw again for the prompt's answer.
  Tree t(30);
  PtyRun run({"/N"}, t.env(), 24, 80);
  ASSERT_TRUE(run.expectPrompt(1));
  run.signal(SIGTSTP);
  ::usleep(100 * 1000);
  run.send(" ");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, naked(1, 22) + promptText + eraseText + naked(23, 30));
  EXPECT_TRUE(sameSettings(run.before, run.after));
}

// Memory that runs out during the walk (a listing too large for what is
// left, like a directory of 200,000 files under ulimit -v 30000) ends with
// the program's own message and exit 4, the terminal as it was.
TEST(Terminal, OutOfMemoryEndsWithExitFourAndTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than any limit would leave";
#endif
  Tree t(3);
  // The least address space a run on the small tree needs, to 64 KiB.
  auto runsWithin = [&](size_t bytes) {
    PtyOptions options;
    options.addressSpaceBytes = bytes;
    PtyRun run({"/N"}, t.env(), 24, 80, options);
    return run.finish() == 0;
  };
  size_t low = size_t(1) << 20;
  size_t high = size_t(256) << 20;
  ASSERT_TRUE(runsWithin(high));
  while (high - low > (size_t(64) << 10)) {
    size_t middle = low + (high - low) / 2;
    (runsWithin(middle) ? high : low) = middle;
  }
  // A directory whose listing needs several MiB more than that.
  std::string big = t.tree.dir("big");
  std::string name(240, 'n');
  for (int i = 0; i < 20000; ++i) {
    std::string path = big + "/" + name + std::to_string(i);
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));
  }
  PtyOptions options;
  options.addressSpaceBytes = high + (size_t(2) << 20);
  PtyRun run({"/N"}, t.env(), 24, 80, options);
  EXPECT_EQ(run.finish(), 4);
  const std::string message = "\r\nError:  Out of memory!\r\n";
  ASSERT_GE(run.out.size(), message.size());
  EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
  EXPECT_EQ(run.out.find("terminate called"), std::string::npos);
  EXPECT_TRUE(sameSettings(run.before, run.after));
}

// The window resized at the prompt: the next page fills the new window.
TEST(Terminal, AResizedWindowSetsTheNextPage) {
  Tree t(40);
  PtyRun run({"/N"}, t.env(), 24, 80);
  ASSERT_TRUE(run.expectPrompt(1));
  run.resize(12, 80);
  ::usleep(100 * 1000);
  run.send(" ");
  ASSERT_TRUE(run.expectPrompt(2));
  run.send(" ");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, naked(1, 22) + promptText + eraseText + naked(23, 32) + promptText + eraseText + naked(33, 40));
}

// A window of 2 rows has a page of none: no prompt, also after a resize to
// 2 rows (and a window of 1 row is taken as 2).
TEST(Terminal, AWindowOfTwoRowsNeverPrompts) {
  for (unsigned short rows : {2, 1}) {
    SCOPED_TRACE(rows);
    Tree t(30);
    PtyRun run({"/N"}, t.env(), rows, 80);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.out, naked(1, 30));
  }
  Tree t(40);
  PtyRun run({"/N"}, t.env(), 24, 80);
  ASSERT_TRUE(run.expectPrompt(1));
  run.resize(2, 80);
  ::usleep(100 * 1000);
  run.send(" ");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, naked(1, 22) + promptText + eraseText + naked(23, 40));
}

// On a window narrower than the prompt the prompt is cut to the width less
// one, and erased with as many spaces.
TEST(Terminal, ThePromptFitsANarrowWindow) {
  Tree t(25);
  PtyRun run({"/N"}, t.env(), 24, 60);
  ASSERT_TRUE(run.expect(promptText.substr(0, 60)));
  run.send(" ");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, naked(1, 22) + promptText.substr(0, 60) + "\r" + std::string(59, ' ') + "\r" + naked(23, 25));
}

// The wide listing has (columns - 1) / 15 cells a line; none (a window of
// fewer than 16 columns) is the normal listing.
TEST(Terminal, WideCellsFollowTheWindowWidth) {
  const struct {
    unsigned short columns;
    const char* shown;
  } cases[] = {
      {15, "\r\n   f01.txt     \r\n   "},
      {16, "\r\n  f01.txt      \r\n  f02.txt      \r\n  f03.txt      \r\n\r\n"},
      {31, "\r\n  f01.txt        f02.txt      \r\n  f03.txt      \r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    Tree t(3);
    PtyRun run({"/W", "/NP"}, t.env(), 24, c.columns);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
  }
}

// Ctrl-Z suspends the run (here, leading its own session, the system drops
// the stop): the prompt is shown again and still answers.
TEST(Terminal, CtrlZSuspendsAndThePromptComesBack) {
  {
    Tree t(30);
    PtyRun run({"/N"}, t.env(), 24, 80);
    ASSERT_TRUE(run.expectPrompt(1));
    run.send("\x1a");
    ASSERT_TRUE(run.expectPrompt(2));
    run.send(" ");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.out, naked(1, 22) + promptText + "\r" + promptText + eraseText + naked(23, 30));
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Terminal, ColourSequencesOnlyInColourOnTheTerminal) {
  Tree t(3, true);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool colour;
  };
  const Case cases[] = {
      {"console", {}, {}, true},
      {"/NV", {"/NV"}, {}, false},
      {"NO_COLOR", {}, {{"NO_COLOR", "1"}}, false},
      {"empty NO_COLOR", {}, {{"NO_COLOR", ""}}, true},
      {"TERM=dumb", {}, {{"TERM", "dumb"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(c.args, t.env(c.env), 24, 80);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.out.find("SUB"), std::string::npos);
    EXPECT_EQ(run.out.find("\x1b["), c.colour ? run.out.find("\x1b[") : std::string::npos);
    if (c.colour) {
      EXPECT_NE(run.out.find("\x1b[0;96;49m"), std::string::npos);  // light cyan directory
      EXPECT_EQ(run.out.substr(run.out.rfind("\x1b[")).substr(0, 4), "\x1b[0m");
    }
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Terminal, RedirectedOutputHasNoPromptsAndNoColour) {
  Tree t(60, true);
  ProcessResult r = runDelver({}, t.env());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("\x1b"), std::string::npos);
  EXPECT_EQ(r.out.find("<Space>"), std::string::npos);
  ProcessResult n = runDelver({"/N"}, t.env());
  EXPECT_EQ(n.out.substr(0, naked(1, 60).size()), naked(1, 60));
}

// /K on a terminal: the "Delete this?" prompt answered Y, N, C and Q.
TEST(Terminal, DeletePromptsAnsweredYNCAndQ) {
  const std::string ask = "\rDelete this?  [Y/N/Q] ";
  Tree t(4);
  PtyRun run({"/N", "/K", "/NV"}, t.env(), 24, 80);
  ASSERT_TRUE(run.expect("C:\\F01.TXT\r\n" + ask));
  run.send("y");
  ASSERT_TRUE(run.expect("File deleted.\r\nC:\\F02.TXT\r\n" + ask));
  run.send("n");
  ASSERT_TRUE(run.expect("C:\\F03.TXT\r\n" + ask));
  run.send("c");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, "C:\\F01.TXT\r\n" + ask + eraseText + "File deleted.\r\n" + "C:\\F02.TXT\r\n" + ask + eraseText +
                         "C:\\F03.TXT\r\n" + ask + eraseText + "C:\\F04.TXT\r\n" +
                         "\r\n1 file deleted; total of sizes:  1 byte      0.00 K\r\n");
  EXPECT_NE(::access((t.tree.root() + "/f01.txt").c_str(), F_OK), 0);
  for (const char* kept : {"/f02.txt", "/f03.txt", "/f04.txt"}) {
    EXPECT_EQ(::access((t.tree.root() + kept).c_str(), F_OK), 0) << kept;
  }
  EXPECT_TRUE(sameSettings(run.before, run.after));

  PtyRun quit({"/N", "/K", "/NV"}, t.env(), 24, 80);
  ASSERT_TRUE(quit.expect(ask));
  quit.send("q");
  EXPECT_EQ(quit.finish(), 3);
  EXPECT_EQ(quit.out, "C:\\F02.TXT\r\n" + ask + eraseText + abortText);
  EXPECT_EQ(::access((t.tree.root() + "/f02.txt").c_str(), F_OK), 0);
  EXPECT_TRUE(sameSettings(quit.before, quit.after));
}

// The directory of an item is swapped for a link to another tree while its
// prompt waits: the answer deletes the item that was listed, never what the
// link leads to.
TEST(Terminal, ADirectorySwappedForALinkAtThePromptIsNotFollowed) {
  TempTree t;
  TempTree outside;
  t.file("sub/victim.txt", "listed");
  std::string target = outside.file("victim.txt", "elsewhere");
  PtyRun run({"VICTIM.TXT", "/N", "/K", "/NV"}, {{"DELVER_DRIVES", "C=" + t.root()}}, 24, 80);
  ASSERT_TRUE(run.expect("C:\\SUB\\VICTIM.TXT\r\n\rDelete this?  [Y/N/Q] "));
  ASSERT_EQ(::rename((t.root() + "/sub").c_str(), (t.root() + "/sub.old").c_str()), 0);
  ASSERT_EQ(::symlink(outside.root().c_str(), (t.root() + "/sub").c_str()), 0);
  run.send("y");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(::access(target.c_str(), F_OK), 0);
  EXPECT_NE(::access((t.root() + "/sub.old/victim.txt").c_str(), F_OK), 0);
}

// /C on a terminal: the Execute prompt answered, each child finds the
// terminal in its normal mode, the settings are the same after the run; a
// child ended by Ctrl-C (SIGINT) aborts the run.
// After a child on the colour console the terminal is asked where the child
// left the cursor (ESC [ 6 n): with a reply the output goes on there, as the
// BIOS cursor would; without one (within 250 ms) a CR starts the line.
// The reply is taken out of the keys.
TEST(Terminal, OutputAfterAChildGoesOnWhereTheChildLeftTheCursor) {
  const std::string query = "\x1b[6n";
  const struct {
    std::vector<std::string> tail;
    bool reply;
    std::string shown;
  } cases[] = {
      {{"*.TMP", "/C:printf abc; rm $DELVER_HOST_PATH", "/K", "/Y"},
       true,
       "abc" + query + "Unable to delete:  DOS error 2\r\n"},
      {{"*.TMP", "/C:printf abc; rm $DELVER_HOST_PATH", "/K", "/Y"},
       false,
       "abc" + query + "\rUnable to delete:  DOS error 2\r\n"},
      {{"*.TMP", "/C:echo &N&Hprintf abc&U", "/Y"}, true, "abc" + query + "1 item found:  1 file, 0 directories.\r\n"},
      {{"*.TMP", "/C:echo &N&Hprintf abc&U", "/Y"},
       false,
       "abc" + query + "\r1 item found:  1 file, 0 directories.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail[1] + (c.reply ? " with a reply" : " without a reply"));
    TempTree tree;
    tree.file("a.tmp", "x");
    PtyRun run(c.tail, {{"DELVER_DRIVES", "C=" + tree.root()}, {"COMSPEC", "/bin/sh"}}, 24, 80);
    ASSERT_TRUE(run.expect(query));
    if (c.reply) run.send("\x1b[7;4R");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << testing::PrintToString(run.out);
    EXPECT_EQ(run.out.find("7;4R"), std::string::npos);
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Terminal, CommandsRunWithTheTerminalInItsNormalMode) {
  const std::string ask = "Execute?  [Y/N/Q] ";
  Tree t(2);
  auto env = t.env({{"COMSPEC", "/bin/sh"}});
  PtyRun run({"*.TXT", "/NV", "/C:stty -a > " + t.tree.root() + "/&R.stty"}, env, 24, 80);
  ASSERT_TRUE(run.expect("\r\nDelver> stty -a > " + t.tree.root() + "/F01.stty\r\n" + ask));
  run.send("y");
  ASSERT_TRUE(run.expect("F02.stty\r\n" + ask));
  run.send("Y");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_TRUE(sameSettings(run.before, run.after));
  for (const char* name : {"/F01.stty", "/F02.stty"}) {
    std::FILE* f = std::fopen((t.tree.root() + name).c_str(), "r");
    ASSERT_NE(f, nullptr) << name;
    char buffer[4096] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
    std::fclose(f);
    std::string settings(buffer, n);
    EXPECT_NE(settings.find(" icanon"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("-icanon"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
  }

  PtyRun interrupted({"*.TXT", "/NV", "/Y", "/C:kill -INT $$"}, env, 24, 80);
  EXPECT_EQ(interrupted.finish(), 3);
  EXPECT_EQ(interrupted.out, "\r\nDelver> kill -INT $$\r\n" + abortText);
  EXPECT_TRUE(sameSettings(interrupted.before, interrupted.after));
}

}  // namespace

// An image whose 8.3 names hold 9Bh (CSI to a terminal that reads C1
// controls): a terminal never gets the byte raw, through code page 437 as
// UTF-8 on a UTF-8 locale, as '?' on any other; standard output and
// standard error are each judged on their own, and a file keeps the bytes.
TEST(Terminal, ImageNameBytesNeverReachATerminalRaw) {
  FatImage image("-n CSI", 1440);
  image.mkdir("DIRECTRY");
  image.file("DIRECTRY/AAAAAAAA.TXT");
  image.file("DIRECTRY/BADNAMEX.TXT");
  std::vector<uint8_t> bytes = image.bytes();
  auto rename = [&](const std::string& from, const std::string& to) {
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from;
    std::copy(to.begin(), to.end(), at);
  };
  rename("DIRECTRY   ",
         "\x9B"
         "D         ");
  rename("AAAAAAAATXT",
         "\x9B"
         "2J     TXT");
  rename("BADNAMEXTXT", "A=B     TXT");  // skipped, with a fault line naming the directory
  image.write(bytes);

  const std::string raw =
      "C:\\\x9B"
      "D\\\x9B"
      "2J.TXT\r\n";
  const std::string fault =
      "Disk image fault in C:\\\x9B"
      "D\\: 1 entry with invalid names skipped";
  const struct {
    const char* locale;
    std::string shown;  // what a terminal gets for 9Bh
  } cases[] = {{"C.UTF-8", "\xC2\xA2"}, {"C", "?"}, {"en_US.utf8", "\xC2\xA2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    auto onTerminal = [&](std::string text) {
      for (size_t at; (at = text.find('\x9B')) != std::string::npos;) text.replace(at, 1, c.shown);
      return text;
    };
    Environment env = {{"DELVER_DRIVES", "C=" + image.path()}, {"LC_ALL", c.locale}};
    // Both streams on the terminal.
    PtyRun both({"C:\\*.TXT", "/N"}, env, 25, 80);
    EXPECT_EQ(both.finish(), 0) << both.out;
    EXPECT_NE(both.out.find(onTerminal(raw)), std::string::npos) << both.out;
    EXPECT_NE(both.out.find(onTerminal(fault)), std::string::npos) << both.out;
    EXPECT_EQ(both.out.find('\x9B'), std::string::npos) << both.out;
    // Standard output to a file keeps its bytes; standard error is still the terminal's.
    TempTree t;
    std::string listing = t.root() + "/listing";
    PtyOptions options;
    options.files[1] = listing;
    PtyRun split({"C:\\*.TXT", "/N"}, env, 25, 80, options);
    EXPECT_EQ(split.finish(), 0) << split.out;
    std::ifstream file(listing, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, raw);
    EXPECT_NE(split.out.find(onTerminal(fault)), std::string::npos) << split.out;
    EXPECT_EQ(split.out.find('\x9B'), std::string::npos) << split.out;
  }
}
