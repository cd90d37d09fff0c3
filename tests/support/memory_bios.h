// MemoryBios: an in-memory PC BIOS for tests. A text screen of cells
// (character and attribute) with a cursor kept in the BIOS data area; a
// keyboard of raw make codes with shift state, run through the installed
// keyboard intercept and translated at keystroke time; a tick counter.
//
// Keys reach the program three ways:
//   keys            keystrokes already in the BIOS buffer (typed ahead);
//   pressAtCheck    a key pressed during the run, just before the n-th
//                   keystroke check (1-based) looks;
//   answers         keys pressed while the program waits for one: each
//                   blocking read with an empty buffer takes the next.
// A read with nothing left answers Esc, so a test never hangs.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios.h"

class MemoryMachine;

// A key as the keyboard sends it: make code, the shift flags held with it,
// and whether an E0h prefix came before it.
struct RawKey {
  uint8_t scanCode = 0;
  uint8_t shiftFlags = 0;
  bool extended = false;
};

// The key that types character c (with Shift or Ctrl where needed).
RawKey keyFor(char c);
// c with Ctrl held ('C' gives Ctrl-C).
RawKey ctrlKey(char c);
// A key by make code (F3 is 3Dh, Break is E0h 46h with Ctrl).
RawKey scanKey(uint8_t scanCode, uint8_t shiftFlags = 0, bool extended = false);

class MemoryBios : public Bios {
 public:
  MemoryBios();

  // Connects the BIOS to the machine: the keyboard intercept is the
  // machine's vector 15h, and DOS console output and BIOS output both land
  // on this screen and in the machine's console transcript.
  void attach(MemoryMachine& machine);

  // --- Set-up ---
  bool reportsState = true;  // 1B00h supported
  uint8_t rows = 25;
  uint16_t columns = 80;
  // What currentRows() answers (the window resized); 0: nothing reported.
  // Each answer taken moves on to the next of rowsAfterAnswers.
  uint8_t windowRows = 0;
  std::deque<uint8_t> rowsAfterAnswers;
  uint16_t colours = 16;  // offset 27h of the state reply; 0: monochrome
  uint8_t activePage = 0;
  uint8_t ctrlFlags = 0;  // shift flags reported by 02h
  uint8_t ticks = 0;      // advances by one at every read
  std::deque<uint16_t> keys;
  std::vector<std::pair<unsigned, RawKey>> pressAtCheck;
  std::deque<RawKey> answers;
  // Fills the screen with spaces in the attribute and homes the cursor. A
  // change of rows or columns clears the screen at its next use.
  void clearScreen(uint8_t attribute);
  void answer(const std::string& characters);  // one answer per character
  void answer(RawKey key) { answers.push_back(key); }
  // A key pressed now: intercept, translation, into the buffer.
  void press(RawKey key);

  // --- Observation ---
  unsigned checks = 0;           // keystroke checks (01h)
  unsigned reads = 0;            // keystroke reads (00h)
  unsigned unansweredReads = 0;  // reads that found no key and no answer
  unsigned tickReads = 0;
  unsigned bells = 0;
  unsigned characterWrites = 0;          // write character and attribute (09h)
  std::string shown;                     // every character that appeared, in order
  std::vector<uint8_t> shownAttributes;  // the attribute of each, 0 for controls
  uint8_t cursorColumn() const { return dataArea_[0x50 + 2 * activePage]; }
  uint8_t cursorRow() const { return dataArea_[0x51 + 2 * activePage]; }
  char charAt(unsigned row, unsigned column) const;
  uint8_t attributeAt(unsigned row, unsigned column) const;
  std::string rowText(unsigned row) const;  // without trailing spaces
  uint8_t keyboardStatus() const { return dataArea_[0x96]; }

  // --- Bios ---
  void getVideoMode(uint8_t& mode, uint8_t& page) override;
  bool getFunctionalityState(uint8_t buffer[64]) override;
  uint16_t readCharAndAttribute(uint8_t page) override;
  void writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) override;
  void teletype(uint8_t c, uint8_t page, uint8_t attribute) override;
  bool keystrokeWaiting() override;
  uint16_t readKeystroke() override;
  uint8_t shiftFlags() override { return ctrlFlags; }
  uint8_t currentRows() override { return windowRows; }
  uint8_t* cursorRecord(uint8_t page) override { return dataArea_ + 0x50 + 2 * (page & 7); }
  uint8_t timerTickLow() override;

  // DOS console output drawn on the screen (the console device's teletype).
  void drawFromDos(uint8_t c);

 private:
  void draw(uint8_t c);  // teletype semantics on the active page
  void show(uint8_t c, uint8_t attribute);
  void scrollUp();
  void fitScreen();  // a screen of rows x columns, after either changed
  uint16_t& cell(unsigned row, unsigned column);
  MemoryMachine* machine_ = nullptr;
  std::vector<uint16_t> cells_;  // AH attribute, AL character
  uint8_t dataArea_[256] = {};
};
