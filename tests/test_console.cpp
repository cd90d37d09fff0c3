// The console layer on the in-memory machine: the pager and its keys, the
// keyboard hook, colours, the BIOS path and the Ctrl slow-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "actions/commands.h"
#include "core/program.h"
#include "output/console.h"
#include "startup/startup.h"
#include "support/run_helpers.h"

namespace {

// The text after the CR is 73 characters long, and the width test relies on that count to work out
// how much of the prompt a narrow screen can show.
const std::string promptText = "\r  <Space> scroll page, <Enter> scroll line, <Esc> abort, <C> continuous :";
// Only 79 spaces, not 80: a character in the last column would move the cursor to the next row,
// and the second CR would then return to the start of the wrong line.
const std::string eraseText = "\r" + std::string(79, ' ') + "\r";
const std::string abortText = "\r\n   *** Abort ***\r\n";

// A console of `rows` rows with `files` files C:\F01... in the root.
void consoleWithFiles(MachineRun& m, int files, uint8_t rows = 24, uint16_t columns = 80) {
  m.dos.stdoutIsConsole = true;
  m.bios.rows = rows;  // the screen takes the new size at its first use
  m.bios.columns = columns;
  // Each file gives one output line under /N, so the file count is also the line count that the
  // paging tests add up to. Two digits keep the names the same length, as in C:\F01 and C:\F23.
  for (int i = 1; i <= files; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "C:\\F%02d", i);
    m.dos.addFile(name, 1);
  }
}

// The number of lines between pager prompts; every prompt must be followed
// by its erasing.
std::vector<int> linesBetweenPrompts(const std::string& out, const std::string& shownPrompt = promptText,
                                     const std::string& erase = eraseText) {
  // The last element counts the lines after the final prompt, so there is one more element than
  // prompts. Output that ends right at a prompt gives a final 0, as an abort after 22 lines gives
  // {22, 0}.
  std::vector<int> counts;
  size_t from = 0;
  for (;;) {
    size_t prompt = out.find(shownPrompt, from);
    std::string piece = out.substr(from, prompt == std::string::npos ? std::string::npos : prompt - from);
    int lines = 0;
    for (size_t at = piece.find("\r\n"); at != std::string::npos; at = piece.find("\r\n", at + 2)) ++lines;
    counts.push_back(lines);
    if (prompt == std::string::npos) break;
    from = prompt + shownPrompt.size();
    // The erase must follow the prompt directly, with no byte between them. If it does not, the
    // test is marked as failed and the counts gathered so far are returned.
    if (out.compare(from, erase.size(), erase) != 0) {
      ADD_FAILURE() << "prompt not erased at " << from;
      break;
    }
    from += erase.size();
  }
  return counts;
}

// The answers are given one per prompt. The segments are the expected results of
// linesBetweenPrompts, and they add up to the number of files.
struct PagingCase {
  const char* name;
  uint8_t rows;
  int files;
  std::string answers;
  std::vector<int> segments;
};

TEST(Pager, PromptsAfterEachPageAndActsOnTheAnswer) {
  // A page is the number of rows less two, so 24 rows give 22 lines and 50 files split into 22, 22
  // and 6. A slash gives half of that, 11. With 3 rows the page is 1 line and its half rounds down
  // to 0, after which no prompt comes: the other 4 lines run on. Two rows give a page of 0 from
  // the start.
  const PagingCase cases[] = {
      {"space scrolls a page", 24, 50, "  ", {22, 22, 6}},
      {"enter scrolls a line", 24, 30, "\r\r\r ", {22, 1, 1, 1, 5}},
      {"slash scrolls half a page", 24, 50, "// ", {22, 11, 11, 6}},
      {"C runs on", 24, 50, "C", {22, 28}},
      {"c runs on", 24, 50, "c", {22, 28}},
      {"other keys are ignored", 24, 30, "qx5 ", {22, 8}},
      {"50 rows give 48 lines", 50, 60, " ", {48, 12}},
      {"a page of one line halves to none", 3, 5, "/", {1, 4}},
      {"two rows never prompt", 2, 30, "", {30}},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    consoleWithFiles(m, c.files, c.rows);
    m.bios.answer(c.answers);
    EXPECT_EQ(m.run("/N"), 0);
    EXPECT_EQ(linesBetweenPrompts(m.dos.out()), c.segments);
    // Together these two checks tie the number of prompts to the number of answers: no prompt went
    // without an answer, and no answer was left over.
    EXPECT_EQ(m.bios.unansweredReads, 0u);
    EXPECT_TRUE(m.bios.answers.empty());
  }
}

// A window resized while the prompt waits: the next page is counted by
// its rows then, a half page too.
TEST(Pager, EachPageIsCountedByTheWindowAsItIsThen) {
  // One entry of rowsAfterAnswers is the screen height once the matching answer is given. In the
  // first case the 24 rows allow 22 lines, then 12 rows allow 10 twice, and 30 rows leave room for
  // the last 8. In the second, the slash takes half of the new page of 10, the space a full 10,
  // and C lets the last 13 run on. A reported height of 1 keeps the page at 22.
  const struct {
    const char* name;
    std::string answers;
    std::deque<uint8_t> rowsAfterAnswers;
    std::vector<int> segments;
  } cases[] = {
      {"smaller, then larger", "   ", {12, 12, 30}, {22, 10, 10, 8}},
      {"half of the new page", "/ C", {12, 12}, {22, 5, 10, 13}},
      {"two rows: no more prompting", " ", {2}, {22, 28}},
      {"one row reported is not taken", "  ", {1, 1}, {22, 22, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    consoleWithFiles(m, 50, 24);
    m.bios.answer(c.answers);
    m.bios.rowsAfterAnswers = c.rowsAfterAnswers;
    EXPECT_EQ(m.run("/N"), 0);
    EXPECT_EQ(linesBetweenPrompts(m.dos.out()), c.segments);
  }
}

// On a screen narrower than the prompt, the prompt is cut to one column less
// than the width and erased with as many spaces: it never wraps, and nothing
// of it stays. From 80 columns the bytes are those of the full prompt.
TEST(Pager, PromptAndItsEraseFitTheScreenWidth) {
  // The visible part is the smaller of 73 and the width less one; the erase is the smaller of 79
  // and the width less one. At 79 columns the whole prompt fits, but the erase is already one
  // space shorter than usual, 78.
  const struct {
    uint16_t columns;
    size_t visible, erased;
  } cases[] = {{20, 19, 19}, {60, 59, 59}, {74, 73, 73}, {79, 73, 78}, {80, 73, 79}, {132, 73, 79}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    MachineRun m;
    consoleWithFiles(m, 23, 24, c.columns);
    m.bios.answer(" ");
    EXPECT_EQ(m.run("/N"), 0);
    // The extra 1 is for the leading CR, which takes no column.
    std::string shown = promptText.substr(0, 1 + c.visible);
    std::string erase(c.erased + 2, ' ');
    erase.front() = erase.back() = '\r';
    EXPECT_EQ(linesBetweenPrompts(m.dos.out(), shown, erase), (std::vector<int>{22, 1}));
    // The screen itself is searched as well as the bytes, because a prompt that wrapped would
    // leave a piece on another row even if the byte sequence looked right.
    for (unsigned row = 0; row < 24; ++row) EXPECT_EQ(m.bios.rowText(row).find("scroll"), std::string::npos) << row;
    EXPECT_EQ(m.bios.rowText(22), "C:\\F23");
  }
}

TEST(Pager, ScreenShowsPageThenPromptIsReplacedByTheNextLine) {
  MachineRun m;
  consoleWithFiles(m, 23);
  m.bios.answer(" ");
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(m.bios.rowText(0), "C:\\F01");
  EXPECT_EQ(m.bios.rowText(21), "C:\\F22");
  EXPECT_EQ(m.bios.rowText(22), "C:\\F23");  // where the prompt stood
  // The 23 lines fill rows 0 to 22, so the cursor rests on the last of the 24 rows and nothing has
  // scrolled. That is why the names can be checked at fixed rows.
  EXPECT_EQ(m.bios.cursorRow(), 23);
  EXPECT_EQ(m.bios.cursorColumn(), 0);
}

struct AbortCase {
  const char* name;
  RawKey key;
};

TEST(Pager, AbortKeysEndTheRunWithExitCode3) {
  // Ctrl-C and Ctrl-Break work here through the keyboard hook, which turns them into Ctrl-Q; the
  // case without the hook has its own test. The third argument of the Ctrl-Break key marks it as
  // sent with the E0h prefix.
  const AbortCase cases[] = {
      {"Esc", keyFor('\x1b')},
      {"F3", scanKey(0x3D)},
      {"Ctrl-C", ctrlKey('C')},
      {"Ctrl-Q", ctrlKey('Q')},
      {"Ctrl-Break", scanKey(0x46, 0x04, true)},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    consoleWithFiles(m, 30);
    m.bios.answer(c.key);
    EXPECT_EQ(m.run("/N"), 3);
    std::string out = m.dos.out();
    ASSERT_GE(out.size(), promptText.size() + eraseText.size());
    // The prompt is erased before the run ends, and nothing follows on standard output. The abort
    // message goes to standard error, so it would not end up in redirected output.
    EXPECT_EQ(out.substr(out.size() - promptText.size() - eraseText.size()), promptText + eraseText);
    EXPECT_EQ(linesBetweenPrompts(out), (std::vector<int>{22, 0}));
    EXPECT_EQ(m.dos.errorOutput, abortText);
    EXPECT_EQ(m.dos.keyboardIntercept, nullptr);  // the hook is removed
    // Comparing the whole list also proves that the program terminated just once.
    EXPECT_EQ(m.dos.terminations, std::vector<int>{3});
  }
}

TEST(KeyboardHook, CtrlCAndCtrlBreakArriveAsCtrlQ) {
  MachineRun m;
  m.dos.keyboardIntercept = keyboardHook;
  m.bios.press(ctrlKey('C'));
  m.bios.press(scanKey(0x46, 0x04, true));
  m.bios.press(ctrlKey('P'));
  m.bios.press(scanKey(0x37, 0x04));
  m.bios.press(keyFor('c'));
  // The high byte of a keystroke is the scan code and the low byte the character. Ctrl-C and
  // Ctrl-Break both become 1011h, which is Ctrl-Q, while Ctrl-P and Ctrl-PrtSc become 1C0Ah, which
  // is Ctrl-Enter. A plain c passes unchanged.
  EXPECT_EQ(m.bios.keys, (std::deque<uint16_t>{0x1011, 0x1011, 0x1C0A, 0x1C0A, 0x2E63}));
  EXPECT_EQ(m.bios.keyboardStatus() & 0x02, 0);  // the E0h mark is cleared
  // With the hook gone the same keys arrive in their ordinary form: 2E03h for Ctrl-C and 0000h for
  // Ctrl-Break. These are the two values the pager has to recognise when no hook is installed.
  m.dos.keyboardIntercept = nullptr;
  m.bios.press(ctrlKey('C'));
  m.bios.press(scanKey(0x46, 0x04, true));
  EXPECT_EQ(m.bios.keys.back(), 0x0000);
  EXPECT_EQ(m.bios.keys[m.bios.keys.size() - 2], 0x2E03);
}

TEST(KeyboardHook, RewritesOnlyTheFourMakeCodesWhileCtrlIsHeld) {
  struct Case {
    uint8_t scan, flags, passedOn;
    bool clearsMark;
  };
  // The hook acts on key presses only: AEh is the release of the key 2Eh, with the top bit set,
  // and passes unchanged even with Ctrl held. The codes it produces, 10h and 1Ch, also pass
  // through as they are.
  const Case cases[] = {
      {0x37, 0x04, 0x1C, false}, {0x19, 0x04, 0x1C, false}, {0x2E, 0x04, 0x10, false},
      {0x46, 0x04, 0x10, true},  {0x2E, 0x00, 0x2E, false}, {0x46, 0x00, 0x46, false},
      {0xAE, 0x04, 0xAE, false}, {0x10, 0x04, 0x10, false}, {0x1C, 0x04, 0x1C, false},
  };
  for (const Case& c : cases) {
    // Two bits are set so that the test can tell clearing the mark from clearing the whole byte:
    // 12h must become 10h, not 0.
    uint8_t status = 0x02 | 0x10;
    EXPECT_EQ(keyboardHook(c.scan, c.flags, status), c.passedOn) << int(c.scan);
    EXPECT_EQ(status, c.clearsMark ? 0x10 : 0x12) << int(c.scan);
  }
}

// A whole program on a console, for calling the console operations directly.
struct ConsoleRig : ProgramFixture<> {
  // The screen must be set up before startUp, which takes the normal colour from the attribute at
  // the cursor and derives the others from it. Values changed afterwards would not reach those
  // colours.
  explicit ConsoleRig(uint8_t screenAttribute = 0x07, uint16_t columns = 80) {
    bios.attach(dos);
    bios.columns = columns;
    bios.clearScreen(screenAttribute);
    dos.stdoutIsConsole = true;
    startUp(p);
  }
};

TEST(Pager, AbortAnswersWithoutTheHook) {
  for (uint16_t keystroke : {uint16_t(0x0000), uint16_t(0x2E03)}) {
    ConsoleRig rig;
    rig.dos.keyboardIntercept = nullptr;
    // The program's own record is changed along with the hook itself, so that the abort does not
    // act on a hook that is no longer there.
    rig.p.changes.keyboardHookInstalled = false;
    rig.bios.keys.push_back(keystroke);
    // Typed ahead, so discarded; the same keystroke pressed at the prompt aborts.
    rig.bios.answer(keystroke == 0 ? scanKey(0x46, 0x04) : ctrlKey('C'));
    EXPECT_EQ(rig.attempt([&] { pagerPrompt(rig.p); }), 3) << keystroke;
    // One read removes the waiting keystroke and the other takes the answer. A single read would
    // mean that the typed-ahead key had aborted the run.
    EXPECT_EQ(rig.bios.reads, 2u);
  }
}

TEST(Pager, KeysTypedBeforeThePromptAreDiscarded) {
  ConsoleRig rig;
  rig.bios.keys = {0x011B, 0x2E43, 0x3D00};  // Esc, C, F3 already waiting
  rig.bios.answer(" ");
  rig.p.pager.linesLeft = 5;
  // The result of attempt is the exit code if the call ended the program and -1 if it returned.
  // Here -1 shows that the waiting Esc and F3 did not abort. The page key leaves linesLeft as it
  // was, at 5.
  EXPECT_EQ(rig.attempt([&] { pagerPrompt(rig.p); }), -1);
  EXPECT_EQ(rig.p.pager.linesLeft, 5);
  EXPECT_EQ(rig.bios.reads, 4u);

  // A key pressed during output, just before the prompt of a full page.
  MachineRun m;
  consoleWithFiles(m, 50);
  m.bios.pressAtCheck = {{22, keyFor('C')}};  // the prompt's first look
  m.bios.answer("  ");
  EXPECT_EQ(m.run("/N"), 0);
  // Had the C pressed at the prompt's first look counted as an answer, the result would be {22,
  // 28}.
  EXPECT_EQ(linesBetweenPrompts(m.dos.out()), (std::vector<int>{22, 22, 6}));
}

TEST(Pager, KeyDuringTheWalkPausesAtTheNextEntry) {
  // The key waiting before the first entry's check; it does not answer.
  MachineRun m;
  consoleWithFiles(m, 30);
  m.bios.keys = {0x011B};
  m.bios.answer("  ");
  EXPECT_EQ(m.run("/N"), 0);
  // The pause comes after the first line, and the space then grants a full page of 22, not the 21
  // that were left of the first one.
  EXPECT_EQ(linesBetweenPrompts(m.dos.out()), (std::vector<int>{1, 22, 7}));

  // After C: a key still brings the prompt back, and paging restarts.
  MachineRun c;
  consoleWithFiles(c, 60);
  c.bios.answer("C  ");
  // The first 21 entries make one check each, the prompt makes check 22, and entry 22 makes check
  // 23. Entry 29 therefore makes check 30, and the pause follows 7 lines after the prompt.
  c.bios.pressAtCheck = {{30, keyFor('x')}};  // after entry 29
  EXPECT_EQ(c.run("/N"), 0);
  EXPECT_EQ(linesBetweenPrompts(c.dos.out()), (std::vector<int>{22, 7, 22, 9}));
  EXPECT_EQ(c.bios.unansweredReads, 0u);
}

TEST(Pager, SwitchVExchangesTheKeysAndTheWords) {
  ConsoleRig rig;
  // The exchange changes the keys and the prompt's words together. Calling it a second time
  // restores both, which is why /V given twice has no effect.
  exchangePagerKeys(rig.p);
  EXPECT_EQ(std::string(rig.p.pager.promptText),
            "\r  <Enter> scroll page, <Space> scroll line, <Esc> abort, <C> continuous :$");
  rig.bios.answer(" ");
  rig.p.pager.linesLeft = 7;
  pagerPrompt(rig.p);
  EXPECT_EQ(rig.p.pager.linesLeft, 1);
  rig.bios.answer("\r");
  pagerPrompt(rig.p);
  EXPECT_EQ(rig.p.pager.linesLeft, 1);  // Enter keeps the page: linesLeft unchanged

  exchangePagerKeys(rig.p);
  EXPECT_EQ(std::string(rig.p.pager.promptText), promptText + "$");
  EXPECT_EQ(rig.p.pager.lineKey, 0x0D);
  EXPECT_EQ(rig.p.pager.pageKey, 0x20);
}

TEST(Pager, SwitchesVAndNPOnTheCommandLine) {
  const std::string exchanged = "\r  <Enter> scroll page, <Space> scroll line, <Esc> abort, <C> continuous :";
  struct Case {
    const char* tail;
    std::string answers;
    unsigned keyAtCheck;  // 0: none
    std::string prompt;
    std::vector<int> segments;
  };
  // With the keys exchanged, Enter, Space, Enter mean page, line, page: 22 lines, then 22, 1 and
  // the last 5. The second case gets the same segments from the usual keys.
  const Case cases[] = {
      {"/N /V", "\r \r", 0, exchanged, {22, 22, 1, 5}},
      {"/N /V /V", " \r ", 0, promptText, {22, 22, 1, 5}},
      {"/N /NP", "", 0, promptText, {50}},
      {"/N /NP", "  ", 10, promptText, {10, 22, 18}},  // a key restarts paging
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    MachineRun m;
    consoleWithFiles(m, 50);
    m.bios.answer(c.answers);
    if (c.keyAtCheck != 0) m.bios.pressAtCheck = {{c.keyAtCheck, keyFor('k')}};
    EXPECT_EQ(m.run(c.tail), 0);
    EXPECT_EQ(linesBetweenPrompts(m.dos.out(), c.prompt), c.segments);
    EXPECT_EQ(m.bios.unansweredReads, 0u);
  }
}

TEST(Pager, PauseOnKeyOnlyOnTheConsoleAndNotWhileCollectingCommands) {
  ConsoleRig rig;
  // While output goes to the command sink, pauseOnKey must return before it even looks at the
  // keyboard, so the waiting key is still there for the second half of the test.
  rig.p.sink = &commandOutput;
  rig.bios.keys = {0x3920};
  pauseOnKey(rig.p);
  EXPECT_EQ(rig.bios.checks, 0u);
  useConsoleOutput(rig.p);
  // Zero stands for paging switched off, as after C. The pause must set a full page again, or the
  // listing would run on without another prompt.
  rig.p.pager.linesLeft = 0;
  rig.bios.answer(" ");
  pauseOnKey(rig.p);
  EXPECT_EQ(rig.p.pager.linesLeft, rig.p.pager.pageLength);
  EXPECT_TRUE(rig.bios.keys.empty());
}

TEST(Console, RedirectedOutputIsNeitherPagedNorColouredNorReadsKeys) {
  MachineRun m;
  consoleWithFiles(m, 50);
  m.dos.stdoutIsConsole = false;
  m.bios.keys = {0x011B};
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(linesBetweenPrompts(m.dos.fileOutput), std::vector<int>{50});
  EXPECT_TRUE(m.bios.shown.empty());
  // Redirected output must leave the keyboard and the tick counter alone altogether, so the Esc
  // waiting in the buffer cannot stop the run.
  EXPECT_EQ(m.bios.checks + m.bios.reads + m.bios.tickReads, 0u);
  EXPECT_EQ(m.dos.keyboardIntercept, nullptr);
  EXPECT_EQ(m.dos.errorOutput, "");
}

struct VideoCase {
  uint8_t screen, directory, hidden, prompt;
};

TEST(Colours, DerivedFromTheAttributeAtTheCursor) {
  // The background, the high digit, is kept. On the dark backgrounds the expected colours are the
  // first three of B, E, C, F that differ from the normal text colour: 0Eh skips E and gives B, C,
  // F. On background F they come from 0, 1, 2, 4 in the same way, so F1h gives 0, 2, 4.
  const VideoCase cases[] = {
      {0x07, 0x0B, 0x0E, 0x0C}, {0x0E, 0x0B, 0x0C, 0x0F}, {0x1F, 0x1B, 0x1E, 0x1C},
      {0xF0, 0xF1, 0xF2, 0xF4}, {0xF1, 0xF0, 0xF2, 0xF4}, {0x0B, 0x0E, 0x0C, 0x0F},
  };
  for (const VideoCase& c : cases) {
    ConsoleRig rig(c.screen);
    const Pager& pager = rig.p.pager;
    EXPECT_EQ(pager.normalColour, c.screen);
    EXPECT_EQ(pager.currentColour, c.screen);
    EXPECT_EQ(pager.directoryColour, c.directory) << int(c.screen);
    EXPECT_EQ(pager.hiddenColour, c.hidden) << int(c.screen);
    EXPECT_EQ(pager.promptColour, c.prompt) << int(c.screen);
    EXPECT_TRUE(pager.colourOutput);
  }
}

struct ColourSwitchCase {
  uint8_t screen;
  uint8_t digits[4];
  uint8_t normal, directory, hidden, prompt;
};

TEST(Colours, SwitchZAvoidsTheBackgroundColour) {
  // The digits are for normal, directory, hidden and prompt text, in that order. A digit equal to
  // the background would be invisible and is replaced: by B on backgrounds 0 and 1, by 0 on
  // background F. On 1Fh the digit 1 thus gives 1Bh, while 0 is kept and gives 10h.
  const ColourSwitchCase cases[] = {
      {0x07, {0x7, 0xB, 0xE, 0xC}, 0x07, 0x0B, 0x0E, 0x0C},
      {0x07, {0x0, 0x0, 0x0, 0x0}, 0x0B, 0x0B, 0x0B, 0x0B},
      {0x1F, {0x1, 0xF, 0x0, 0xE}, 0x1B, 0x1F, 0x10, 0x1E},
      {0xF0, {0xF, 0x1, 0x2, 0x4}, 0xF0, 0xF1, 0xF2, 0xF4},
  };
  for (const ColourSwitchCase& c : cases) {
    ConsoleRig rig(c.screen);
    applyColourSwitch(rig.p, c.digits);
    const Pager& pager = rig.p.pager;
    EXPECT_EQ(pager.normalColour, c.normal) << int(c.screen);
    EXPECT_EQ(pager.directoryColour, c.directory) << int(c.screen);
    EXPECT_EQ(pager.hiddenColour, c.hidden) << int(c.screen);
    EXPECT_EQ(pager.promptColour, c.prompt) << int(c.screen);
    EXPECT_EQ(pager.currentColour, c.normal);
  }
}

// The attributes the screen showed for the first appearance of text.
std::vector<uint8_t> attributesOf(const MemoryBios& bios, const std::string& text) {
  // The shown text and its attributes run in parallel, one attribute per character, so a position
  // in one is valid in the other. Text that was not found gives an empty result, which the caller
  // can use to try another spelling.
  size_t at = bios.shown.find(text);
  if (at == std::string::npos) return {};
  return std::vector<uint8_t>(bios.shownAttributes.begin() + long(at),
                              bios.shownAttributes.begin() + long(at + text.size()));
}

TEST(Colours, ListingNamesInTheColoursOfSwitchZOrOnlyThroughDosWithNV) {
  auto setUp = [](MachineRun& m) {
    m.dos.stdoutIsConsole = true;
    m.bios.clearScreen(0x07);
    m.dos.addDirectory("C:\\DOS");
    m.dos.addFile("C:\\DOS\\README.TXT", 5);
    m.dos.addFile("C:\\HIDE.SYS", 5, 0, 0, attrHidden);
  };
  MachineRun m;
  setUp(m);
  EXPECT_EQ(m.run("/Z1234"), 0);
  // The three letters have the directory colour, but the space after them is already back in the
  // normal colour.
  EXPECT_EQ(attributesOf(m.bios, "DOS "), (std::vector<uint8_t>{2, 2, 2, 1}));
  std::vector<uint8_t> hidden = attributesOf(m.bios, "hide.sys");
  if (hidden.empty()) hidden = attributesOf(m.bios, "HIDE.SYS");
  EXPECT_EQ(hidden, std::vector<uint8_t>(8, 3));
  EXPECT_EQ(attributesOf(m.bios, "items found"), std::vector<uint8_t>(11, 1));

  MachineRun plain;
  setUp(plain);
  EXPECT_EQ(plain.run("/NV"), 0);
  // With /NV no character goes through the BIOS, so DOS alone writes the listing and no colours
  // can be set.
  EXPECT_EQ(plain.bios.characterWrites, 0u);
  EXPECT_NE(plain.dos.out().find("items found"), std::string::npos);
}

TEST(Colours, PromptAndNormalColourReachTheScreen) {
  ConsoleRig rig(0x1F);
  usePromptColour(rig.p);
  putMessage(rig.p, "Go?$");
  useNormalColour(rig.p);
  putChar(rig.p, 'x');
  EXPECT_EQ(rig.bios.shown, "Go?x");
  // The prompt colour for a 1Fh screen is 1Ch. The x must be back at 1Fh, so changing the colour
  // affects only what is written afterwards.
  EXPECT_EQ(rig.bios.shownAttributes, (std::vector<uint8_t>{0x1C, 0x1C, 0x1C, 0x1F}));
  EXPECT_EQ(rig.bios.attributeAt(0, 0), 0x1C);
  EXPECT_EQ(rig.bios.attributeAt(0, 3), 0x1F);
}

TEST(Console, AMonochromeDisplayIsWrittenThroughDos) {
  MachineRun m;
  consoleWithFiles(m, 23);
  m.bios.colours = 0;
  m.bios.answer(" ");
  EXPECT_EQ(m.run("/N"), 0);
  // The pager counts lines in the same way on this path: 23 files still give one prompt after 22
  // lines.
  EXPECT_EQ(linesBetweenPrompts(m.dos.out()), (std::vector<int>{22, 1}));
  EXPECT_EQ(m.bios.rowText(22), "C:\\F23");  // DOS output lands on the screen too
}

TEST(BiosPath, TheLastColumnMovesTheCursorToTheNextRow) {
  for (uint16_t width : {uint16_t(80), uint16_t(132)}) {
    ConsoleRig rig(0x07, width);
    // The loop writes one character less than the width, which leaves the cursor in the last
    // column, still on row 0. The next character is the one that has to wrap.
    for (unsigned i = 1; i < width; ++i) putChar(rig.p, 'a');
    EXPECT_EQ(rig.bios.cursorColumn(), width - 1);
    EXPECT_EQ(rig.bios.cursorRow(), 0);
    putChar(rig.p, 'z');
    EXPECT_EQ(rig.bios.cursorColumn(), 0);
    EXPECT_EQ(rig.bios.cursorRow(), 1);
    EXPECT_EQ(rig.bios.charAt(0, width - 1), 'z');
    EXPECT_EQ(rig.bios.shown, std::string(width - 1, 'a') + "z");
    endLine(rig.p);  // CR LF from the start of row 1: an empty row
    EXPECT_EQ(rig.bios.cursorRow(), 2);
    EXPECT_EQ(rig.bios.rowText(1), "");
  }
}

TEST(BiosPath, ControlCharactersAreLeftToTheBios) {
  ConsoleRig rig;
  putMessage(rig.p, "abc\b\bX\a\r\nY$");
  // The two backspaces move the cursor from column 3 to column 1 without erasing, so X replaces b
  // and c stays.
  EXPECT_EQ(rig.bios.rowText(0), "aXc");
  EXPECT_EQ(rig.bios.rowText(1), "Y");
  EXPECT_EQ(rig.bios.bells, 1u);
  EXPECT_EQ(rig.dos.consoleOutput, "abc\b\bX\a\r\nY");
}

TEST(Output, StringsMessagesAndLineCounting) {
  ConsoleRig rig;
  rig.p.pager.linesLeft = 3;
  putString(rig.p, "file\xFF\xFF");
  putString(rig.p, "no end\x01");
  putMessage(rig.p, "one\r\ntwo\r\n$not this");
  // A text without its '$' is written to its end, never past it.
  const char unended[] = {'t', 'h', 'r', 'e', 'e'};
  putMessage(rig.p, std::string_view(unended, sizeof(unended)));
  putSpaces(rig.p, 2);
  // In putString the ending FFh FFh starts a new line and 01h does not. In putMessage the text
  // stops at the dollar sign, so "not this" is missing.
  EXPECT_EQ(rig.dos.consoleOutput, "file\r\nno endone\r\ntwo\r\nthree  ");
  EXPECT_EQ(rig.p.pager.linesLeft, 2);  // only putString's endLine counted
  erasePromptLine(rig.p);
  // The 81 characters are the two CRs and the 79 spaces between them.
  EXPECT_EQ(rig.dos.consoleOutput.substr(rig.dos.consoleOutput.size() - 81), eraseText);
  EXPECT_EQ(rig.p.pager.linesLeft, 2);
}

TEST(Output, CtrlHeldSlowsEachLineToATickChange) {
  ConsoleRig rig;
  rig.bios.ctrlFlags = 0x04;
  // The wait ends when bit 0 of the tick count goes from 0 to 1. From 0 or 6 that takes two reads.
  // From 1 the bit must first fall, so the reads are 1, 2 and 3; a wait that accepted the 1 at
  // once would not slow the line.
  for (uint8_t start : {uint8_t(0), uint8_t(1), uint8_t(6)}) {
    rig.bios.ticks = start;
    unsigned before = rig.bios.tickReads;
    endLine(rig.p);
    EXPECT_GE(rig.bios.tickReads - before, 2u);
    // The last two reads saw bit 0 go from 0 to 1.
    EXPECT_EQ((rig.bios.ticks - 1) & 1, 1);
    EXPECT_EQ((rig.bios.ticks - 2) & 1, 0);
  }
  rig.bios.ctrlFlags = 0;
  unsigned before = rig.bios.tickReads;
  endLine(rig.p);
  EXPECT_EQ(rig.bios.tickReads, before);

  // Not the console: no slow-down even with Ctrl held.
  MachineRun m;
  consoleWithFiles(m, 3);
  m.dos.stdoutIsConsole = false;
  m.bios.ctrlFlags = 0x04;
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(m.bios.tickReads, 0u);
}

TEST(Console, AbortRestoresAndWritesTheMessageToStandardError) {
  ConsoleRig rig;
  EXPECT_EQ(rig.attempt([&] { abortRun(rig.p); }), 3);
  // The prompt line is erased even though no prompt was shown, so the abort does not depend on
  // where it was called from.
  EXPECT_EQ(rig.dos.consoleOutput, eraseText);
  EXPECT_EQ(rig.dos.errorOutput, abortText);
  EXPECT_FALSE(rig.p.pager.colourOutput);
  EXPECT_EQ(rig.dos.keyboardIntercept, nullptr);
}

}  // namespace
