// Command execution (/C) and the built-in SET on the in-memory machine: the
// command tail a child receives, the echo and the Execute prompt, the limits
// of CommandBuffer, the key after a child, SET on a small root environment,
// /C with /K, and the check that keeps item names from being shell syntax.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/command_words.h"
#include "actions/commands.h"
#include "platform/command_interpreter.h"
#include "support/run_helpers.h"

namespace {

const std::string executeAsk = "Execute?  [Y/N/Q] ";
const std::string erased = "\r" + std::string(79, ' ') + "\r";
const std::string abortText = "\r\n   *** Abort ***\r\n";

// C:\A.TXT and C:\B.TXT, COMSPEC the DOS interpreter.
void twoFiles(MachineRun& m, const std::string& comspec = "C:\\COMMAND.COM") {
  m.dos.addFile("C:\\A.TXT", 10);
  m.dos.addFile("C:\\B.TXT", 20);
  m.dos.setEnvironment({"COMSPEC=" + comspec});
}

std::string tailText(const MemoryMachine::Child& child) {
  return std::string(child.commandTail.begin() + 3, child.commandTail.end() - 1);
}

std::vector<std::string> commandsRun(const MachineRun& m) {
  std::vector<std::string> texts;
  for (const MemoryMachine::Child& child : m.dos.children) texts.push_back(tailText(child));
  return texts;
}

// Each case's text, with the origin of each of its characters, is refused by
// `check` at the case's refusedAt (the text's length: not refused).
template <class Case, size_t N, class Check>
void expectRefusedAt(const Case (&cases)[N], Check check) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    ASSERT_EQ(text.size(), c.origins.size());
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(text.data()), c.origins.data(), text.size()), c.refusedAt);
  }
}

TEST(Commands, TheChildGetsTheCommandTail) {
  MachineRun m;
  m.dos.stdoutIsConsole = true;
  m.dos.addFile("C:\\A.TXT");
  m.dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
  m.bios.answer("Y");
  EXPECT_EQ(m.run("A.TXT /C:\"ATTRIB +R &F\""), 0);
  ASSERT_EQ(m.dos.children.size(), 1u);
  const MemoryMachine::Child& child = m.dos.children[0];
  EXPECT_EQ(child.program, "C:\\COMMAND.COM");
  std::string tail = "\x14/CATTRIB +R C:\\A.TXT\r";
  EXPECT_EQ(child.commandTail, std::vector<uint8_t>(tail.begin(), tail.end()));
  EXPECT_EQ(child.environment, m.dos.environment());
  EXPECT_EQ(child.itemPath, "C:\\A.TXT");
  EXPECT_EQ(m.dos.consoleOutput, "\r\nDelver> ATTRIB +R C:\\A.TXT\r\n" + executeAsk + erased);
}

// What the commands of a run are, case by case.
TEST(Commands, WhatIsCollected) {
  const struct {
    const char* name;
    const char* tail;
    std::vector<std::string> commands;
  } cases[] = {
      {"leading spaces are dropped, inner and trailing ones stay", "/C:\"  DIR  &N \"", {"DIR  A.TXT ", "DIR  B.TXT "}},
      {"two commands an item", "/C:\"CD &D&TDEL &N\"", {"CD C:\\", "DEL A.TXT", "CD C:\\", "DEL B.TXT"}},
      {"a line end with nothing collected runs nothing", "/C:\"ECHO &N&T\"", {"ECHO A.TXT", "ECHO B.TXT"}},
      {"SET without a space is a command", "/C:\"SETX Y=&R\"", {"SETX Y=A", "SETX Y=B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    twoFiles(m);
    EXPECT_EQ(m.run(std::string("*.TXT /Y ") + c.tail), 0);
    EXPECT_EQ(commandsRun(m), c.commands);
  }
}

TEST(Commands, TheLongestCommandRunsAndOneMoreCharacterEndsTheRun) {
  // Ten times C:\A.TXT (80 characters) and 44 or 45 more.
  std::string tenPaths;
  for (int i = 0; i < 10; ++i) tenPaths += "&F";
  MachineRun m;
  m.dos.addFile("C:\\A.TXT");
  m.dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
  EXPECT_EQ(m.run("A.TXT /Y /C:\"" + tenPaths + std::string(44, 'x') + "\""), 0);
  ASSERT_EQ(m.dos.children.size(), 1u);
  EXPECT_EQ(m.dos.children[0].commandTail.size(), 128u);  // length byte, "/C", 124, CR
  EXPECT_EQ(m.dos.children[0].commandTail[0], 126);

  MachineRun over;
  over.dos.addFile("C:\\A.TXT");
  over.dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
  EXPECT_EQ(over.run("A.TXT /Y /C:\"" + tenPaths + std::string(45, 'x') + "\""), 7);
  EXPECT_TRUE(over.dos.children.empty());
  EXPECT_EQ(over.dos.errorOutput, "\r\nError:  Command buffer overflow!\r\n");
}

TEST(Commands, EachAnswerAtTheExecutePrompt) {
  const struct {
    const char* name;
    const char* answers;
    std::vector<std::string> commands;
    int exitCode;
    const char* plainOutput;  // written as text after a C
  } cases[] = {
      {"Y, Y", "YY", {"ECHO A.TXT", "ECHO B.TXT"}, 0, nullptr},
      {"N skips one", "NY", {"ECHO B.TXT"}, 0, nullptr},
      // The LF of A's line end is the first character written as text.
      {"C skips it and shows the rest as text", "C", {}, 0, "\nECHO B.TXT\r\n"},
      {"Q aborts", "Q", {}, 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    m.dos.stdoutIsConsole = true;
    twoFiles(m);
    m.bios.answer(c.answers);
    EXPECT_EQ(m.run("*.TXT /C:\"ECHO &N\""), c.exitCode);
    EXPECT_EQ(commandsRun(m), c.commands);
    if (c.plainOutput != nullptr) {
      EXPECT_EQ(m.dos.consoleOutput, "\r\nDelver> ECHO A.TXT\r\n" + executeAsk + erased + c.plainOutput);
    }
    if (c.exitCode == 3) {
      EXPECT_EQ(m.dos.errorOutput, abortText);
    }
  }
}

TEST(Commands, WithYNoPromptAndTheEchoStaysOnStandardOutput) {
  MachineRun m;
  twoFiles(m);
  EXPECT_EQ(m.run("*.TXT /Y /C:\"ECHO &N\""), 0);
  EXPECT_EQ(m.dos.fileOutput, "\r\nDelver> ECHO A.TXT\r\n\r\nDelver> ECHO B.TXT\r\n");
  EXPECT_EQ(m.dos.consoleOutput, "");
  EXPECT_EQ(m.bios.reads, 0u);
}

TEST(Commands, AChildThatCannotStartIsReportedForEachCommand) {
  MachineRun m;
  twoFiles(m, "C:\\NOWHERE.COM");
  m.dos.execError = 2;
  EXPECT_EQ(m.run("*.TXT /Y /C:\"ECHO &N\""), 0);
  EXPECT_EQ(m.dos.fileOutput,
            "\r\nDelver> ECHO A.TXT\r\n   DOS error on spawn:  2\r\n"
            "\r\nDelver> ECHO B.TXT\r\n   DOS error on spawn:  2\r\n");
}

TEST(Commands, ACtrlCAfterTheChildAborts) {
  const struct {
    const char* name;
    RawKey key;
    uint16_t returnCode;
    int exitCode;
    size_t commands;
  } cases[] = {
      {"Ctrl-C through the hook", ctrlKey('C'), 0, 3, 1},
      {"Ctrl-Break", scanKey(0x46, 0x04, true), 0, 3, 1},
      {"another key is dropped", keyFor('x'), 0, 0, 2},
      {"a child ended by Ctrl-C", keyFor('x'), 0x0100, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    m.dos.stdoutIsConsole = true;
    twoFiles(m);
    m.dos.childReturnCode = c.returnCode;
    m.dos.whileChildRuns = [&m, key = c.key] { m.bios.press(key); };
    EXPECT_EQ(m.run("*.TXT /Y /C:\"ECHO &N\""), c.exitCode);
    EXPECT_EQ(m.dos.children.size(), c.commands);
    if (c.exitCode == 3) {
      EXPECT_EQ(m.dos.errorOutput, abortText);  // no prompt line to erase
    }
  }
}

TEST(Commands, TheTreeBufferIsGivenBackAroundTheChild) {
  MachineRun m;
  twoFiles(m);
  m.dos.whileChildRuns = [&m] { m.dos.failResizes = true; };
  EXPECT_EQ(m.run("*.TXT /Y /C:\"ECHO &N\""), 4);
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Resizing tree buffer!\r\n");

  // The walk goes on through the queue after each child.
  MachineRun w;
  twoFiles(w);
  w.dos.addFile("C:\\SUB\\DEEP\\C.TXT");
  w.dos.addFile("C:\\SUB2\\D.TXT");
  EXPECT_EQ(w.run("*.TXT /Y /C:\"ECHO &F\""), 0);
  EXPECT_EQ(commandsRun(w), std::vector<std::string>({"ECHO C:\\A.TXT", "ECHO C:\\B.TXT", "ECHO C:\\SUB2\\D.TXT",
                                                      "ECHO C:\\SUB\\DEEP\\C.TXT"}));
}

TEST(Commands, WithoutComspecTheRunEndsBeforeTheSearch) {
  MachineRun m;
  m.dos.addFile("C:\\A.TXT");
  m.dos.setEnvironment({"COMSPEC="});
  EXPECT_EQ(m.run("/C:\"ECHO &N\""), 8);
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  COMSPEC variable not set!\r\n");
  EXPECT_TRUE(m.dos.findSpecs.empty());
}

TEST(Commands, PromptsAndMessagesOfDeleteAreNeverCollected) {
  MachineRun m;
  m.dos.stdoutIsConsole = true;
  twoFiles(m);
  m.bios.answer("YYYN");  // Execute, Delete for A; Execute, Delete for B
  EXPECT_EQ(m.run("*.TXT /K /C:\"ECHO &N&U\""), 0);
  EXPECT_EQ(commandsRun(m), std::vector<std::string>({"ECHO A.TXT", "ECHO B.TXT"}));
  const std::string& shown = m.dos.consoleOutput;
  EXPECT_NE(shown.find("\rDelete this?  [Y/N/Q] " + erased + "File deleted.\r\n"), std::string::npos) << shown;
  // The summary of &U is written, never run.
  EXPECT_NE(shown.find("2 items found:  2 files, 0 directories.\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("1 file deleted"), std::string::npos);
  EXPECT_EQ(m.dos.lookup("C:\\A.TXT"), nullptr);

  // C at a Delete prompt cancels /K; the commands go on.
  MachineRun c;
  c.dos.stdoutIsConsole = true;
  twoFiles(c);
  c.bios.answer("YCY");
  EXPECT_EQ(c.run("*.TXT /K /C:\"ECHO &N\""), 0);
  EXPECT_EQ(commandsRun(c), std::vector<std::string>({"ECHO A.TXT", "ECHO B.TXT"}));
  EXPECT_EQ(c.dos.consoleOutput.find("File deleted."), std::string::npos);
  EXPECT_NE(c.dos.lookup("C:\\A.TXT"), nullptr);
}

// A C answer at a Delete prompt lets the command collected next run, then
// ends the capture: what follows is written as text, without prompts.
TEST(Commands, CAtADeletePromptEndsCaptureAfterTheNextCommand) {
  MachineRun m;
  m.dos.stdoutIsConsole = true;
  twoFiles(m);
  m.dos.addFile("C:\\C.TXT", 30);
  m.bios.answer("YCY");  // Execute A, Delete A: C; Execute B
  EXPECT_EQ(m.run("*.TXT /K /C:\"ECHO &N\""), 0);
  EXPECT_EQ(commandsRun(m), std::vector<std::string>({"ECHO A.TXT", "ECHO B.TXT"}));
  const std::string& shown = m.dos.consoleOutput;
  EXPECT_EQ(shown.substr(shown.size() - std::string("\nECHO C.TXT\r\n").size()), "\nECHO C.TXT\r\n") << shown;
  EXPECT_EQ(shown.find("Delete this?", shown.find("ECHO B.TXT")), std::string::npos) << shown;
  EXPECT_TRUE(m.bios.keys.empty());
}

// The built-in SET on a root environment of 16 paragraphs (256 bytes), or
// of 2 (32 bytes: "A=0123456789", 13 bytes with its NUL, and the final NUL
// leave room for an entry of 18 bytes with its NUL).
TEST(BuiltinSet, ChangesTheRootEnvironment) {
  const std::string full = "SET:  Out of environment space\r\n";
  const struct {
    const char* name;
    std::vector<std::string> before;
    const char* set;  // the text after "SET "
    std::vector<std::string> after;
    std::string message;
    uint16_t paragraphs = 0x10;
  } cases[] = {
      {"add", {}, "X=1", {"X=1"}, ""},
      {"the name in upper case, the value as written", {}, "x=Ab c", {"X=Ab c"}, ""},
      {"replace moves to the end", {"A=1", "B=2"}, "A=3", {"B=2", "A=3"}, ""},
      {"remove", {"A=1", "X=9", "B=2"}, "X=", {"A=1", "B=2"}, ""},
      {"remove an absent variable", {"A=1"}, "X=", {"A=1"}, ""},
      {"a lower-case entry is another name", {"x=1"}, "X=2", {"x=1", "X=2"}, ""},
      {"leading spaces", {}, "   Y=2", {"Y=2"}, ""},
      {"a name may hold spaces", {}, "MY VAR=1", {"MY VAR=1"}, ""},
      {"no '='", {"A=1"}, "X", {"A=1"}, "SET:  Syntax error\r\n"},
      {"nothing after the spaces", {"A=1"}, " ", {"A=1"}, "SET:  Syntax error\r\n"},
      {"just fits", {"A=0123456789"}, "B=0123456789abcde", {"A=0123456789", "B=0123456789abcde"}, "", 2},
      {"one byte too many", {"A=0123456789"}, "B=0123456789abcdef", {"A=0123456789"}, full, 2},
      {"a replaced entry frees its room first",
       {"A=0123456789"},
       "A=0123456789abcdefghijklmnopq",
       {"A=0123456789abcdefghijklmnopq"},
       "",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    m.dos.addFile("C:\\A.TXT");
    m.dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
    m.dos.setRootEnvironment(c.before, c.paragraphs);
    EXPECT_EQ(m.run(std::string("A.TXT /Y /C:\"SET ") + c.set + "\""), 0);
    EXPECT_EQ(m.dos.rootEnvironment(), c.after);
    EXPECT_TRUE(m.dos.children.empty());
    std::string echo = std::string("\r\nDelver> SET ") + c.set + "\r\n";
    EXPECT_EQ(m.dos.fileOutput, echo + c.message);
  }
}

TEST(BuiltinSet, NoParentEnvironment) {
  const struct {
    const char* name;
    void (*breakIt)(MemoryMachine&);
  } cases[] = {
      {"signature", [](MemoryMachine& d) { d.rootEnvironmentBlock().mcb.signature = 'X'; }},
      {"owner", [](MemoryMachine& d) { d.rootEnvironmentBlock().mcb.owner = 0x1234; }},
      {"size", [](MemoryMachine& d) { d.rootEnvironmentBlock().mcb.paragraphs = 0x1000; }},
      {"segment", [](MemoryMachine& d) { d.psps[0x0800].environment = 8; }},
      {"a parent chain without a root", [](MemoryMachine& d) { d.psps[0x0800].parent = d.programPsp; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    m.dos.addFile("C:\\A.TXT");
    m.dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
    m.dos.setRootEnvironment({"A=1"}, 0x10);
    c.breakIt(m.dos);
    EXPECT_EQ(m.run("A.TXT /Y /C:\"SET B=2\""), 0);
    EXPECT_EQ(m.dos.fileOutput, "\r\nDelver> SET B=2\r\nSET:  Can't find parent environment\r\n");
  }
}

// A command text written in pieces of one origin each.
struct Piece {
  CharOrigin origin;
  const char* text;
};

std::string assembled(const std::vector<Piece>& pieces, std::vector<CharOrigin>& origins) {
  std::string text;
  for (const Piece& piece : pieces) {
    text += piece.text;
    origins.insert(origins.end(), std::string(piece.text).size(), piece.origin);
  }
  return text;
}

// The check of names under a POSIX shell, position by position.
TEST(ShellCheck, ItemCharactersThatWouldBeSyntax) {
  using O = CharOrigin;
  const O T = O::Text, I = O::ItemName, Q = O::CodeQuote;
  const struct {
    const char* text;
    std::vector<CharOrigin> origins;
    size_t refusedAt;  // the text's length: none
  } cases[] = {
      {"ls a;b", {T, T, T, I, I, I}, 4},
      {"ls a;b", {T, T, T, I, T, I}, 6},  // the ';' is the user's
      {"ls \"a;b\"", {T, T, T, Q, I, I, I, Q}, 8},
      {"ls \"a$b\"", {T, T, T, Q, I, I, I, Q}, 5},
      {"ls \"a`b\"", {T, T, T, Q, I, I, I, Q}, 5},
      {"ls \"a\\\"", {T, T, T, Q, I, I, Q}, 5},  // a backslash before the closing mark
      {"ls \"a\\b\"", {T, T, T, Q, I, I, I, Q}, 8},
      {"ls C:\\A-1_B.~+=@%,X", {T, T, T, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I}, 19},
      {"ls it's", {T, T, T, I, I, I, I}, 5},
      {"ls a b", {T, T, T, I, I, I}, 4},
      {"ls ~", {T, T, T, I}, 3},          // a home directory
      {"ls ~-", {T, T, T, I, I}, 3},      // $OLDPWD
      {"ls X.~", {T, T, T, I, I, I}, 6},  // an extension '~' after its dot
      {"ls A~1", {T, T, T, I, I, I}, 6},  // an alias
      {"ls a=~", {T, T, T, T, T, I}, 5},  // after an assignment's '='
      {"ls a:~", {T, T, T, T, T, I}, 5},  // after a ':' of a list
      {"ls {a,~}", {T, T, T, T, T, T, I, T}, 6},
      {"ls \"~\"", {T, T, T, Q, I, Q}, 6},  // quoted, only a character
      {"ls #x", {T, T, T, I, I}, 3},        // a comment
      {"A=B", {I, I, I}, 1},                // an assignment instead of a command
      {"ls =ls", {T, T, T, I, I, I}, 3},    // zsh: the path of ls
      {"ls x/A=B", {T, T, T, I, I, I, I, I}, 8},
  };
  expectRefusedAt(cases, [](const uint8_t* text, const CharOrigin* origins, size_t length) {
    return shellSyntaxFromItem(text, origins, length);
  });
}

// The quoting the shell is really in at each item character: the user's own
// quotes and backslashes count, and past a command substitution or a $'
// string every item character is held to the unquoted rule.
TEST(ShellCheck, TheQuotingTheShellReallySees) {
  using O = CharOrigin;
  const O T = O::Text, I = O::ItemName, Q = O::CodeQuote;
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    size_t refusedAt;  // SIZE_MAX: none
    bool fish = false;
  } cases[] = {
      {"the user's quotes around &W: the name's quote ends them",
       {{T, "ls '"}, {Q, "\""}, {I, "x';touch P;'"}, {Q, "\""}, {T, "'"}},
       6},
      {"a backslash of the user's escapes the code's mark", {{T, "ls \\"}, {Q, "\""}, {I, "a;b"}, {Q, "\""}}, 6},
      {"inside $( ) the code's marks are a new pair", {{Q, "\""}, {T, "$(echo "}, {I, "a&b"}, {T, ")"}, {Q, "\""}}, 9},
      {"inside backquotes", {{Q, "\""}, {T, "`"}, {I, "a;b"}, {T, "`"}, {Q, "\""}}, 3},
      {"a name right after the user's $", {{Q, "\""}, {T, "$"}, {I, "(id)"}, {Q, "\""}}, 2},
      {"a name's backslash escaping the user's quote", {{T, "ls "}, {I, "C:\\D\\"}, {T, "'; x'"}}, 7},
      {"a $' string", {{T, "ls $'"}, {I, "a b"}, {T, "'"}}, 6},
      {"fish: a backslash before the closing quote", {{T, "ls '"}, {I, "C:\\D\\"}, {T, "'"}}, 8, true},
      {"the user's quotes around &W hold anything but a quote",
       {{T, "ls '"}, {Q, "\""}, {I, "a b;c&(d)$`"}, {Q, "\""}, {T, "'"}},
       SIZE_MAX},
      {"a path in the user's quotes", {{T, "ls '"}, {I, "C:\\D\\"}, {T, "'"}}, SIZE_MAX},
      {"a path before a name", {{T, "ls "}, {I, "C:\\D\\"}, {I, "X.TXT"}}, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CharOrigin> origins;
    std::string text = assembled(c.pieces, origins);
    size_t expected = c.refusedAt == SIZE_MAX ? text.size() : c.refusedAt;
    EXPECT_EQ(shellSyntaxFromItem(reinterpret_cast<const uint8_t*>(text.data()), origins.data(), text.size(), c.fish),
              expected);
  }
}

// Item text that begins a word is an option of the command, unless the
// user's "--" came first; item text where a command reads its arguments as
// shell text again is refused wherever it stands there.
TEST(ShellCheck, OptionsAndTextReadAgain) {
  using O = CharOrigin;
  const O T = O::Text, I = O::ItemName, Q = O::CodeQuote;
  const WordRefusal none = WordRefusal::None, option = WordRefusal::Option, again = WordRefusal::ReadAgain;
  const struct {
    std::vector<Piece> pieces;
    WordRefusal why;
  } cases[] = {
      {{{T, "tar -cf o.tar "}, {I, "-x"}}, option},
      {{{T, "tar -cf o.tar "}, {Q, "\""}, {I, "--use=touch P"}, {Q, "\""}}, option},
      {{{T, "ls ''"}, {I, "-x"}}, option},
      {{{T, "rm -f -- "}, {I, "-x"}}, none},
      {{{T, "rm -f "}, {I, "a-x"}}, none},
      {{{T, "rm "}, {I, "-x"}, {T, " -- y"}}, option},
      {{{T, "echo -- a; rm "}, {I, "-x"}}, option},  // "--" of another command
      {{{T, "rm --file="}, {I, "x"}}, none},
      {{{T, "ls "}, {I, "x"}, {T, " 2>&1 | sort -"}}, none},
      {{{T, "sh -c "}, {I, "x"}}, again},
      {{{T, "/bin/bash -ec "}, {Q, "\""}, {I, "x y"}, {Q, "\""}}, again},
      {{{T, "zsh -o errexit -c 'ls '"}, {I, "x"}}, again},
      {{{T, "env A=1 nohup dash -c "}, {I, "x"}}, again},
      {{{T, "sudo -u root exec -a n ksh -c "}, {I, "x"}}, again},
      {{{T, "command busybox sh -c "}, {I, "x"}}, again},
      {{{T, "sh -c 'wc \"$1\"' sh "}, {I, "x"}}, none},
      {{{T, "sh "}, {I, "x"}}, none},  // a script file, its name not read again
      {{{T, "eval echo "}, {I, "x"}}, again},
      {{{T, "trap "}, {I, "x"}, {T, " EXIT"}}, again},
      {{{T, "ssh host ls "}, {I, "x"}}, again},
      {{{T, "su -c "}, {I, "x"}, {T, " root"}}, again},
      {{{T, "su root"}, {T, " "}, {I, "x"}}, none},
      {{{T, "xargs sh -c "}, {I, "x"}}, again},
      {{{T, "xargs -n1 echo "}, {I, "x"}}, again},
      {{{T, "xargs -0 echo "}, {I, "x"}}, none},
      {{{T, "echo "}, {I, "x"}, {T, " | xargs rm"}}, again},
      {{{T, "echo "}, {I, "x"}, {T, " | tr a b |\n xargs -r rm"}}, again},
      {{{T, "printf '%s\\0' "}, {I, "x"}, {T, " | xargs -0 rm"}}, none},
      {{{T, "echo "}, {I, "x"}, {T, "; xargs rm"}}, none},
      {{{T, "env -S "}, {Q, "\""}, {I, "x"}, {Q, "\""}}, again},
      {{{T, "echo \"$(sh -c "}, {I, "x"}, {T, ")\""}}, again},
      {{{T, "echo sh -c "}, {I, "x"}}, none},
  };
  for (const auto& c : cases) {
    std::vector<CharOrigin> origins;
    std::string text = assembled(c.pieces, origins);
    SCOPED_TRACE(text);
    RefusedWord r = itemInCommandWords(reinterpret_cast<const uint8_t*>(text.data()), origins.data(), text.size());
    EXPECT_EQ(int(r.why), int(c.why));
    if (r.why != none) {
      EXPECT_EQ(origins[r.at], I);
    }
  }
}

TEST(ShellCheck, NamesThatWouldBeSyntaxAreNotRun) {
  const struct {
    const char* name;
    const char* macro;
    bool safeName;
    bool runs;
  } cases[] = {
      {"&Y of a directory with ';' (its closing mark escaped)", "ls &Y &Y", false, false},
      {"&Y and &W", "ls &Y &W", false, false},
      {"&N of a name with a quote", "ls &N", false, false},
      {"&W alone keeps ';' and the quote inside its marks", "ls &W", false, true},
      {"&N of a safe name", "ls &N", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    m.dos.longNamesSupported = true;
    m.dos.addDirectory("C:\\ATOUCH~1").longName = "a;touch PWNED;b";
    m.dos.addFile(c.safeName ? "C:\\ATOUCH~1\\SAFE.TXT" : "C:\\ATOUCH~1\\IT'S.TXT");
    m.dos.setEnvironment({"COMSPEC=/bin/sh"});
    EXPECT_EQ(m.run("*.TXT /Y /C:\"" + std::string(c.macro) + "\""), 0);
    EXPECT_EQ(m.dos.children.size(), c.runs ? 1u : 0u);
    if (!c.runs) {
      EXPECT_EQ(m.dos.errorOutput, "Not run: the name of C:\\ATOUCH~1\\IT'S.TXT would be read as shell syntax\n");
      EXPECT_EQ(m.dos.fileOutput, "");
    }
  }
  // Each refusal says why: shell syntax, an option, or a command that reads
  // its arguments again; the user's "--" makes a name an operand.
  const struct {
    const char* file;
    const char* macro;
    const char* why;  // nullptr: runs
  } reasons[] = {
      {"C:\\~", "ls &N", "shell syntax"},
      {"C:\\~X.TXT", "ls -d &Q&N&Q", nullptr},
      {"C:\\-RF", "rm &N", "an option"},
      {"C:\\-RF", "rm -- &N", nullptr},
      {"C:\\PLAIN.TXT", "sh -c &N", "shell syntax"},
      {"C:\\PLAIN.TXT", "sh -c 'ls $1' sh &N", nullptr},
  };
  for (const auto& c : reasons) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.macro);
    MachineRun m;
    m.dos.addFile(c.file);
    m.dos.setEnvironment({"COMSPEC=/bin/sh"});
    EXPECT_EQ(m.run("*.* /Y /C:\"" + std::string(c.macro) + "\""), 0);
    EXPECT_EQ(m.dos.children.size(), c.why == nullptr ? 1u : 0u);
    EXPECT_EQ(
        m.dos.errorOutput,
        c.why == nullptr ? "" : "Not run: the name of " + std::string(c.file) + " would be read as " + c.why + "\n");
  }

  // Under an interpreter that takes the text as one argument, names are not checked.
  MachineRun d;
  d.dos.addFile("C:\\IT'S.TXT");
  d.dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
  EXPECT_EQ(d.run("*.TXT /Y /C:\"TYPE &N\""), 0);
  EXPECT_EQ(d.dos.children.size(), 1u);
}

// Under cmd.exe: % ! " anywhere in an item character, & | < > ^ ( )
// outside double quotes.
TEST(CmdCheck, ItemCharactersCmdWouldRead) {
  using O = CharOrigin;
  const O T = O::Text, I = O::ItemName, Q = O::CodeQuote;
  const struct {
    const char* text;
    std::vector<CharOrigin> origins;
    size_t refusedAt;  // the text's length: none
  } cases[] = {
      {"echo A&B", {T, T, T, T, T, I, I, I}, 6},
      {"echo \"A&B\"", {T, T, T, T, T, Q, I, I, I, Q}, 10},  // quoted: cmd.exe reads it as text
      {"echo \"A%B\"", {T, T, T, T, T, Q, I, I, I, Q}, 7},   // % expands even inside quotes
      {"echo \"A!B\"", {T, T, T, T, T, Q, I, I, I, Q}, 7},   // ! under delayed expansion
      {"echo \"(2)\"", {T, T, T, T, T, Q, I, I, I, Q}, 10},  // "Copy (2).txt" works quoted
      {"echo (2)", {T, T, T, T, T, I, I, I}, 5},
      {"echo A^B", {T, T, T, T, T, I, I, I}, 6},
      {"echo A|B", {T, T, T, T, T, I, I, I}, 6},
      {"echo a&b", {T, T, T, T, T, I, T, I}, 8},  // the '&' is the user's
      {"echo C:\\A-1_B.~+=@,X", {T, T, T, T, T, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I}, 20},
  };
  expectRefusedAt(cases, cmdSyntaxFromItem);
}

// A real 8.3 name may hold '&': under cmd.exe its command is refused with
// the one line, and the next item's runs.
TEST(CmdCheck, ANameWithAnAmpersandIsNotRun) {
  MachineRun m;
  m.dos.addFile("C:\\A&B.TXT");
  m.dos.addFile("C:\\B.TXT");
  m.dos.setEnvironment({"COMSPEC=C:\\WINDOWS\\system32\\CMD.EXE"});
  EXPECT_EQ(m.run("*.TXT /Y /C:\"echo item &F\""), 0);
  EXPECT_EQ(m.dos.errorOutput, "Not run: the name of C:\\A&B.TXT would be read as shell syntax\n");
  ASSERT_EQ(m.dos.children.size(), 1u);
  EXPECT_EQ(interpreterKind("C:\\WINDOWS\\system32\\cmd.exe"), InterpreterKind::Cmd);
  EXPECT_EQ(interpreterKind("C:\\COMMAND.COM"), InterpreterKind::Dos);
}

}  // namespace
