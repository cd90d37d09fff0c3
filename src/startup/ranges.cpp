/*
 * Turns the arguments of the date, time, size and count switches into bounds in p.settings. The
 * argument readers choose between an open start, a single bound, a range and a '!' form, and leave
 * the values to the readers of one date, time or size. Those stop at the first character they
 * cannot use, which the caller then tests for a range separator or '!'. A low bound above its high
 * bound is accepted here, because prepareSearch swaps the two later. Unreadable input leaves
 * through a help or error exit, so no half-read value is returned.
 */
#include "startup/ranges.h"

#include "core/char_classes.h"
#include "core/dos_date.h"
#include "core/program.h"
#include "output/console.h"
#include "output/help.h"

namespace {

// The weekday codes in pairs; the index of a pair is its weekdayMask bit.
const char weekdayCodes[] = "SUMOTUWETHFRSAXX";

// The character after the one peekChar shows ('\0' at the end).
char peekSecond(const Program& p) {
  // At the end there is no next character, and the + 1 below would step over the final NUL of the
  // default switches.
  if (peekChar(p) == '\0') return '\0';
  if (p.source.parsingDefaultSwitches) return p.source.defaults[p.source.defaultsPos + 1];
  size_t next = p.source.tailPos + 1;
  return next < p.source.tail.size() ? p.source.tail[next] : '\0';
}

char peekUpper(const Program& p) { return toUpper(peekChar(p)); }

void skipArgumentMark(Program& p) {
  if (isArgumentMark(peekChar(p))) advanceChar(p);
}

[[noreturn]] void dateUnreadable(Program& p) { dateHelpExit(p, true); }
[[noreturn]] void timeUnreadable(Program& p) { helpExit(p, timeHelpText, true); }
[[noreturn]] void underflow(Program& p) { errorExit(p, "Underflow in date!", ExitCode::BadSwitch); }

DosDate today(Program& p) {
  uint16_t year = 0;
  uint8_t month = 0, day = 0;
  p.dos.getCurrentDate(year, month, day);
  return DosDate{year, month, day};
}

// Today, possibly moved back: "T", "!" or "*", then optionally "-n" and a
// unit letter D, W, M or Y (days when there is none).
uint16_t readToday(Program& p) {
  advanceChar(p);
  DosDate d = today(p);
  if (peekChar(p) == '-') {
    advanceChar(p);
    uint16_t n = 0;
    if (!readNumber(p, n)) dateUnreadable(p);
    char unit = peekUpper(p);
    bool moved = true;
    switch (unit) {
      case 'W':
        advanceChar(p);
        // The product must fit the 16-bit range that the plain day count has: 9362 weeks are 65534
        // days, 9363 are already too many.
        if (unsigned(n) * 7 > 0xFFFF) underflow(p);
        moved = moveBackDays(d, unsigned(n) * 7);
        break;
      case 'M':
        advanceChar(p);
        moved = moveBackMonths(d, n);
        break;
      case 'Y':
        advanceChar(p);
        moved = moveBackYears(d, n);
        break;
      case 'D': advanceChar(p); [[fallthrough]];
      // Any other character is not consumed; it stays for the caller, which may find a range
      // separator or '!' there.
      default: moved = moveBackDays(d, n); break;
    }
    if (!moved) underflow(p);
  }
  uint16_t packed = 0;
  // A date moved back before dosFirstYear cannot be packed and ends here, even when the move
  // itself succeeded.
  if (!packDosDate(d.year, d.month, d.day, packed)) dateUnreadable(p);
  return packed;
}

// One date: today's forms, or two or three numbers joined by date
// separators in the order of the country's date format.
uint16_t readOneDate(Program& p) {
  char c = peekUpper(p);
  if (c == 'T' || c == '!' || c == '*') return readToday(p);
  uint16_t n[3] = {};
  if (!readNumber(p, n[0])) dateUnreadable(p);
  if (!isDateSeparator(peekChar(p))) dateUnreadable(p);
  advanceChar(p);
  if (!readNumber(p, n[1])) dateUnreadable(p);
  int count = 2;
  if (isDateSeparator(peekChar(p))) {
    advanceChar(p);
    if (!readNumber(p, n[2])) dateUnreadable(p);
    count = 3;
  }
  uint8_t format = p.opt.country.dateFormat;
  unsigned year, month, day;
  if (count == 3) {
    if (format == 0) {
      month = n[0], day = n[1], year = n[2];
    } else if (format == 1) {
      day = n[0], month = n[1], year = n[2];
    } else {
      year = n[0], month = n[1], day = n[2];
    }
    // Two-digit years run from 1980 to 2079: 80 becomes 1980 and 79 becomes 2079. Values from 100
    // up are taken as they are, and packDosDate refuses those outside its years.
    if (year <= 79) {
      year += 2000;
    } else if (year <= 99) {
      year += 1900;
    }
  } else {
    // Without a year the current one is used. Only format 1 puts the day first, so 3 and 4 mean 3
    // April there and March 4 in the other formats, the year-first one included.
    year = today(p).year;
    if (format == 1) {
      day = n[0], month = n[1];
    } else {
      month = n[0], day = n[1];
    }
  }
  uint16_t packed = 0;
  if (!packDosDate(year, month, day, packed)) dateUnreadable(p);
  return packed;
}

// A weekday code: two letters found in the weekday table, and any letters
// right after them. Returns the table index.
unsigned readWeekdayCode(Program& p) {
  char first = peekUpper(p);
  char second = toUpper(peekSecond(p));
  if (!isLetter(first) || !isLetter(second)) dateUnreadable(p);
  // Only the first two letters decide; the rest of the word is passed over, so MONDAY reads as MO.
  advanceChar(p);
  advanceChar(p);
  while (isLetter(peekUpper(p))) advanceChar(p);
  for (unsigned index = 0; index < 8; ++index) {
    if (weekdayCodes[2 * index] == first && weekdayCodes[2 * index + 1] == second) return index;
  }
  dateUnreadable(p);
}

// Weekday items separated by range separators: a code, or two codes joined
// by '-' for every day between them.
void readWeekdays(Program& p) {
  for (;;) {
    unsigned low = readWeekdayCode(p);
    unsigned high = low;
    if (peekChar(p) == '-') {
      advanceChar(p);
      high = readWeekdayCode(p);
      if (peekChar(p) == '-') dateUnreadable(p);
      // A reversed pair is swapped and does not wrap round the week: FR-MO becomes 1 to 5, the
      // same days as MO-FR.
      if (low > high) {
        unsigned t = low;
        low = high;
        high = t;
      }
    }
    // The bits are added to the mask, so several items, or several switches, combine.
    for (unsigned index = low; index <= high; ++index) p.settings.weekdayMask |= uint8_t(1u << index);
    if (!isRangeSeparator(peekChar(p))) return;
    advanceChar(p);
  }
}

// One time: hours, minutes and optional seconds joined by time separators,
// then an optional A or P (with an optional M) for hours 1 to 12.
uint16_t readOneTime(Program& p, unsigned defaultSeconds, bool& secondsGiven) {
  // The caller supplies the seconds for a time without any: 0 for a start and 59 for an end, so
  // that an end of 10:30 takes in the whole minute.
  uint16_t hours = 0, minutes = 0, seconds = uint16_t(defaultSeconds);
  secondsGiven = false;
  if (!readNumber(p, hours)) timeUnreadable(p);
  if (!isTimeSeparator(peekChar(p))) timeUnreadable(p);
  advanceChar(p);
  if (!readNumber(p, minutes)) timeUnreadable(p);
  if (isTimeSeparator(peekChar(p))) {
    advanceChar(p);
    if (!readNumber(p, seconds)) timeUnreadable(p);
    secondsGiven = true;
  }
  if (hours >= 1 && hours <= 12) {
    char c = peekUpper(p);
    if (c == 'A' || c == 'P') {
      advanceChar(p);
      if (peekUpper(p) == 'M') advanceChar(p);
      // 12A is hour 0 and 12P stays 12, while 1P becomes 13. Hours outside 1 to 12 never get here,
      // so a letter after them is left unread.
      if (c == 'A' && hours == 12) hours = 0;
      if (c == 'P' && hours < 12) hours = uint16_t(hours + 12);
    }
  }
  if (hours == 24) hours = 0;
  // These limits are the widths of the packed fields, not those of a clock; a larger value would
  // spill into the neighbouring field.
  if (seconds > 63 || minutes > 63 || hours > 31) timeUnreadable(p);
  return packTime(hours, minutes, seconds);
}

void readEndTime(Program& p) {
  advanceChar(p);
  if (!isDigit(peekChar(p))) timeUnreadable(p);
  bool secondsGiven = false;
  p.settings.timeHigh = readOneTime(p, 59, secondsGiven);
}

// A size in bytes: a 32-bit decimal number and an optional K or M.
uint32_t readOneSize(Program& p) {
  // 64 bits leave room for one more digit or the unit factor before the check against 32 bits:
  // 4095M passes, 4096M is an overflow.
  uint64_t value = 0;
  while (isDigit(peekChar(p))) {
    value = value * 10 + unsigned(peekChar(p) - '0');
    if (value > 0xFFFFFFFFu) errorExit(p, "Numeric overflow!", ExitCode::BadSwitch);
    advanceChar(p);
  }
  char unit = peekUpper(p);
  if (unit == 'K' || unit == 'M') {
    advanceChar(p);
    value *= unit == 'K' ? 1024u : 1048576u;
    if (value > 0xFFFFFFFFu) errorExit(p, "Numeric overflow!", ExitCode::BadSwitch);
  }
  return uint32_t(value);
}

[[noreturn]] void sizeRangeError(Program& p) { errorExit(p, "File size range!", ExitCode::BadSwitch); }

void readEndSize(Program& p) {
  advanceChar(p);
  // A range separator must be followed by a number; an open end is written by leaving the
  // separator out.
  if (!isDigit(peekChar(p))) sizeRangeError(p);
  p.settings.sizeHigh = readOneSize(p);
}

}  // namespace

// Month and day are checked only against their 4-bit and 5-bit fields, so 0 passes, as does a day
// the month does not have.
bool packDosDate(unsigned year, unsigned month, unsigned day, uint16_t& packed) {
  if (year < dosFirstYear || year > dosLastYear || month > 15 || day > 31) return false;
  packed = packDate(year, month, day);
  return true;
}

// False means either no digit or a number above 65535; value is unchanged in both cases. On
// overflow the digit that went too far is still unread.
bool readNumber(Program& p, uint16_t& value) {
  if (!isDigit(peekChar(p))) return false;
  uint32_t n = 0;
  while (isDigit(peekChar(p))) {
    n = n * 10 + unsigned(peekChar(p) - '0');
    if (n > 0xFFFF) return false;
    advanceChar(p);
  }
  value = uint16_t(n);
  return true;
}

SwitchEnd readDateArgument(Program& p) {
  SearchOptions& opt = p.settings;
  if (peekChar(p) == '?') dateHelpExit(p, false);
  skipArgumentMark(p);
  char c = peekUpper(p);
  // Two letters in a row mean a weekday, so this test must come before the date forms: TU is
  // Tuesday, while T or T-3 counts from today.
  if (isLetter(c) && isLetter(toUpper(peekSecond(p)))) {
    readWeekdays(p);
    return SwitchEnd::Continue;
  }
  if (isRangeSeparator(c)) {
    advanceChar(p);
    opt.dateHigh = readOneDate(p);
    return SwitchEnd::Continue;
  }
  // An empty argument restores the full range, which planWalk treats as no date filter.
  if (isSeparatorOrEnd(c)) {
    opt.dateLow = 0;
    opt.dateHigh = 0xFFFF;
    return SwitchEnd::Continue;
  }
  // With neither a range separator nor '!' after it, the first date sets only the low bound and
  // dateHigh keeps its earlier value.
  opt.dateLow = readOneDate(p);
  c = peekChar(p);
  if (isRangeSeparator(c)) {
    advanceChar(p);
    opt.dateHigh = readOneDate(p);
  } else if (c == '!') {
    advanceChar(p);
    opt.dateHigh = opt.dateLow;
  }
  return SwitchEnd::Continue;
}

SwitchEnd readTimeArgument(Program& p) {
  SearchOptions& opt = p.settings;
  if (peekChar(p) == '?') helpExit(p, timeHelpText, false);
  skipArgumentMark(p);
  char c = peekChar(p);
  if (isRangeSeparator(c)) {
    readEndTime(p);
    return SwitchEnd::Continue;
  }
  if (isSeparatorOrEnd(c)) {
    opt.timeLow = 0;
    opt.timeHigh = 0xFFFF;
    return SwitchEnd::Continue;
  }
  if (!isDigit(c)) timeUnreadable(p);
  bool secondsGiven = false;
  opt.timeLow = readOneTime(p, 0, secondsGiven);
  c = peekChar(p);
  if (isRangeSeparator(c)) {
    readEndTime(p);
  } else if (c == '!') {
    advanceChar(p);
    // The low five bits hold the seconds in steps of two. Setting them all makes 10:30! cover that
    // whole minute, while 10:30:20! keeps both bounds equal.
    opt.timeHigh = secondsGiven ? opt.timeLow : uint16_t(opt.timeLow | 31);
    return SwitchEnd::SkipWord;
  }
  return SwitchEnd::Continue;
}

SwitchEnd readSizeArgument(Program& p) {
  SearchOptions& opt = p.settings;
  skipArgumentMark(p);
  char c = peekChar(p);
  if (isRangeSeparator(c)) {
    readEndSize(p);
    opt.sizeRangeGiven = true;
    return SwitchEnd::SkipWord;
  }
  // Unlike a date or time, a size cannot be left empty to reset the range.
  if (!isDigit(c)) sizeRangeError(p);
  opt.sizeLow = readOneSize(p);
  // prepareSearch reads this flag to leave directories out of the search.
  opt.sizeRangeGiven = true;
  c = peekChar(p);
  if (c == '!') {
    advanceChar(p);
    opt.sizeHigh = opt.sizeLow;
  } else if (isRangeSeparator(c)) {
    readEndSize(p);
  }
  return SwitchEnd::SkipWord;
}

SwitchEnd readCountArgument(Program& p) {
  SearchOptions& opt = p.settings;
  // Only '-' leaves the limit at 0; a missing number or a typed 0 becomes 1 below.
  opt.firstLimit = 0;
  skipArgumentMark(p);
  if (peekChar(p) == '-') return SwitchEnd::Continue;
  // Testing for a digit first means that a failed readNumber can only be an overflow.
  if (isDigit(peekChar(p)) && !readNumber(p, opt.firstLimit)) errorExit(p, "Numeric overflow!", ExitCode::BadSwitch);
  if (opt.firstLimit == 0) opt.firstLimit = 1;
  return SwitchEnd::Continue;
}

void showLocalDateFormat(Program& p) {
  putMessage(p, "Local date format:  $");
  // These cases must stay in step with the field order in readOneDate, where any format other than
  // 0 and 1 is also year first.
  switch (p.opt.country.dateFormat) {
    case 0: putMessage(p, "MM-DD-YYYY\r\n$"); break;
    case 1: putMessage(p, "DD-MM-YYYY\r\n$"); break;
    default: putMessage(p, "YYYY-MM-DD\r\n$"); break;
  }
}

void dateHelpExit(Program& p, bool afterError) { helpExit(p, dateHelpText, afterError, showLocalDateFormat); }
