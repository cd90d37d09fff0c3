// The display modes and the accounting of every reported item.
#pragma once
#include <cstdint>

struct Program;

// Mode flag bits.
inline constexpr uint8_t flagEmptyLineFirst = 0x01;  // one empty line before the walk
inline constexpr uint8_t flagSummary = 0x80;         // the summary is written

// A display-mode handler: writes the current item, then runs accountItem.
using DisplayHandler = void (*)(Program& p);

// The flag byte of the current display mode (Macro's from its string).
uint8_t modeFlags(const Program& p);
// Runs the handler of displayMode for the current item (which ends with
// accountItem). May end the search.
void reportItem(Program& p);
// Normal: the directory header once, then a listing line (numbered under
// /I) or a wide cell.
void listNormal(Program& p);
// Naked: the full 8.3 path on a line of its own.
void listNaked(Program& p);
// Long: the long directory once, then name, date, size and long name.
void listLong(Program& p);
// Counters, go-to, delete, the /F limit (may end the search).
void accountItem(Program& p);
// Ends an open directory group with its empty line (and a partly filled wide
// line before it).
void closeDirGroup(Program& p);
