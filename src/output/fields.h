// Field formatting: numbers, sizes, dates, times, attributes and long names,
// each written straight to the output through putChar and putMessage, with a
// fixed width where the listings align columns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/attribute_letters.h"

struct Program;

// Month names, four bytes apart.
inline constexpr char monthNames[] = "Jan$Feb$Mar$Apr$May$Jun$Jul$Aug$Sep$Oct$Nov$Dec$";
// Writes a number (with thousands separators when asked) padded to
// numberWidth with numberPad; resets both.
void putNumber(Program& p, uint64_t value, bool separators);
// A value 0-99 as two digits; a leading zero as a space when asked.
void putTwoDigits(Program& p, unsigned value, bool leadingSpace);
// The decimal separator and two digits of a fraction in 256ths, rounded.
void putHundredths(Program& p, uint8_t fraction);

// &# (spaces) and &@ (zeros): itemsFound + 1; `next` is the character after
// the code: 1-9 the width, 0 width 10. True when `next` was used up.
bool putItemNumber(Program& p, bool zeros, char next);
// &5: the size with separators in 13 columns; 13 spaces for a directory.
void putSizeBytes(Program& p);
// &3: the size without separators in 10 columns; 10 spaces for a directory.
void putPlainSize(Program& p);
// &6: the size in K or M in 9 columns; 9 spaces for a directory.
void putSizeKM(Program& p);
// The K or M form of a size or total, 9 columns (more for a total of
// 10,000 M and above).
void putKMForm(Program& p, uint64_t size);
// A total: with separators, " bytes  " (" byte   " for 1), its K or M form,
// then the line end.
void putSizeTotal(Program& p, uint64_t total);
// &1: the date in the country's order, 11 columns.
void putDate(Program& p);
// &2: the time on the country's clock, 9 columns.
void putTime(Program& p);
// &A: "+A -S -H -R" style.
void putAttributes(Program& p);
// &B: "A...." style.
void putAttributeBits(Program& p);

// Fetches the long path of pathWork into lfnScratch once per entry; false
// when none can be had (a later call tries again).
bool longNameLookup(Program& p);
// &W: the long path quoted, else the 8.3 path.
void putLongPath(Program& p);
// &Y: the long directory with its backslash quoted, else the 8.3 one.
void putLongDirectory(Program& p);
// &Z: the long name quoted, else the 8.3 name.
void putLongName(Program& p);

// How the quoted writer shortens a text that does not fit the line.
enum class QuoteCut { KeepFront, KeepBack };
// Writes text in double quotes; under fitLongNames a text that would reach
// the last screen column from longNameColumn is cut to end before it.
// Columns count characters, so a UTF-8 host name is never cut inside one.
void putQuoted(Program& p, const char* text, size_t length, QuoteCut cut);
