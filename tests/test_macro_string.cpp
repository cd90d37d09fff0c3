// Macro strings: capture, check and expansion, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/macro_string.h"
#include "output/help.h"
#include "support/listing_helpers.h"
#include "support/run_helpers.h"
#include "support/scan_helpers.h"

namespace {

const std::string error16 = "&C syntax!";
const std::string tooLong = "/B or /O string -- 80 characters max!";

struct CaptureCase {
  std::string text;    // the switch as typed, without its '/'
  const char* rest;    // what the capture leaves unread
  std::string string;  // macroString up to its NUL
  DisplayMode mode;
  int headerEnd;
  uint8_t flags;
  uint8_t args;
};

TEST(MacroCapture, StringsModesHeaderAndFlags) {
  using M = DisplayMode;
  const std::string eighty(80, 'x');
  const CaptureCase cases[] = {
      {"O:\"&N\"", "", "&N\x01", M::Macro, -1, 0x00, 0},
      {"o=\"&n\"x", "x", "&n\x01", M::Macro, -1, 0x00, 0},
      {"O:\"&D&H  &N\"", "", "&D&H  &N\x01", M::Macro, 4, 0x01, 0},
      {"O\"&h&H&u\"", "", "&h&H&u\x01", M::Macro, 4, 0x81, 0},  // the last &H counts
      {"O:\"&&H\"", "", "&&H\x01", M::Macro, -1, 0x00, 0},      // '&' and a plain H
      {"O:\"&&&H\"", "", "&&&H\x01", M::Macro, 4, 0x01, 0},     // '&' and the code H
      {"C:\"DEL &F\"", "", "DEL &F\x01", M::Macro, -1, 0x00, 0},
      {"B:\"ATTRIB\"", "", "ATTRIB \x01", M::Batch, -1, 0x00, 0},
      {"B:\"ATTRIB \"", "", "ATTRIB \x01", M::Batch, -1, 0x00, 0},
      {"B3:\"ECHO &N\"", "", "ECHO &N \x01", M::Batch, -1, 0x00, 3},
      {"B39=\"X\"", "", "X \x01", M::Batch, -1, 0x00, 9},     // the last digit wins
      {"O5:\"&N\"", "", "&N\x01", M::Macro, -1, 0x00, 5},     // accepted, no effect
      {"O:\"a\tb\"", "", "a b\x01", M::Macro, -1, 0x00, 0},   // a tab is a space
      {"O:\"&N /X", "", "&N /X\x01", M::Macro, -1, 0x00, 0},  // no closing quote
      {"O:\"" + eighty + "\"", "", eighty + "\x01", M::Macro, -1, 0x00, 0},
      {"B:\"" + eighty + "\"", "", eighty + " \x01", M::Batch, -1, 0x00, 0},
      // No string: the mode stays, and the scan resumes at the separator.
      {"B\"\" /X", " /X", "", M::Normal, -1, 0x00, 0},
      {"O: /X", " /X", "", M::Normal, -1, 0x00, 0},
      {"O,X", ",X", "", M::Normal, -1, 0x00, 0},
      {"B3-", "-", "", M::Normal, -1, 0x00, 3},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    std::string rest;
    EXPECT_EQ(s.handle(c.text, &rest), SwitchEnd::SkipWord);
    EXPECT_EQ(s.exitCode, -1);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(std::string(s.p.opt.macroString), c.string);
    EXPECT_EQ(s.p.opt.displayMode, c.mode);
    EXPECT_EQ(s.p.opt.headerEnd, c.headerEnd);
    EXPECT_EQ(int(s.p.opt.macroFlags), int(c.flags));
    EXPECT_EQ(int(s.p.opt.batchArgCount), int(c.args));
  }
}

TEST(MacroCapture, ErrorsAtCapture) {
  const std::string eightyOne(81, 'x');
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"O:\"" + eightyOne + "\"", tooLong},
      {"C:\"" + eightyOne, tooLong},
      {"B:\"" + eightyOne + "\"", tooLong},
      {"O:\"&CA/x/y\"", error16},      // third delimiter missing
      {"O:\"&CQ/x/y/\"", error16},     // no such attribute
      {"O:\"&CA&x&y&\"", error16},     // '&' as delimiter
      {"O:\"&CA/&H/x/\"", error16},    // &H inside a clause
      {"O:\"&CA/x/&u/\"", error16},    // &U inside a clause
      {"O:\"&CA/&C/x/\"", error16},    // a nested clause
      {"O:\"&CAxyesxnox\"", error16},  // a lower-case delimiter is never found
      {"O:\"&C\"", error16},
      {"O:\"&CA\"", error16},
      {"O:\"&CA/\"", error16},
      {"C:\"&cs/x/\"", error16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    s.handle(c.text);
    EXPECT_EQ(s.exitCode, 16);
    EXPECT_EQ(s.dos.errorOutput, "\r\nError:  " + c.message + "\r\n");
  }
}

TEST(MacroCapture, ClausesAccepted) {
  for (const char* text : {"&CD/dir/file/", "&CR/ro//", "&cd/a/b/", "&CA|x&&y|z|&N", "&CH/&N/&F/&H", "&CAXyesxnoX",
                           "&CS/&&H//", "&CA#n&#y#z"}) {
    SCOPED_TRACE(text);
    Scan s;
    s.handle(std::string("O:\"") + text + "\"");
    EXPECT_EQ(s.exitCode, -1);
  }
}

TEST(MacroCapture, QuestionMarkShowsTheHelpScreens) {
  const struct {
    const char* text;
    const char* help;
  } cases[] = {
      {"B?", batchHelpText},  {"B3:?", batchHelpText}, {"O?", macroHelpText},
      {"C:?", macroHelpText}, {"c=?", macroHelpText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    s.handle(c.text);
    EXPECT_EQ(s.exitCode, 16);
    EXPECT_EQ(s.dos.out(), helpText(c.help));  // reaches standard output, not the command
  }
}

// Expands `text` (as captured from an /O string) for the bench's item.
std::string expand(ItemBench& b, const std::string& text) {
  std::strcpy(b.p.settings.macroString, (text + macroEndMark).c_str());
  b.p.settings.displayMode = DisplayMode::Macro;
  checkMacroString(b.p);
  b.take();
  expandMacroItem(b.p);
  return b.take();
}

const uint16_t jan5 = packDate(1996, 1, 5);
const uint16_t nineFive = packTime(9, 5, 32);

void winCom(ItemBench& b, uint8_t attribute = attrArchive) {
  b.setItem("C:\\WINDOWS\\WIN.COM", attribute, 12345, jan5, nineFive);
  b.p.walk.entryWeekday = 5;
}

// Every code of the table over C:\WINDOWS\WIN.COM (no long names here).
TEST(MacroExpansion, EveryCodeInEitherCase) {
  const struct {
    const char* code;
    std::string writes;
  } cases[] = {
      {"F", "C:\\WINDOWS\\WIN.COM"},
      {"D", "C:\\WINDOWS"},
      {"P", "C:\\WINDOWS\\"},
      {"N", "WIN.COM"},
      {"R", "WIN"},
      {"X", "COM"},
      {"S", "\\WINDOWS\\WIN.COM"},
      {"$", "\\WINDOWS\\WIN.COM"},
      {"A", "+A -S -H -R"},
      {"B", "A...."},
      {"E", "\x1B"},
      {"&", "&"},
      {"T", "\r\n"},
      {"_", "\r\n"},
      {"Q", "\""},
      {"L", "C:"},
      {"W", "C:\\WINDOWS\\WIN.COM"},
      {"Z", "WIN.COM"},
      {"1", "Jan  5 1996"},
      {"2", " 9:05:32a"},
      {"3", "     12345"},
      {"J", "win.com      "},
      {"H", "\r\n"},
      {"I", "     "},
      {"4", "Fri"},
      {"5", "       12,345"},
      {"6", "  12.05 K"},
      {"G", "\\WINDOWS"},
      {"U", ""},
      {"Y", "C:\\WINDOWS\\"},
      {"#", "1"},
      {"@", "1"},
  };
  // Every code of the table is here but &C, which needs a clause.
  for (const MacroCode& row : macroCodes) {
    bool listed = row.code == 'C';
    for (const auto& c : cases) listed = listed || c.code[0] == row.code;
    EXPECT_TRUE(listed) << row.code;
  }
  for (const auto& c : cases) {
    for (bool lower : {false, true}) {
      std::string code = c.code;
      if (lower) code[0] = toLower(code[0]);
      SCOPED_TRACE("&" + code);
      ItemBench b;
      winCom(b);
      EXPECT_EQ(expand(b, "<&" + code + ">"), "<" + c.writes + ">\r\n");
    }
  }
}

// A code marked for the help screen is listed there, and only those.
TEST(MacroExpansion, HelpScreenListsTheMarkedCodes) {
  for (const MacroCode& row : macroCodes) {
    std::string listed = std::string("&") + row.code + "  ";
    EXPECT_EQ(std::string(macroHelpText).find(listed) != std::string::npos, row.onHelpScreen) << row.code;
  }
}

TEST(MacroExpansion, TextAmpersandsNumbersAndClauses) {
  const struct {
    const char* text;
    uint8_t attribute;
    std::string writes;
  } cases[] = {
      {"&&", attrArchive, "&"},
      {"&K", attrArchive, "&K"},
      {"x&", attrArchive, "x&"},
      {"&&&N", attrArchive, "&WIN.COM"},
      {"&#3|&@3|&#0|&#x", attrArchive, "  1|001|         1|1x"},
      {"&CD/dir/file/", attrArchive, "file"},
      {"&CD/dir/file/", attrDirectory, "dir"},
      {"&CR/ro//.", attrArchive, "."},
      {"&CR/ro//.", attrReadOnly, "ro."},
      {"&ca/<&N>/-/&R", attrArchive, "<WIN.COM>WIN"},
      {"&CA|x&&y|z|", attrArchive, "x&y"},
      // The delimiter ends the text also right after an '&' or a number code.
      {"&CA#n&#y#z", attrArchive, "n&z"},
      {"&CA#n&#y#z", 0, "yz"},
      {"&CA1&#1x1", attrArchive, "1"},
      {"&CA1&#1x1", 0, "x"},
      {"&CH/&N/&F/!", attrHidden, "WIN.COM!"},
      {"&CH/&N/&F/!", 0, "C:\\WINDOWS\\WIN.COM!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ItemBench b;
    winCom(b, c.attribute);
    EXPECT_EQ(expand(b, c.text), c.writes + "\r\n");
  }
}

// Clauses the capture accepts (it folds before it compares) but that the
// expansion, which compares delimiters exactly, cannot read: the compiled
// string holds an op that ends the run with the same message when an item
// reaches it, after what the item wrote before it. The second clause of the
// last two is read as the first one's clear text, so only an item without
// the bit reaches a clause inside a clause.
TEST(MacroExpansion, ClauseTheExpansionCannotReadEndsTheRunWhenReached) {
  const struct {
    const char* text;
    uint8_t attribute;
    std::string writes;
    int code;
  } cases[] = {
      {"&CAXyesxnoX", attrArchive, "", 16},
      {"<&N>&CAXyesxnoX", attrArchive, "<WIN.COM>", 16},
      {"&CAXaxbX&CA/a/b/X", attrArchive, "axb\r\n", -1},
      {"&CAXaxbX&CA/a/b/X", 0, "", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ItemBench b;
    winCom(b, c.attribute);
    std::strcpy(b.p.settings.macroString, (c.text + std::string(1, macroEndMark)).c_str());
    b.p.settings.displayMode = DisplayMode::Macro;
    EXPECT_EQ(b.attempt([&] { checkMacroString(b.p); }), -1);
    const MacroProgram& m = b.p.opt.macroProgram;
    EXPECT_TRUE(
        std::any_of(m.ops, m.ops + m.opCount, [](const MacroOp& op) { return op.kind == MacroOpKind::ClauseSyntax; }));
    b.take();
    EXPECT_EQ(b.attempt([&] { expandMacroItem(b.p); }), c.code);
    EXPECT_EQ(b.take(), c.writes);
    EXPECT_EQ(b.dos.errorOutput, c.code == 16 ? "\r\nError:  &C syntax!\r\n" : "");
  }
  // A whole run searches, and ends at the first item.
  MachineRun m;
  m.dos.addFile("C:\\A.TXT");
  m.dos.addFile("C:\\B.TXT");
  EXPECT_EQ(m.run("*.TXT /O:\"<&N>&CAXyesxnoX\""), 16);
  EXPECT_EQ(m.dos.out(), "<A.TXT>");
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  &C syntax!\r\n");
}

void macroMachine(MemoryMachine& dos) {
  dos.addFile("C:\\A.TXT", 10);
  dos.addFile("C:\\DOC\\B.TXT", 20);
  dos.addFile("C:\\DOC\\C.TXT", 30);
  dos.addFile("C:\\DOC\\D.BIN", 40);
  dos.addDirectory("C:\\EMPTY");
  dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM"});
}

// Whole runs on the machine: header parts, the summary of &U, fallbacks.
TEST(MacroRuns, WholeOutputs) {
  const struct {
    std::string tail;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"*.TXT /O:\"&N\"", 0, {"A.TXT", "B.TXT", "C.TXT"}},
      {"*.TXT /O:\"&D&H  &N\"", 0, {"", "C:\\", "  A.TXT", "", "C:\\DOC", "  B.TXT", "  C.TXT", ""}},
      {"*.TXT /O:\"&N&U\"",
       0,
       {"", "A.TXT", "B.TXT", "C.TXT", "", "3 items found:  3 files, 0 directories.",
        "   Total of file sizes:  60 bytes     0.06 K"}},
      {"*.TXT /O:\"&P&H&N&U\"",
       0,
       {"", "C:\\", "A.TXT", "", "C:\\DOC\\", "B.TXT", "C.TXT", "", "3 items found:  3 files, 0 directories.",
        "   Total of file sizes:  60 bytes     0.06 K"}},
      {"*.NO /O:\"&N&U\"", 1, {"", "No matches found."}},
      // Read exactly, the clause takes in the &H the check saw after it: the
      // later items of a directory start inside its clear text, as text.
      {"*.TXT /O:\"&CAXaxbX&HcX&N\"", 0, {"", "axbA.TXT", "", "axbB.TXT", "cXC.TXT", ""}},
      {"*.NO /O:\"&N\"", 1, {}},
      // A later switch overrides the mode; an empty string falls back.
      {"*.TXT /O:\"&N\" /N", 0, {"C:\\A.TXT", "C:\\DOC\\B.TXT", "C:\\DOC\\C.TXT"}},
      {"A.TXT /O:\"&N\" /B",
       0,
       {"", "C:\\", "   a.txt          ---              12:00:00a  A....             10     0.01 K", "",
        "1 item found:  1 file, 0 directories.", "   Total of file sizes:  10 bytes     0.01 K"}},
      {"*.TXT /F2 /O:\"&N\"", 0, {"A.TXT", "B.TXT"}},
      // /C: the expansion is run as commands; only their echo is shown.
      {"*.TXT /C:\"ECHO &N\" /Y", 0, {"", "Delver> ECHO A.TXT", "", "Delver> ECHO B.TXT", "", "Delver> ECHO C.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    MachineRun m;
    macroMachine(m.dos);
    EXPECT_EQ(m.run(c.tail), c.code);
    EXPECT_EQ(m.dos.out(), crlf(c.lines));
    EXPECT_EQ(m.dos.errorOutput, "");
  }
}

TEST(MacroRuns, ErrorsEndTheRunBeforeAnySearch) {
  const struct {
    const char* tail;
    int code;
    std::string message;
  } cases[] = {
      {"/O:\"&CA/x/y\"", 16, error16},
      {"/C:\"&CQ/x/y/\"", 16, error16},
      {"/B:\"0123456789012345678901234567890123456789012345678901234567890123456789012345678901\"", 16, tooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    MachineRun m;
    macroMachine(m.dos);
    EXPECT_EQ(m.run(c.tail), c.code);
    EXPECT_TRUE(m.dos.findSpecs.empty());
    EXPECT_EQ(m.dos.out(), "");
    EXPECT_EQ(m.dos.errorOutput, "\r\nError:  " + c.message + "\r\n");
  }
  MachineRun m;
  m.dos.addFile("C:\\A.TXT");
  EXPECT_EQ(m.run("/C:\"ECHO &N\""), 8);  // no COMSPEC
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  COMSPEC variable not set!\r\n");
}

TEST(MacroRuns, TheDelverVariableHoldsStringsToo) {
  MachineRun m;
  macroMachine(m.dos);
  m.dos.setEnvironment({"DELVER=/O:\"<&N>\"X"});
  EXPECT_EQ(m.run("*.TXT"), 1);
  EXPECT_EQ(m.dos.out(), "");  // /X: no .TXT is an executable
  MachineRun n;
  macroMachine(n.dos);
  n.dos.setEnvironment({"DELVER=/O:\"<&N>\""});
  EXPECT_EQ(n.run("A.TXT"), 0);
  EXPECT_EQ(n.dos.out(), "<A.TXT>\r\n");
}

}  // namespace
