// The report of every item the walk finds: the handler column of the
// display-mode table, and the accounting that follows every handler
// (counters, go-to, delete, the /F limit).
#pragma once
#include <cstdint>

#include "search/walk.h"

struct Program;

// A display-mode handler: writes the current item.
using DisplayHandler = void (*)(Program& p);

// The EntryDetail bits the report reads: the listing's columns (or the
// codes of the macro string), the colour of the name, the summary's hidden
// counts and size total, the total of deleted sizes.
uint8_t reportDetails(const Program& p);
// The item in the name colour through the handler of displayMode, then
// accountItem.
WalkStep reportItem(Program& p);
// Counters, go-to, delete, the /F limit; Stop after a go-to and at the limit.
WalkStep accountItem(Program& p);
