#include <gtest/gtest.h>

#include <string>

#include "startup/command_tail.h"
#include "support/program_fixture.h"
#include "support/run_helpers.h"

namespace {

// Scans a tail on a machine with drive C: and lets the search run to its end.
struct TailScan : ProgramOnMachine {
  int code = -1;
  explicit TailScan(const std::string& tail) {
    dos.addFile("C:\\X.TXT");
    p.source.tail = tail;
    int end = -1;
    code = attempt([&] {
      startUp(p);
      scanCommandTail(p);
      end = int(runSearch(p));
    });
    if (code == -1) code = end;
  }
  // The letters a drive list selected, or "" when none was given.
  std::string selected() const {
    std::string letters;
    if (!p.opt.driveListGiven) return letters;
    for (int n = 0; n < 26; ++n) {
      if ((p.opt.driveMask & (1u << n)) == 0) letters += char('A' + n);
    }
    return letters;
  }
};

struct TailCase {
  const char* tail;
  const char* drives;     // selected by drive lists
  const char* directory;  // after preparation
  const char* pattern;
  bool explicitDirectory;
  bool naked;  // /N was read
};

const TailCase tailCases[] = {
    {"", "", "\\", "*.*", false, false},
    {"  \t ", "", "\\", "*.*", false, false},
    {"/N", "", "\\", "*.*", false, true},
    {"  -N", "", "\\", "*.*", false, true},
    {"*.TXT N", "", "\\", "*.TXT", false, true},
    {"*.txt /nh", "", "\\", "*.TXT", false, true},  // skip-word drops the H
    {"CD:", "CD", "\\", "*.*", false, false},
    {"C:D:", "CD", "\\", "*.*", false, false},
    {"C: D:", "CD", "\\", "*.*", false, false},
    {"c-e:\\dos\\*.exe", "CDE", "\\DOS\\", "*.EXE", true, false},
    {"F-C:", "CDEF", "\\", "*.*", false, false},
    {"C-EG:", "CDEG", "\\", "*.*", false, false},
    {":", "C", "\\", "*.*", false, false},
    {"C:/DOS/*.EXE", "C", "\\DOS\\", "*.EXE", true, false},
    {"C:-X", "C", "\\", "-X.*", false, false},
    {"C: -N", "C", "\\", "*.*", false, true},
    {"C: *.TXT /N", "C", "\\", "*.TXT", false, true},
    {"C:/", "C", "\\", "*.*", true, false},
    {"[A-C]*.\"X\"", "", "\\", "[A*.\"X\"", false, false},
};

TEST(CommandTail, FilespecAndDriveLists) {
  for (const TailCase& c : tailCases) {
    TailScan s(c.tail);
    EXPECT_TRUE(s.code == 0 || s.code == 1) << c.tail << " ended with " << s.code;
    EXPECT_EQ(s.selected(), c.drives) << c.tail;
    EXPECT_STREQ(s.p.opt.filespec, c.directory) << c.tail;
    EXPECT_STREQ(s.p.pattern.namePattern, c.pattern) << c.tail;
    EXPECT_EQ(s.p.opt.explicitDirectory, c.explicitDirectory) << c.tail;
    EXPECT_EQ(s.p.opt.displayMode == DisplayMode::Naked, c.naked) << c.tail;
  }
}

TEST(CommandTail, ErrorsEndWithExitTwo) {
  const std::string d72(72, 'D');
  const struct {
    std::string tail;
    const char* message;
  } cases[] = {
      {"C-E-G:", "Illegal drive spec!"},
      {"C-:", "Illegal drive spec!"},
      {"1:", "Illegal drive spec!"},
      {"D:-C:", "Illegal drive spec!"},  // a '-' without a letter on its left
      {"\\C:", "Illegal drive spec!"},
      {"C:D:\\X\\Y:", "Illegal drive spec!"},
      {"\\" + d72 + "D\\*.TXT", "Filespec too long!"},          // 80 characters
      {"*.TXT/S", "Wildcards not allowed in directory name!"},  // '/' is stored as '\'
  };
  for (const auto& c : cases) {
    TailScan s(c.tail);
    EXPECT_EQ(s.code, 2) << c.tail;
    EXPECT_EQ(s.dos.errorOutput, std::string("\r\nError:  ") + c.message + "\r\n") << c.tail;
    EXPECT_EQ(s.dos.findSpecs.size(), 0u) << c.tail;
  }
  TailScan longest("\\" + d72 + "\\*.TXT");  // 79 characters
  EXPECT_EQ(longest.code, 1);
  EXPECT_EQ(longest.dos.errorOutput, "");
}

// A letter that is not a switch: the main help where standard error goes,
// exit 16, even when standard output is a file.
TEST(CommandTail, UnknownSwitchGivesMainHelpOnStandardError) {
  MachineRun m;
  m.dos.addFile("C:\\X.TXT");
  EXPECT_EQ(m.run("*.TXT /N /Q"), 16);
  EXPECT_EQ(m.dos.fileOutput, "");
  EXPECT_NE(m.dos.errorOutput.find("Syntax:  DELVER [filespec] [switches]"), std::string::npos);
  EXPECT_TRUE(m.dos.findSpecs.empty());
}

// The three endings of a switch handler on the command line.
TEST(CommandTail, SwitchEndings) {
  const struct {
    const char* tail;
    bool executablesOnly;     // /X
    bool hiddenOrSystemOnly;  // /H
    bool noRecursion;         // /NR
  } cases[] = {
      {"/XH", true, false, false},  // skip-word: the H is dropped
      {"/X/H", true, true, false},    {"/X,H", true, true, false},
      {"*.* X H", true, true, false},                                // words after the filespec are switches
      {"/D+X", true, false, false},                                  // continue: the X is the next switch
      {"/D+XH", true, false, false},  {"/NRH", false, false, true},  // skip-one, then skip-word
      {"/NR-H", false, true, true},
  };
  for (const auto& c : cases) {
    TailScan s(c.tail);
    EXPECT_TRUE(s.code == 0 || s.code == 1) << c.tail << " ended with " << s.code;
    EXPECT_EQ(s.p.opt.executablesOnly, c.executablesOnly) << c.tail;
    EXPECT_EQ(s.p.opt.hiddenOrSystemOnly, c.hiddenOrSystemOnly) << c.tail;
    EXPECT_EQ(s.p.opt.noRecursion, c.noRecursion) << c.tail;
  }
}

TEST(CommandTail, PeekAndAdvanceStopAtTheEnd) {
  ProgramOnMachine m;
  m.p.source.tail = "AB";
  m.p.source.tailPos = 0;
  EXPECT_EQ(peekChar(m.p), 'A');
  advanceChar(m.p);
  advanceChar(m.p);
  EXPECT_EQ(peekChar(m.p), '\0');
  advanceChar(m.p);
  EXPECT_EQ(m.p.source.tailPos, 2u);
  const char defaults[] = "/X";
  m.p.source.defaults = defaults;
  m.p.source.parsingDefaultSwitches = true;
  EXPECT_EQ(peekChar(m.p), '/');
  advanceChar(m.p);
  advanceChar(m.p);
  advanceChar(m.p);
  EXPECT_EQ(m.p.source.defaultsPos, 2u);
  EXPECT_EQ(peekChar(m.p), '\0');
}

}  // namespace
