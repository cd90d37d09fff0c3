// The entry filters: attributes, hidden-or-system, date, weekday, time and
// size, applied in that order to every entry whose name matched.
#pragma once
#include <cstdint>

struct Program;

// True when the current FindEntry passes every filter. Sets entryWeekday
// for every entry that passes the attribute and /H tests.
bool passesFilters(Program& p);
// 0 Sunday .. 6 Saturday for a packed DOS date (1980-2107); 7 when the date
// is no calendar date (month 0 or above 12, day 0 or beyond the month).
uint8_t dayOfWeek(uint16_t date);
