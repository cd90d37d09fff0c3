// WinBios: the PC BIOS services of the Windows host, on the Win32 console.
//
//   video     geometry from the console window; attributes are PC
//             attributes (SetConsoleTextAttribute); the host wraps at the
//             last column itself, with the console's own wrap off
//   keyboard  ReadConsoleInputW with processed, line and echo input off;
//             the scan code of a key event is the PC make code, passed
//             through the installed keyboard intercept; while the program
//             reads the console, a console control handler turns Ctrl-C
//             into its key and Ctrl-Break into the empty keystroke, so
//             neither ends the run unseen
//   ticks     the PC timer's 18.2 ticks a second from GetTickCount64
//
// The console's modes and colours are put back by restoreConsole and on
// destruction.
#pragma once
#include <cstdint>
#include <deque>

#include "host/windows/win32_api.h"
#include "host/windows/win_output.h"
#include "platform/bios.h"
#include "platform/dos_services.h"

class WinBios : public Bios {
 public:
  WinBios(Win32Api& api, WinOutput& output, DosServices& vectors);
  ~WinBios() override;
  WinBios(const WinBios&) = delete;
  WinBios& operator=(const WinBios&) = delete;

  // Flushes the output and puts the console's colours and modes back.
  void restoreConsole();

  void getVideoMode(uint8_t& mode, uint8_t& activePage) override;
  bool getFunctionalityState(uint8_t buffer[64]) override;
  uint16_t readCharAndAttribute(uint8_t page) override;
  void writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) override;
  void teletype(uint8_t c, uint8_t page, uint8_t attribute) override;
  bool keystrokeWaiting() override;
  uint16_t readKeystroke() override;
  uint8_t shiftFlags() override { return shift_; }
  uint8_t* cursorRecord(uint8_t page) override { return dataArea_ + 0x50 + 2 * (page & 7); }
  uint8_t timerTickLow() override;
  uint8_t currentRows() override;

  // The keystroke of a console key event, through the intercept; false for
  // an event that types none (a key release, a shift key).
  static bool keystrokeOfEvent(const WinKeyEvent& key, KeyboardIntercept intercept, const wchar_t oemTable[256],
                               uint16_t& keystroke, uint8_t& shift);

 private:
  // Takes every input record waiting (without blocking when `wait` is
  // false) into the queue of keystrokes, and a Ctrl-C or Ctrl-Break the
  // handler saw.
  void takeInput(bool wait);
  void enterConsole();
  void setAttribute(uint16_t attribute);
  int16_t cursorRow();

  Win32Api& api_;
  WinOutput& output_;
  DosServices& vectors_;
  bool console_ = false;   // standard output is the console
  bool keyboard_ = false;  // the console's input can be read
  bool entered_ = false;
  uint32_t inputMode_ = 0, outputMode_ = 0;
  bool inputSaved_ = false, outputSaved_ = false;
  uint16_t normalAttribute_ = 0x07;
  uint16_t shownAttribute_ = 0x07;
  uint8_t columns_ = 80;
  uint8_t rows_ = 25;
  uint8_t shift_ = 0;
  uint64_t startTicks_ = 0;
  std::deque<uint16_t> keys_;
  wchar_t glyphs_[256] = {};  // the OEM code page's characters
  uint8_t dataArea_[256] = {};
};
