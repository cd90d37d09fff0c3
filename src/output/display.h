// The listings of the display modes (Normal, Naked, Long), their flag byte
// and the end of a directory group. The handler of each mode and the
// accounting of every item are actions/report's.
#pragma once
#include <cstdint>

struct Program;

// Mode flag bits.
inline constexpr uint8_t flagEmptyLineFirst = 0x01;  // one empty line before the walk
inline constexpr uint8_t flagSummary = 0x80;         // the summary is written

// The flag byte of the current display mode (Macro's from its string).
uint8_t modeFlags(const Program& p);
// The colour of an item's name field: normal, hidden-or-system, directory.
uint8_t itemColourFor(const Program& p, uint8_t attribute);
// Normal: the directory header once, then a listing line (numbered under
// /I) or a wide cell.
void listNormal(Program& p);
// Naked: the full 8.3 path on a line of its own.
void listNaked(Program& p);
// Long: the long directory once, then name, date, size and long name.
void listLong(Program& p);
// Ends an open directory group with its empty line (and a partly filled wide
// line before it).
void closeDirGroup(Program& p);
