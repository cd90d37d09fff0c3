// The range and number arguments of /D /U (dates and weekdays), /T (times),
// /S (sizes) and /F /G (counts). Each reader starts right after the switch
// letter, reads through peekChar/advanceChar, fills its SearchOptions fields
// and returns how the switch loop goes on.
#pragma once
#include <cstdint>

#include "core/switch_source.h"

struct Program;

// dateLow/dateHigh or weekdayMask; '?' shows the /D help. Ends: continue.
SwitchEnd readDateArgument(Program& p);
// timeLow/timeHigh; '?' shows the /T help. Ends: continue, skip-word after '!'.
SwitchEnd readTimeArgument(Program& p);
// sizeLow/sizeHigh and sizeRangeGiven. Ends: skip-word.
SwitchEnd readSizeArgument(Program& p);
// firstLimit: a number, '-' for none, nothing or 0 for 1. Ends: continue.
SwitchEnd readCountArgument(Program& p);
// One or more decimal digits into a 16-bit number; false when the first
// character is no digit or the value exceeds 65,535. Consumes the digits.
bool readNumber(Program& p, uint16_t& value);
// "Local date format:  " and the country's order of day, month and year.
void showLocalDateFormat(Program& p);
// The /D help screen followed by the local date format line, then exit 16;
// it is helpExit with the date format line as its trailer.
[[noreturn]] void dateHelpExit(Program& p, bool afterError);
// A packed DOS date from a full year, month and day; false when the year is
// outside 1980-2107, the month above 15 or the day above 31.
bool packDosDate(unsigned year, unsigned month, unsigned day, uint16_t& packed);
