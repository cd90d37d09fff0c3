#include "search/filters.h"

#include "core/dos_date.h"
#include "core/program.h"

namespace {

// The days of the months before each month in a year of 365 days.
const uint16_t daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

bool passesFilters(Program& p) {
  const SearchOptions& opt = p.opt;
  const FindEntry& entry = p.walk.findEntry;
  if ((entry.attribute & opt.attrMask) != (opt.attrValue & opt.attrMask)) return false;
  if (opt.hiddenOrSystemOnly && (entry.attribute & (attrHidden | attrSystem)) == 0) return false;
  p.walk.entryWeekday = dayOfWeek(entry.date);
  if (entry.date < opt.dateLow || entry.date > opt.dateHigh) return false;
  if (opt.weekdayMask != 0 && (opt.weekdayMask & (1u << p.walk.entryWeekday)) == 0) return false;
  if (entry.time < opt.timeLow || entry.time > opt.timeHigh) return false;
  if (entry.size < opt.sizeLow || entry.size > opt.sizeHigh) return false;
  return true;
}

// Days since 31 December 1979 (so 1 January 1980, a Tuesday, is 2 mod 7),
// counting one leap day for every fourth year from 1980 but none for 2100.
uint8_t dayOfWeek(uint16_t date) {
  DosDate calendar = unpackDate(date);
  unsigned y = calendar.year - dosFirstYear;
  unsigned m = calendar.month;
  unsigned d = calendar.day;
  if (m == 0 || m > 12 || d == 0 || d > monthLength(calendar.year, m)) return 7;
  unsigned n = d + 1 + daysBeforeMonth[m - 1];
  if (m > 2 && isLeapYear(calendar.year)) n += 1;
  if (y != 0) {
    n += 365 * y + (y - 1) / 4 + 1;
    if (y > 120) n -= 1;
  }
  return uint8_t(n % 7);
}
