// MemoryBios: an in-memory PC BIOS for tests: a screen of cells with
// attributes and a cursor, a keystroke script, shift state and a tick count.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/bios.h"

class MemoryBios : public Bios {
 public:
  bool reportsState = true;  // 1B00h supported
  uint8_t rows = 25;
  uint16_t columns = 80;
  uint8_t activePage = 0;
  uint8_t attributeAtCursor = 0x07;
  uint8_t ctrlFlags = 0;
  uint8_t ticks = 0;
  std::deque<uint16_t> keys;  // AH scan code, AL character

  void getVideoMode(uint8_t& mode, uint8_t& page) override;
  bool getFunctionalityState(uint8_t buffer[64]) override;
  uint16_t readCharAndAttribute(uint8_t page) override;
  void writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) override;
  void teletype(uint8_t c, uint8_t page, uint8_t attribute) override;
  bool keystrokeWaiting() override { return !keys.empty(); }
  uint16_t readKeystroke() override;
  uint8_t shiftFlags() override { return ctrlFlags; }
  uint8_t* cursorRecord(uint8_t page) override { return dataArea_ + 0x50 + 2 * (page & 7); }
  uint8_t timerTickLow() override { return ticks++; }

 private:
  uint8_t dataArea_[256] = {};
};
