// DOS dates and times as the find record holds them, and the calendar of the
// years they can hold (1980-2107): month lengths and steps back by days,
// months and years.
//
//   date   15      9 8   5 4     0        time   15    11 10     5 4     0
//         +---------+-----+-------+             +--------+--------+-------+
//         |year-1980|month|  day  |             | hours  |minutes |  s/2  |
//         +---------+-----+-------+             +--------+--------+-------+
#pragma once
#include <cstdint>

inline constexpr unsigned dosFirstYear = 1980;
inline constexpr unsigned dosLastYear = 2107;

struct DosDate {
  unsigned year;   // 1980-2107
  unsigned month;  // as stored: 1-12 in a calendar date, up to 15
  unsigned day;    // as stored: up to 31
};

struct DosTime {
  unsigned hours;    // as stored: up to 31
  unsigned minutes;  // as stored: up to 63
  unsigned seconds;  // even, up to 62
};

// The fields must fit: the year 1980-2107, the month up to 15, the day up to
// 31; hours up to 31, minutes up to 63, seconds up to 63 (kept in 2 s).
constexpr uint16_t packDate(unsigned year, unsigned month, unsigned day) {
  return uint16_t(((year - dosFirstYear) << 9) | (month << 5) | day);
}
constexpr uint16_t packTime(unsigned hours, unsigned minutes, unsigned seconds) {
  return uint16_t((hours << 11) | (minutes << 5) | (seconds / 2));
}
constexpr DosDate unpackDate(uint16_t date) {
  return DosDate{dosFirstYear + (date >> 9), (date >> 5) & 0x0Fu, date & 0x1Fu};
}
constexpr DosTime unpackTime(uint16_t time) {
  return DosTime{unsigned(time >> 11), (time >> 5) & 0x3Fu, 2 * (time & 0x1Fu)};
}

// Every fourth year from 1980 has a 29 February, but 2100.
constexpr bool isLeapYear(unsigned year) { return year % 4 == 0 && year != 2100; }

// The days of a month (1-12) in a year of 1980-2107.
constexpr unsigned monthLength(unsigned year, unsigned month) {
  constexpr uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return lengths[month - 1];
}

// Steps back from a calendar date of 1980-2107 (today in /D:T-n); each is
// false, the date left part-way, when the step would end before 1980.

// By n days: whole months first, from the last day of each previous month,
// then the rest within the month.
constexpr bool moveBackDays(DosDate& d, unsigned n) {
  while (n >= d.day) {
    n -= d.day;
    if (d.month <= 1) {
      d.month = 12;
      if (--d.year < dosFirstYear) return false;
    } else {
      --d.month;
    }
    d.day = monthLength(d.year, d.month);
  }
  d.day -= n;
  return true;
}

// By n months; a day past the end of the month it lands in becomes its last.
constexpr bool moveBackMonths(DosDate& d, unsigned n) {
  while (n >= d.month) {
    n -= d.month;
    d.month = 12;
    if (--d.year < dosFirstYear) return false;
  }
  d.month -= n;
  unsigned length = monthLength(d.year, d.month);
  if (d.day > length) d.day = length;
  return true;
}

// By n years; 29 February becomes the 28th in a year without one.
constexpr bool moveBackYears(DosDate& d, unsigned n) {
  if (n > d.year || d.year - n < dosFirstYear) return false;
  d.year -= n;
  if (d.month == 2 && d.day > monthLength(d.year, 2)) d.day = 28;
  return true;
}
