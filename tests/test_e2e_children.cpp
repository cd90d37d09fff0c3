// build/delver's children of /C on a pseudo-terminal: SIGTERM and SIGHUP
// that end a run (the shell file still written, the status kept), a child
// that stops, and a child that takes the terminal and dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

const std::string executeAsk = "Execute?  [Y/N/Q] ";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// SET A=1 takes effect first; the signal comes while the next command's
// child runs, while its prompt waits, or while the question about a stopped
// child waits: the shell file carries the SET, a child got the signal
// first, and the status is the signal's.
TEST(Children, TerminatingSignalsWriteTheShellFileFirst) {
  enum class When { ChildRuns, Prompt, ChildStopped };
  const struct {
    int sig;
    When when;
  } cases[] = {{SIGTERM, When::ChildRuns}, {SIGHUP, When::ChildRuns},     {SIGTERM, When::Prompt},
               {SIGHUP, When::Prompt},     {SIGTERM, When::ChildStopped}, {SIGHUP, When::ChildStopped}};
  for (const auto& c : cases) {
    const char* const moments[] = {"while a child runs", "at a prompt", "at the question about a stopped child"};
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " " + moments[int(c.when)]);
    TempTree t;
    t.file("a.txt");
    const std::string traps = "trap 'echo TERM >> log; exit 9' TERM\ntrap 'echo HUP >> log; exit 9' HUP\n";
    t.file("child.sh", traps + "echo waiting\nsleep 20 & wait\n");
    t.file("stop.sh", traps + "kill -STOP $$\n");
    std::string shellFile = t.root() + "/shell", log = t.root() + "/log";
    std::vector<std::string> args = {
        "A.TXT", c.when == When::ChildStopped ? "/C:SET A=1&Texec sh stop.sh" : "/C:SET A=1&Texec sh child.sh"};
    if (c.when != When::Prompt) args.push_back("/Y");
    PtyRun run(args, {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}, {"DELVER_SHELL_FILE", shellFile}}, 25,
               80);
    if (c.when == When::Prompt) {
      ASSERT_TRUE(run.expect(executeAsk)) << run.out;
      run.send("y");
      ASSERT_TRUE(run.expect(executeAsk, run.out.find(executeAsk) + 1)) << run.out;
    } else if (c.when == When::ChildStopped) {
      ASSERT_TRUE(run.expect("Child stopped:  C continue, K kill ")) << run.out;
    } else {
      ASSERT_TRUE(run.expect("waiting")) << run.out;
    }
    run.signal(c.sig);
    EXPECT_EQ(run.finish(), 128 + c.sig) << run.out;
    EXPECT_EQ(readAll(shellFile), "export A='1'\n");
    // The child got the program's own signal (not the hang-up of a
    // terminal whose session ended).
    EXPECT_EQ(readAll(log), c.when == When::Prompt ? "" : std::string(c.sig == SIGTERM ? "TERM\n" : "HUP\n"));
  }
}

// A child that stops itself: outside the shell function the program stops
// as a job would (the system drops that stop here, the group having no
// parent in the session) and continues it; under the shell function it asks.
TEST(Children, AStoppedChildNeverBlocksTheRun) {
  const struct {
    bool shellFunction;
    std::string key;
    bool continued;
  } cases[] = {{false, "", true}, {true, "c", true}, {true, "k", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shellFunction ? "under the shell function, key " + c.key : "as a job");
    TempTree t;
    t.file("a.txt");
    t.file("b.txt");
    std::string log = t.root() + "/log";
    Environment env = {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}};
    if (c.shellFunction) env["DELVER_SHELL_FILE"] = t.root() + "/shell";
    PtyRun run({"A.TXT", "/C:kill -STOP $$; echo after >> log&Techo next >> log", "/Y"}, env, 25, 80);
    if (c.shellFunction) {
      ASSERT_TRUE(run.expect("Child stopped:  C continue, K kill ")) << run.out;
      run.send(c.key);
    }
    EXPECT_EQ(run.finish(), 0) << run.out;
    EXPECT_EQ(readAll(log), c.continued ? "after\nnext\n" : "next\n");
  }
}

// A child that makes its own group the terminal's foreground group and
// dies: the program takes the terminal back before its next prompt.
TEST(Children, TheTerminalComesBackAfterAChildThatTookIt) {
  TempTree t;
  t.file("a.txt");
  t.file("b.txt");
  t.file("take.pl", "use POSIX; $SIG{TTOU} = 'IGNORE'; setpgid(0, 0); tcsetpgrp(0, getpgrp()) or die;\n");
  std::string log = t.root() + "/log";
  PtyRun run({"*.TXT", "/C:perl take.pl; echo ran >> log"},
             {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}}, 25, 80);
  ASSERT_TRUE(run.expect(executeAsk)) << run.out;
  run.send("y");
  ASSERT_TRUE(run.expect(executeAsk, run.out.find(executeAsk) + 1)) << run.out;
  run.send("y");
  EXPECT_EQ(run.finish(), 0) << run.out;
  EXPECT_EQ(readAll(log), "ran\nran\n");
}

}  // namespace

// A program started in the background never takes the terminal from the
// group that holds it, also after a child.
TEST(Children, AProgramInTheBackgroundNeverTakesTheTerminal) {
  TempTree t;
  t.file("a.txt");
  PtyOptions options;
  options.background = true;
  PtyRun run({"A.TXT", "/C:true&Techo sleeping; sleep 2", "/Y"},
             {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}}, 25, 80, options);
  ASSERT_TRUE(run.expect("sleeping")) << run.out;
  pid_t holder = run.foregroundGroup();
  EXPECT_GT(holder, 0);
  EXPECT_NE(holder, run.pid());
  run.signal(SIGTERM);
  run.finish();
}

// A child that puts itself in a group of its own and reads the terminal
// stops for it (SIGTTIN); it is given the terminal, as fg would, and reads.
TEST(Children, AChildStoppedForTheTerminalGetsIt) {
  TempTree t;
  t.file("a.txt");
  t.file("read.pl", "use POSIX; setpgid(0, 0); my $line = <STDIN>; open(my $f, '>>', 'log'); print $f $line;\n");
  PtyRun run({"A.TXT", "/C:exec perl read.pl", "/Y"}, {{"DELVER_DRIVES", "C=" + t.root()}, {"COMSPEC", "/bin/sh"}}, 25,
             80);
  ASSERT_TRUE(run.expect("Delver> exec perl read.pl")) << run.out;
  run.send("typed\n");
  EXPECT_EQ(run.finish(), 0) << run.out;
  EXPECT_EQ(readAll(t.root() + "/log"), "typed\n");
}
