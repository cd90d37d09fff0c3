// Field formatting: numbers, sizes, dates, times, attributes and long names,
// each written straight to the output.
#pragma once
#include <cstddef>
#include <cstdint>

struct Program;

struct FieldState {
  uint8_t numberWidth = 0;  // minimum width of the next number; 0: none
  char numberPad = ' ';
  char* lfnScratch = nullptr;  // long path of the current item (DOS memory)
  size_t lfnScratchSize = 0;
  bool longNameFetched = false;
  uint16_t longNameColumn = 0;
};

// Writes a number (with thousands separators when asked) padded to
// numberWidth; resets the width; true when the value was exactly 1.
bool putNumber(Program& p, uint32_t value, bool separators);
