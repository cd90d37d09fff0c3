#include "output/console.h"

#include <cstring>

#include "core/char_classes.h"
#include "core/program.h"

namespace {

constexpr uint8_t ctrlHeld = 0x04;  // shift flags / keyboard flag byte, bit 2

// The keys that abort at every prompt; those marked also interrupt a run
// when they wait after a child of /C.
struct AbortKey {
  bool wholeKeystroke;  // value is the keystroke (AX), else the character (AL)
  uint16_t value;
  bool interrupts;
};

constexpr AbortKey abortKeys[] = {
    {true, 0x3D00, false},  // F3
    {true, 0x0000, true},   // Ctrl-Break
    {false, 0x03, true},    // Ctrl-C
    {false, 0x11, true},    // Ctrl-Q
    {false, 0x1B, false},   // Esc
};

bool matchesAbortKey(uint16_t key, bool interruptsOnly) {
  for (const AbortKey& abort : abortKeys) {
    if (interruptsOnly && !abort.interrupts) continue;
    if (abort.wholeKeystroke ? key == abort.value : (key & 0xFF) == abort.value) return true;
  }
  return false;
}

// What an answer at the pager prompt does.
enum class PagerAction : uint8_t { ScrollLine, ScrollPage, Abort, Continuous, HalfPage };

// The pager's answers, tested in this order. A key that matches none is
// ignored and the prompt waits for the next one.
struct PagerAnswer {
  enum class Test : uint8_t { LineKey, PageKey, AbortKey, Character } test;
  uint16_t value;  // the character (AL)
  PagerAction action;
};

constexpr PagerAnswer pagerAnswers[] = {
    {PagerAnswer::Test::LineKey, 0, PagerAction::ScrollLine},
    {PagerAnswer::Test::PageKey, 0, PagerAction::ScrollPage},
    {PagerAnswer::Test::AbortKey, 0, PagerAction::Abort},
    {PagerAnswer::Test::Character, 'C', PagerAction::Continuous},
    {PagerAnswer::Test::Character, '/', PagerAction::HalfPage},
};

// The keyboard hook's mapping: make codes rewritten while Ctrl is held.
struct HookMapping {
  uint8_t received;
  uint8_t passedOn;
  bool clearsExtendedFlag;  // bit 1 of 0040:0096h (the last code was E0h)
};

constexpr HookMapping keyboardHookTable[] = {
    {0x37, 0x1C, false},  // PrtSc (keypad *) -> Enter
    {0x19, 0x1C, false},  // P -> Enter
    {0x2E, 0x10, false},  // C -> Q
    {0x46, 0x10, true},   // Scroll Lock / Break -> Q
};

const PagerAnswer* findAnswer(const Pager& pager, uint16_t key) {
  uint8_t c = uint8_t(toUpper(char(key & 0xFF)));
  for (const PagerAnswer& answer : pagerAnswers) {
    bool hit = false;
    switch (answer.test) {
      case PagerAnswer::Test::LineKey: hit = c == pager.lineKey; break;
      case PagerAnswer::Test::PageKey: hit = c == pager.pageKey; break;
      case PagerAnswer::Test::AbortKey: hit = isAbortKey(key); break;
      case PagerAnswer::Test::Character: hit = c == answer.value; break;
    }
    if (hit) return &answer;
  }
  return nullptr;
}

// The console through the BIOS: write at the cursor, advance the column in
// the cursor record; the last column of a row goes through teletype, which
// wraps.
void putBiosChar(Program& p, uint8_t c) {
  Pager& pager = p.pager;
  if (c < 0x20) {
    p.bios.teletype(c, pager.videoPage, pager.currentColour);
    return;
  }
  p.bios.writeCharAndAttribute(c, pager.videoPage, pager.currentColour, 1);
  uint8_t column = uint8_t(pager.cursorRecord[0] + 1);
  uint8_t width = uint8_t(pager.screenColumns & 0xFF);
  if (column != width) {
    pager.cursorRecord[0] = column;
  } else {
    p.bios.teletype(c, pager.videoPage, pager.currentColour);
  }
}

void putBiosCharacters(Program& p, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) putBiosChar(p, static_cast<uint8_t>(text[i]));
}

const OutputSink biosOutput = {putBiosChar, putBiosCharacters, false, true};

// The Ctrl slow-down: each line ends on a change of timer-tick bit 0 from 0 to 1.
void slowDownWhileCtrl(Program& p) {
  if (!p.pager.pagingActive || (p.bios.shiftFlags() & ctrlHeld) == 0) return;
  while (p.bios.timerTickLow() & 1) {
  }
  while ((p.bios.timerTickLow() & 1) == 0) {
  }
}

}  // namespace

const OutputSink& consoleOutput(const Program& p) {
  const Pager& pager = p.pager;
  return pager.colourOutput && pager.cursorRecord != nullptr ? biosOutput : dosOutput;
}

void useConsoleOutput(Program& p) { p.sink = &consoleOutput(p); }

bool isAbortKey(uint16_t keystroke) { return matchesAbortKey(keystroke, false); }
bool isInterruptKey(uint16_t keystroke) { return matchesAbortKey(keystroke, true); }

void putChar(Program& p, uint8_t c) { p.sink->putChar(p, c); }

void beginLine(Program& p) {
  Pager& pager = p.pager;
  pager.collectingLine = p.sink->collectsLines;
  pager.lineLength = 0;
}

void putCharacters(Program& p, const char* text, size_t length) {
  if (length != 0) p.sink->putCharacters(p, text, length);
}

void putSpaces(Program& p, unsigned n) {
  static const char spaces[] = "                ";
  for (; n > sizeof(spaces) - 1; n -= sizeof(spaces) - 1) putCharacters(p, spaces, sizeof(spaces) - 1);
  putCharacters(p, spaces, n);
}

void putString(Program& p, const char* s) {
  bool noLineEnd = false;
  // Runs of characters between the 01h and FFh bytes, each in one write.
  for (;;) {
    size_t run = std::strcspn(s, "\x01\xFF");
    putCharacters(p, s, run);
    s += run;
    if (*s == '\0') break;
    if (*s == '\x01') noLineEnd = true;
    ++s;
  }
  if (!noLineEnd) {
    endLine(p);
  } else if (p.pager.collectingLine) {
    // A line left open goes out as it stands: nothing collected waits for
    // an endLine that may never come.
    flushCollectedLine(p);
    p.pager.collectingLine = false;
  }
}

void putMessage(Program& p, std::string_view text) {
  size_t dollar = text.find('$');
  putCharacters(p, text.data(), dollar != std::string_view::npos ? dollar : text.size());
}

unsigned promptColumns(const Program& p) {
  unsigned width = p.pager.screenColumns;
  return width >= 80 ? 79 : width > 0 ? width - 1 : 0;
}

void putPrompt(Program& p, std::string_view text) {
  text = text.substr(0, text.find('$'));
  size_t visible = 0, cut = 0;
  // Control characters (the leading CR) take no column.
  for (unsigned room = promptColumns(p); cut < text.size(); ++cut) {
    if (static_cast<uint8_t>(text[cut]) < 0x20) continue;
    if (visible == room) break;
    ++visible;
  }
  putCharacters(p, text.data(), cut);
}

void refreshPageLength(Program& p) {
  uint8_t rows = p.bios.currentRows();
  if (p.pager.pagingActive && rows >= 2) p.pager.pageLength = uint8_t(rows - 2);
}

void endLine(Program& p) {
  putChar(p, '\r');
  putChar(p, '\n');
  if (p.pager.collectingLine) {
    flushCollectedLine(p);
    p.pager.collectingLine = false;
  }
  slowDownWhileCtrl(p);
  Pager& pager = p.pager;
  if (pager.linesLeft == 0) return;
  if (--pager.linesLeft != 0) return;
  pager.linesLeft = pager.pageLength;
  pagerPrompt(p);
}

void pagerPrompt(Program& p) {
  Pager& pager = p.pager;
  putPrompt(p, pager.promptText);
  while (p.bios.keystrokeWaiting()) p.bios.readKeystroke();
  const PagerAnswer* answer = nullptr;
  while (answer == nullptr) answer = findAnswer(pager, p.bios.readKeystroke());
  // The next page is counted by the window as it is now.
  uint8_t pageBefore = pager.pageLength;
  refreshPageLength(p);
  switch (answer->action) {
    case PagerAction::ScrollLine: pager.linesLeft = 1; break;
    case PagerAction::ScrollPage:
      if (pager.pageLength != pageBefore) pager.linesLeft = pager.pageLength;
      break;
    case PagerAction::Abort: abortRun(p);
    case PagerAction::Continuous: pager.linesLeft = 0; break;
    case PagerAction::HalfPage: pager.linesLeft = uint8_t(pager.pageLength / 2); break;
  }
  erasePromptLine(p);
}

void pauseOnKey(Program& p) {
  if (!p.pager.pagingActive || !p.sink->reachesConsole) return;
  if (!p.bios.keystrokeWaiting()) return;
  refreshPageLength(p);
  p.pager.linesLeft = p.pager.pageLength;
  pagerPrompt(p);
}

void erasePromptLine(Program& p) {
  putChar(p, '\r');
  putSpaces(p, promptColumns(p));
  putChar(p, '\r');
}

void abortRun(Program& p) {
  erasePromptLine(p);
  abortExit(p);
}

void abortExit(Program& p) {
  restoreSystemState(p);
  putMessage(p, "\r\n   *** Abort ***\r\n$");
  terminateProgram(p, ExitCode::Aborted);
}

void usePromptColour(Program& p) { p.pager.currentColour = p.pager.promptColour; }
void useNormalColour(Program& p) { p.pager.currentColour = p.pager.normalColour; }

void setupVideo(Program& p) {
  Pager& pager = p.pager;
  uint8_t normal = uint8_t(p.bios.readCharAndAttribute(pager.videoPage) >> 8);
  pager.normalColour = pager.currentColour = normal;
  uint8_t background = normal & 0xF0;
  static const uint8_t onBright[] = {0x00, 0x01, 0x02, 0x04};  // black, blue, green, red
  static const uint8_t onDark[] = {0x0B, 0x0E, 0x0C, 0x0F};    // lt cyan, yellow, lt red, white
  const uint8_t* candidates = (background & 0x80) ? onBright : onDark;
  uint8_t* targets[] = {&pager.directoryColour, &pager.hiddenColour, &pager.promptColour};
  size_t next = 0;
  for (uint8_t* target : targets) {
    uint8_t colour = uint8_t(candidates[next++] | background);
    if (colour == normal) colour = uint8_t(candidates[next++] | background);
    *target = colour;
  }
  pager.cursorRecord = p.bios.cursorRecord(pager.videoPage);
}

void applyColourSwitch(Program& p, const uint8_t digits[4]) {
  Pager& pager = p.pager;
  uint8_t background = uint8_t(pager.currentColour >> 4);
  uint8_t colours[4];
  for (int i = 0; i < 4; ++i) {
    uint8_t d = digits[i] & 0x0F;
    if (d == background) d = background < 8 ? 0x0B : 0x00;
    colours[i] = uint8_t((background << 4) | d);
  }
  pager.normalColour = colours[0];
  pager.directoryColour = colours[1];
  pager.hiddenColour = colours[2];
  pager.promptColour = colours[3];
  pager.currentColour = pager.normalColour;
}

void exchangePagerKeys(Program& p) {
  Pager& pager = p.pager;
  uint8_t key = pager.lineKey;
  pager.lineKey = pager.pageKey;
  pager.pageKey = key;
  char* space = std::strstr(pager.promptText, "Space");
  char* enter = std::strstr(pager.promptText, "Enter");
  if (space == nullptr || enter == nullptr) return;
  std::memcpy(space, "Enter", 5);
  std::memcpy(enter, "Space", 5);
}

uint8_t keyboardHook(uint8_t scanCode, uint8_t keyboardFlags, uint8_t& keyboardStatus) {
  if ((keyboardFlags & ctrlHeld) == 0) return scanCode;
  for (const HookMapping& mapping : keyboardHookTable) {
    if (mapping.received != scanCode) continue;
    if (mapping.clearsExtendedFlag) keyboardStatus = uint8_t(keyboardStatus & ~0x02);
    return mapping.passedOn;
  }
  return scanCode;
}
