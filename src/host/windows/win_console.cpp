/*
 * Serves video, keyboard and timer calls on a Win32 console. Keyboard calls switch the console's
 * modes on first use, then gather input records and counted control events into one queue, from
 * which keystrokes are handed out in order. Drawing calls flush the buffered output first, so that
 * text from both routes appears in the order it was issued, and teletype moves the cursor record
 * along with the real cursor. restoreConsole undoes modes and colours; a later keyboard or
 * geometry call sets the modes again.
 */
#include "host/windows/win_console.h"

#include <atomic>
#include <cstring>

#include "platform/pc_keyboard.h"

namespace {

// Console modes (SetConsoleMode).
constexpr uint32_t enableProcessedInput = 0x01, enableLineInput = 0x02, enableEchoInput = 0x04;
constexpr uint32_t enableWrapAtEolOutput = 0x02;

// Control key states of a key event.
constexpr uint32_t rightAlt = 0x01, leftAlt = 0x02, rightCtrl = 0x04, leftCtrl = 0x08, shiftPressed = 0x10;

// What the control handler saw: Ctrl-C and Ctrl-Break, counted. They are
// keys only while the program reads the console (the pager, a prompt);
// otherwise, as a redirected walk reads no keys, they end the run the way
// they end any console program.
std::atomic<unsigned> ctrlCSeen{0};
std::atomic<unsigned> ctrlBreakSeen{0};
std::atomic<bool> keysWanted{false};

// Windows calls this on a thread of its own, so it touches only atomics and leaves the queue to
// takeInput. Returning false passes the event on, by default to the handler that ends the process.
bool onControl(uint32_t event) {
  if (!keysWanted.load()) return false;
  (event == 0 ? ctrlCSeen : ctrlBreakSeen).fetch_add(1);
  return true;
}

constexpr uint16_t ctrlBreakKeystroke = 0x0000;

}  // namespace

WinBios::WinBios(Win32Api& api, WinOutput& output, DosServices& vectors)
    : api_(api), output_(output), vectors_(vectors) {
  console_ = api_.handleKind(1) == win::HandleKind::Console;
  uint32_t mode = 0;
  keyboard_ = api_.getConsoleMode(4, mode);
  startTicks_ = api_.ticks();
  WinConsoleInfo info;
  if (api_.consoleInfo(info)) normalAttribute_ = shownAttribute_ = info.attributes & 0xFF;
  for (int c = 0; c < 256; ++c) {
    char byte = char(c);
    std::wstring text = api_.oemToWide(std::string_view(&byte, 1));
    glyphs_[c] = text.size() == 1 ? text[0] : L'?';
  }
  // Control codes must not reach the console as glyphs, where it could act on them. teletype
  // handles CR, LF, BEL and BS before it looks in this table.
  for (int c = 0; c < 0x20; ++c) glyphs_[c] = L'?';
  glyphs_[0x7F] = L'?';
  api_.setCtrlHandler(onControl);
}

WinBios::~WinBios() {
  // This clears keysWanted first, so a Ctrl-C arriving before the handler is removed already ends
  // the program as usual.
  restoreConsole();
  api_.setCtrlHandler(nullptr);
}

void WinBios::restoreConsole() {
  output_.flush();
  if (shownAttribute_ != normalAttribute_) api_.setTextAttribute(normalAttribute_);
  shownAttribute_ = normalAttribute_;
  if (inputSaved_) api_.setConsoleMode(4, inputMode_);
  if (outputSaved_) api_.setConsoleMode(3, outputMode_);
  entered_ = false;
  keysWanted = false;
}

void WinBios::enterConsole() {
  if (entered_) return;
  entered_ = true;
  keysWanted = true;
  // The saved flag survives restoreConsole, so the modes are read once and a second entry starts
  // from the original ones. A failed read is tried again at the next entry.
  if (keyboard_ && (inputSaved_ || (inputSaved_ = api_.getConsoleMode(4, inputMode_)))) {
    // With processed input off, Ctrl-C arrives as an ordinary key record; Ctrl-Break still goes to
    // the control handler.
    api_.setConsoleMode(4, inputMode_ & ~(enableProcessedInput | enableLineInput | enableEchoInput));
  }
  if (console_ && (outputSaved_ || (outputSaved_ = api_.getConsoleMode(3, outputMode_)))) {
    api_.setConsoleMode(3, outputMode_ & ~enableWrapAtEolOutput);
  }
}

// --- Video ---

void WinBios::getVideoMode(uint8_t& mode, uint8_t& activePage) {
  mode = 3;
  activePage = 0;
}

bool WinBios::getFunctionalityState(uint8_t buffer[64]) {
  WinConsoleInfo info;
  if (!console_ || !api_.consoleInfo(info)) return false;
  int columns = info.windowRight - info.windowLeft + 1;
  if (columns < 20) columns = 20;
  if (columns > 255) columns = 255;
  columns_ = uint8_t(columns);
  rows_ = currentRows();
  std::memset(buffer, 0, 64);
  buffer[0x05] = columns_;
  buffer[0x22] = rows_;
  buffer[0x27] = 16;
  // The record takes over the real cursor column, because teletype's wrap test counts from it.
  cursorRecord(0)[0] = uint8_t(info.cursorColumn < columns_ ? info.cursorColumn : 0);
  enterConsole();
  return true;
}

uint8_t WinBios::currentRows() {
  WinConsoleInfo info;
  if (!console_ || !api_.consoleInfo(info)) return 0;
  int rows = info.windowBottom - info.windowTop + 1;
  if (rows < 3) rows = 3;
  if (rows > 255) rows = 255;
  return uint8_t(rows);
}

int16_t WinBios::cursorRow() {
  WinConsoleInfo info;
  return api_.consoleInfo(info) ? info.cursorRow : 0;
}

uint16_t WinBios::readCharAndAttribute(uint8_t) {
  output_.flush();
  wchar_t c = L' ';
  uint16_t attribute = normalAttribute_;
  api_.readCell(int16_t(cursorRecord(0)[0]), cursorRow(), c, attribute);
  // Attribute in the high byte, character in the low one: 'A' in colour 0x07 gives 0x0741.
  // Characters beyond ASCII read back as a space.
  return uint16_t((attribute & 0xFF) << 8 | (c < 0x80 ? uint8_t(c) : uint8_t(' ')));
}

void WinBios::setAttribute(uint16_t attribute) {
  if (attribute == shownAttribute_) return;
  api_.setTextAttribute(attribute);
  shownAttribute_ = attribute;
}

void WinBios::writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) {
  output_.flush();
  api_.fillOutput(glyphs_[c], attribute, count, int16_t(cursorRecord(page)[0]), cursorRow());
}

void WinBios::teletype(uint8_t c, uint8_t page, uint8_t attribute) {
  uint8_t* cursor = cursorRecord(page);
  output_.flush();
  switch (c) {
    case 0x0D:
      api_.writeConsole(L"\r");
      cursor[0] = 0;
      return;
    case 0x0A:
      api_.writeConsole(L"\n");
      if (cursor[1] + 1 < rows_) ++cursor[1];
      return;
    case 0x07: api_.writeConsole(L"\a"); return;
    case 0x08:
      if (cursor[0] > 0) {
        --cursor[0];
        api_.writeConsole(L"\b");
      }
      return;
    default: break;
  }
  setAttribute(attribute);
  api_.writeConsole(std::wstring_view(&glyphs_[c], 1));
  // With 80 columns, a character written in column 79 gets its line break here. The normal colour
  // is set first, since a line scrolled in is filled with the current attribute.
  if (cursor[0] + 1 >= columns_) {
    setAttribute(normalAttribute_);
    api_.writeConsole(L"\r\n");
    cursor[0] = 0;
    if (cursor[1] + 1 < rows_) ++cursor[1];
  } else {
    ++cursor[0];
  }
}

// --- Keyboard ---

bool WinBios::keystrokeOfEvent(const WinKeyEvent& key, KeyboardIntercept intercept, const wchar_t oemTable[256],
                               uint16_t& keystroke, uint8_t& shift) {
  shift = uint8_t(((key.controlKeyState & shiftPressed) ? shiftLeftShift : 0) |
                  ((key.controlKeyState & (leftCtrl | rightCtrl)) ? shiftCtrl : 0) |
                  ((key.controlKeyState & (leftAlt | rightAlt)) ? shiftAlt : 0));
  if (!key.keyDown) return false;
  uint8_t scan = uint8_t(key.virtualScanCode);
  if (intercept != nullptr && (shift & shiftCtrl)) {
    uint8_t status = 0;
    scan = intercept(scan, shift, status);
  }
  // The character the console typed, in the code page: a layout other than
  // the US one types other characters on the same keys.
  int typed = -1;
  wchar_t c = key.character;
  if (c >= 0x20 && c < 0x7F) typed = c;
  for (int b = 0x80; typed < 0 && c >= 0x80 && b < 256; ++b) {
    if (oemTable[b] == c) typed = b;
  }
  if (translateScanCode(scan, shift, keystroke)) {
    // The scan code stays and only the character is replaced: the US Y key typing 'z' turns 0x1579
    // into 0x157A. Keys without a character, and Ctrl or Alt combinations, keep the translated
    // value.
    if (typed >= 0 && (keystroke & 0xFF) != 0 && (shift & (shiftCtrl | shiftAlt)) == 0) {
      keystroke = uint16_t((keystroke & 0xFF00) | typed);
    }
    return true;
  }
  // A character no US key types: its byte, scan code 0.
  if (typed < 0) return false;
  keystroke = uint16_t(typed);
  return true;
}

void WinBios::takeInput(bool wait) {
  while (true) {
    // exchange takes the count and clears it in one step, so an event arriving meanwhile is kept
    // for the next round.
    for (unsigned n = ctrlCSeen.exchange(0); n > 0; --n) {
      uint16_t keystroke = 0;
      uint8_t status = 0;
      KeyboardIntercept intercept = vectors_.getKeyboardIntercept();
      uint8_t scan = intercept != nullptr ? intercept(0x2E, shiftCtrl, status) : uint8_t(0x2E);
      if (translateScanCode(scan, shiftCtrl, keystroke)) keys_.push_back(keystroke);
    }
    for (unsigned n = ctrlBreakSeen.exchange(0); n > 0; --n) keys_.push_back(ctrlBreakKeystroke);
    if (!keys_.empty() || !keyboard_) return;
    bool waiting = api_.pendingInput() > 0;
    if (!waiting && !wait) return;
    bool isKey = false;
    WinKeyEvent key;
    // A short wait at a time, so that the control handler's keys are seen.
    if (!api_.readInput(wait ? 50 : 0, isKey, key)) continue;
    if (!isKey) continue;
    uint16_t keystroke = 0;
    bool typed = keystrokeOfEvent(key, vectors_.getKeyboardIntercept(), glyphs_, keystroke, shift_);
    for (uint16_t r = 0; typed && r < (key.repeatCount == 0 ? 1 : key.repeatCount); ++r) keys_.push_back(keystroke);
    if (!wait && api_.pendingInput() == 0) return;
  }
}

bool WinBios::keystrokeWaiting() {
  enterConsole();
  takeInput(false);
  if (keys_.empty()) output_.flush();
  return !keys_.empty();
}

uint16_t WinBios::readKeystroke() {
  enterConsole();
  output_.flush();
  if (!keyboard_) {
    takeInput(false);
    if (keys_.empty()) return ctrlBreakKeystroke;  // no keyboard: an abort answer
  }
  // front() is valid after this: with a keyboard the call waits for a key, and without one the
  // queue was just found filled.
  takeInput(true);
  uint16_t keystroke = keys_.front();
  keys_.pop_front();
  return keystroke;
}

// The count wraps at 256: after 60,000 ms there were 1,092 ticks, and 68 is returned.
uint8_t WinBios::timerTickLow() {
  // 1,193,182 Hz / 65,536: a tick every 54.925 ms.
  return uint8_t(uint64_t(double(api_.ticks() - startTicks_) / 54.925439));
}
