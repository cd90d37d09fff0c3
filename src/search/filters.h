// The entry filters: attributes, hidden-or-system, date, weekday, time and
// size, applied to every entry whose name matched.
#pragma once
#include <cstdint>

struct Program;

// True when the current FindEntry passes every filter; sets entryWeekday.
bool passesFilters(Program& p);
// The colour of the current item's name field, from its attribute.
uint8_t itemColourFor(const Program& p, uint8_t attribute);
// 0 Sunday .. 6 Saturday for a packed DOS date; 7 for an invalid date.
uint8_t dayOfWeek(uint16_t date);
