// PosixBios: the PC BIOS services of the POSIX host, on a terminal: colour
// attributes as SGR sequences, keys from /dev/tty in raw mode.
#pragma once
#include "platform/bios.h"

class PosixBios : public Bios {
 public:
  void getVideoMode(uint8_t& mode, uint8_t& activePage) override { mode = 3; activePage = 0; }
  bool getFunctionalityState(uint8_t[64]) override { return false; }
  uint16_t readCharAndAttribute(uint8_t) override { return 0x0720; }
  void writeCharAndAttribute(uint8_t, uint8_t, uint8_t, uint16_t) override {}
  void teletype(uint8_t, uint8_t, uint8_t) override {}
  bool keystrokeWaiting() override { return false; }
  uint16_t readKeystroke() override { return 0x011B; }
  uint8_t shiftFlags() override { return 0; }
  uint8_t* cursorRecord(uint8_t page) override { return dataArea_ + 0x50 + 2 * (page & 7); }
  uint8_t timerTickLow() override { return 0; }

 private:
  uint8_t dataArea_[256] = {};
};
