/*
 * Answers BIOS calls from public fields the caller sets beforehand; the output calls discard their
 * arguments, so reading the cell at the cursor gives a space in the chosen attribute.
 */
#include "platform/memory_bios.h"

void MemoryBios::getVideoMode(uint8_t& mode, uint8_t& page) {
  mode = 3;
  page = activePage;
}

bool MemoryBios::getFunctionalityState(uint8_t buffer[64]) {
  if (!reportsState) return false;
  // The width is stored low byte first: 300 columns would give 2Ch, then 01h.
  buffer[0x05] = uint8_t(columns & 0xFF);
  buffer[0x06] = uint8_t(columns >> 8);
  buffer[0x22] = rows;
  return true;
}

uint16_t MemoryBios::readCharAndAttribute(uint8_t) { return uint16_t((attributeAtCursor << 8) | ' '); }

void MemoryBios::writeCharAndAttribute(uint8_t, uint8_t, uint8_t, uint16_t) {}

void MemoryBios::teletype(uint8_t, uint8_t, uint8_t) {}

uint16_t MemoryBios::readKeystroke() {
  if (keys.empty()) return 0x011B;  // an exhausted script answers Esc
  uint16_t key = keys.front();
  keys.pop_front();
  return key;
}
