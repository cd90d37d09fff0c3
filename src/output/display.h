// The display modes and the accounting of every reported item.
#pragma once
#include <cstdint>

struct Program;

// Mode flag bits.
inline constexpr uint8_t flagEmptyLineFirst = 0x01;  // one empty line before the walk
inline constexpr uint8_t flagSummary = 0x80;         // the summary is written

struct DisplayState {
  bool dirGroupOpen = false;  // the current directory's header is written
  uint32_t itemsFound = 0;
  uint32_t filesFound = 0;
  uint32_t dirsFound = 0;
  uint32_t hiddenFilesFound = 0;
  uint32_t hiddenDirsFound = 0;
  uint32_t bytesFound = 0;
};

// The flag byte of the current display mode (Macro's from its string).
uint8_t modeFlags(const Program& p);
// Runs the handler of displayMode for the current item, then accountItem.
void reportItem(Program& p);
// Counters, go-to, delete, the /F limit (may end the search).
void accountItem(Program& p);
// Ends an open directory group with its empty line.
void closeDirGroup(Program& p);
