// Bios: the PC BIOS services the console layer uses (video, keyboard, the
// BIOS data area). The POSIX host maps them onto a terminal; the in-memory
// machine keeps a screen of cells and a keystroke script.
#pragma once
#include <cstdint>

class Bios {
 public:
  virtual ~Bios() = default;

  // --- Video, INT 10h ---
  virtual void getVideoMode(uint8_t& mode, uint8_t& activePage) = 0;  // 0Fh
  // 1B00h: the 64-byte state reply (columns word at 05h, rows byte at 22h);
  // false when the call is not supported.
  virtual bool getFunctionalityState(uint8_t buffer[64]) = 0;
  // 08h: AH attribute, AL character at the cursor.
  virtual uint16_t readCharAndAttribute(uint8_t page) = 0;
  // 09h: writes at the cursor without moving it.
  virtual void writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) = 0;
  // 0Eh: teletype output; acts on CR, LF, BEL, BS, wraps and scrolls.
  virtual void teletype(uint8_t c, uint8_t page, uint8_t attribute) = 0;

  // --- Keyboard, INT 16h ---
  virtual bool keystrokeWaiting() = 0;   // 01h
  virtual uint16_t readKeystroke() = 0;  // 00h: AH scan code, AL character
  virtual uint8_t shiftFlags() = 0;      // 02h: bit 2 Ctrl

  // --- BIOS data area, segment 0040h ---
  // The cursor-position word of a page (0040:0050h + 2 * page): byte 0 the
  // column, byte 1 the row. The core reads and advances the column directly.
  virtual uint8_t* cursorRecord(uint8_t page) = 0;
  virtual uint8_t timerTickLow() = 0;  // low byte of 0040:006Ch
  // The screen's rows now (0040:0084h plus one): a window may have been
  // resized since start-up. 0 when the display does not say.
  virtual uint8_t currentRows() { return 0; }
};
