/*
 * Checks which entries pass the search filters, first by calling the functions directly and then
 * through whole runs with switches. The direct tests fill p.settings and p.walk.findEntry of a
 * Scan, since passesFilters takes its input from the Program, and it also leaves the entry's
 * weekday in p.walk.entryWeekday. The weekday function is compared with a separate calendar
 * calculation over the full 16-bit range. The whole runs then tie switch text to the paths listed
 * from one small drive.
 */
#include <gtest/gtest.h>

#include "output/display.h"
#include "search/filters.h"
#include "support/run_helpers.h"
#include "support/scan_helpers.h"

namespace {

// Days from 1 January 1970 in the proleptic Gregorian calendar.
long daysFromCivil(long y, unsigned m, unsigned d) {
  // January and February count with the year before, so a year starts in March and a leap day
  // comes last. For 1 January 1970 that gives y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4
  // * 146097 + 135080 is 719468, and taking that off leaves day 0.
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = unsigned(y - era * 400);
  // The -3 wraps in unsigned arithmetic, but the sum comes out right: March gives 0 and February
  // 11. (153 * n + 2) / 5 is the number of days before month n of that year, so April, n = 1,
  // gives 31.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468;
}

bool isCalendarDate(unsigned y, unsigned m, unsigned d) {
  static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes lengths, as a packed month can be 0 or 13 to 15.
  if (m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= (m == 2 && leap ? 29u : lengths[m - 1]);
}

// Every packed value: the weekday of each calendar date from 1980 to 2107,
// and 7 for every other value.
TEST(DayOfWeek, EveryPackedDate) {
  // The counter has to be wider than 16 bits: a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (unsigned packed = 0; packed <= 0xFFFF; ++packed) {
    unsigned y = 1980 + (packed >> 9), m = (packed >> 5) & 15, d = packed & 31;
    unsigned expected = 7;
    // Day 0 was a Thursday, 4 when Sunday is 0; 11 is 4 + 7, which keeps the sum positive even for
    // days before 1970. 1 January 1980 is day 3652: 3652 % 7 is 5, and (5 + 11) % 7 is 2, a
    // Tuesday.
    if (isCalendarDate(y, m, d)) expected = unsigned((daysFromCivil(y, m, d) % 7 + 11) % 7);
    ASSERT_EQ(dayOfWeek(uint16_t(packed)), expected) << y << "-" << m << "-" << d;
  }
}

// Fixed answers that do not depend on the calculation above. 2000 is a leap year and 2100 is not,
// so 29 February 2100 gives 7.
TEST(DayOfWeek, KnownDays) {
  EXPECT_EQ(dayOfWeek(packDate(1980, 1, 1)), 2);
  EXPECT_EQ(dayOfWeek(packDate(1996, 1, 5)), 5);
  EXPECT_EQ(dayOfWeek(packDate(1996, 1, 6)), 6);
  EXPECT_EQ(dayOfWeek(packDate(2000, 2, 29)), 2);
  EXPECT_EQ(dayOfWeek(packDate(2100, 3, 1)), 1);
  EXPECT_EQ(dayOfWeek(packDate(2100, 2, 29)), 7);
  EXPECT_EQ(dayOfWeek(packDate(2107, 12, 31)), 6);
  EXPECT_EQ(dayOfWeek(0), 7);
}

// One entry against one set of filter settings.
struct FilterCase {
  // Used as the trace text, so a failure names its case.
  const char* name;
  uint8_t attribute;
  uint16_t date, time;
  uint32_t size;
  // Changes just the settings a case needs; the rest keep the defaults, which the first two cases
  // show to pass extreme entries. The lambdas must capture nothing, or they would not convert to
  // this pointer.
  void (*settings)(SearchOptions&);
  bool passes;
};

// In weekdayMask, bit n admits weekday n and bit 7 admits invalid dates. 0x3E has bits 1 to 5, so
// Friday (5) passes and Saturday (6) does not; 0x7F has the seven weekdays but still drops date 0.
TEST(PassesFilters, EachTest) {
  const uint16_t jan31 = packDate(1996, 1, 31), feb1 = packDate(1996, 2, 1);
  const uint16_t fri = packDate(1996, 1, 5), sat = packDate(1996, 1, 6);
  const FilterCase cases[] = {
      {"defaults pass a hidden system dir", 0x16, 0, 0, 0, [](SearchOptions&) {}, true},
      {"defaults pass the largest file", 0x20, 0xFFFF, 0xFFFF, 0xFFFFFFFF, [](SearchOptions&) {}, true},
      {"files only drops a dir", 0x10, jan31, 0, 0, [](SearchOptions& o) { o.attrMask = 0x10; }, false},
      {"files only passes a file", 0x21, jan31, 0, 0, [](SearchOptions& o) { o.attrMask = 0x10; }, true},
      {"dirs only drops a file", 0x20, jan31, 0, 0, [](SearchOptions& o) { o.attrMask = o.attrValue = 0x10; }, false},
      {"A-RH+ passes", 0x03, jan31, 0, 0,
       [](SearchOptions& o) {
         // An entry passes when its attribute, masked with attrMask, equals attrValue. 0x17 & 0x23
         // is 0x03 and passes, the directory and system bits being ignored; 0x23 keeps its archive
         // bit and fails.
         o.attrMask = 0x23;
         o.attrValue = 0x03;
       },
       true},
      {"A-RH+ drops archive", 0x23, jan31, 0, 0,
       [](SearchOptions& o) {
         o.attrMask = 0x23;
         o.attrValue = 0x03;
       },
       false},
      {"A-RH+ leaves other bits free", 0x17, jan31, 0, 0,
       [](SearchOptions& o) {
         o.attrMask = 0x23;
         o.attrValue = 0x03;
       },
       true},
      {"/H passes system", 0x04, jan31, 0, 0, [](SearchOptions& o) { o.hiddenOrSystemOnly = true; }, true},
      {"/H passes hidden dir", 0x12, jan31, 0, 0, [](SearchOptions& o) { o.hiddenOrSystemOnly = true; }, true},
      {"/H drops read-only", 0x21, jan31, 0, 0, [](SearchOptions& o) { o.hiddenOrSystemOnly = true; }, false},
      {"date end passes", 0, jan31, 0, 0,
       [](SearchOptions& o) {
         // Both ends belong to the range, so 31 January passes here and 1 February fails in the
         // next case.
         o.dateLow = packDate(1996, 1, 1);
         o.dateHigh = packDate(1996, 1, 31);
       },
       true},
      {"date after end drops", 0, feb1, 0, 0,
       [](SearchOptions& o) {
         o.dateLow = packDate(1996, 1, 1);
         o.dateHigh = packDate(1996, 1, 31);
       },
       false},
      {"date 0 passes from 0", 0, 0, 0, 0, [](SearchOptions& o) { o.dateHigh = 0x203F; }, true},
      {"date 0 drops from 1", 0, 0, 0, 0, [](SearchOptions& o) { o.dateLow = 1; }, false},
      {"weekday Friday", 0, fri, 0, 0, [](SearchOptions& o) { o.weekdayMask = 0x3E; }, true},
      {"weekday Saturday", 0, sat, 0, 0, [](SearchOptions& o) { o.weekdayMask = 0x3E; }, false},
      {"invalid date needs XX", 0, 0, 0, 0, [](SearchOptions& o) { o.weekdayMask = 0x7F; }, false},
      {"invalid date with XX", 0, 0, 0, 0, [](SearchOptions& o) { o.weekdayMask = 0x80; }, true},
      {"time inside", 0, jan31, packTime(9, 0, 0), 0,
       [](SearchOptions& o) {
         o.timeLow = packTime(9, 0, 0);
         // 58 is the last second that can be stored in a minute, so this end takes in the whole of
         // 17:00 and 17:01:00 is the first time outside.
         o.timeHigh = packTime(17, 0, 58);
       },
       true},
      {"time after", 0, jan31, packTime(17, 1, 0), 0,
       [](SearchOptions& o) {
         o.timeLow = packTime(9, 0, 0);
         o.timeHigh = packTime(17, 0, 58);
       },
       false},
      {"size in 65535-65537", 0, jan31, 0, 65536,
       [](SearchOptions& o) {
         // The range crosses the 16-bit limit: 65536 has a low word of 0, below that of 65535, so
         // the comparison must use the full 32 bits.
         o.sizeLow = 65535;
         o.sizeHigh = 65537;
       },
       true},
      {"size over 0-65535", 0, jan31, 0, 65536, [](SearchOptions& o) { o.sizeHigh = 65535; }, false},
      {"size 0 of /0", 0, jan31, 0, 0, [](SearchOptions& o) { o.sizeHigh = 0; }, true},
      {"size 1 of /0", 0, jan31, 0, 1, [](SearchOptions& o) { o.sizeHigh = 0; }, false},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scan s;
    c.settings(s.p.settings);
    // A reference, so that the values reach the entry passesFilters reads.
    FindEntry& e = s.p.walk.findEntry;
    e.attribute = c.attribute;
    e.date = c.date;
    e.time = c.time;
    e.size = c.size;
    EXPECT_EQ(passesFilters(s.p), c.passes);
  }
}

// The weekday is stored for every entry past the attribute and /H tests,
// whether or not a later test drops it.
TEST(PassesFilters, WeekdayIsSetAfterTheAttributeTests) {
  // 99 is no weekday result, so finding it afterwards means the field was not touched. The order
  // of the tests matters here: moving the date test ahead of the weekday step would leave 99 in
  // the third case.
  struct {
    uint8_t attribute;
    bool hiddenOnly;
    uint16_t dateLow;
    uint8_t weekday;
  } cases[] = {
      {0x10, false, 0, 99},      // dropped by the attribute test
      {0x00, true, 0, 99},       // dropped by /H
      {0x00, false, 0xFFFF, 5},  // dropped by the date test, weekday known
      {0x02, true, 0, 5},
  };
  for (const auto& c : cases) {
    Scan s;
    s.p.settings.attrMask = 0x10;
    s.p.settings.hiddenOrSystemOnly = c.hiddenOnly;
    s.p.settings.dateLow = c.dateLow;
    s.p.walk.entryWeekday = 99;
    s.p.walk.findEntry.attribute = c.attribute;
    s.p.walk.findEntry.date = packDate(1996, 1, 5);
    // The result is left unused on purpose; just the stored weekday matters.
    passesFilters(s.p);
    EXPECT_EQ(s.p.walk.entryWeekday, c.weekday);
  }
}

// Hidden or system goes before directory: 0x12 and 0x14 are directories but take the hidden
// colour. Read-only and archive do not change the colour.
TEST(ItemColour, ByAttribute) {
  Scan s;
  s.p.pager.normalColour = 1;
  s.p.pager.directoryColour = 2;
  s.p.pager.hiddenColour = 3;
  struct {
    uint8_t attribute;
    uint8_t colour;
  } cases[] = {{0x00, 1}, {0x21, 1}, {0x20, 1}, {0x10, 2}, {0x30, 2}, {0x12, 3}, {0x02, 3}, {0x04, 3}, {0x14, 3}};
  for (const auto& c : cases) EXPECT_EQ(itemColourFor(s.p, c.attribute), c.colour) << int(c.attribute);
}

// Whole runs: the switches at work on a small drive.
void filterMachine(MemoryMachine& dos) {
  // The values sit on the edges the switches test: 1024 and 2097152 bytes are exactly 1K and 2M,
  // and 17:00:30 lies inside the minute that ends /T:9:00,17:00. The weekdays are Sunday, Friday,
  // Saturday, Sunday and Saturday in order of adding.
  dos.addFile("C:\\OLD.TXT", 0, packDate(1995, 12, 31), packTime(8, 0, 0));
  dos.addFile("C:\\FRI.TXT", 1024, packDate(1996, 1, 5), packTime(9, 30, 0));
  dos.addFile("C:\\SAT.TXT", 2097152, packDate(1996, 1, 6), packTime(17, 0, 30));
  dos.addFile("C:\\HID.SYS", 10, packDate(1996, 3, 31), packTime(23, 59, 58), attrHidden | attrSystem);
  dos.addFile("C:\\RO.TXT", 5, packDate(1996, 3, 30), packTime(12, 0, 0), attrReadOnly);
  dos.addDirectory("C:\\SUB");
  // Gives the directory the date of FRI.TXT, so the date switches are seen to list directories as
  // well as files.
  dos.lookup("C:\\SUB")->date = packDate(1996, 1, 5);
}

// Paths are expected in the order they were added. /D:T! and /DT-1 count from the machine's own
// date, and their lists hold only if that is 31 March 1996. The size switches leave out SUB, even
// /0. /A:RA- drops OLD, FRI and SAT, so files added without an attribute must carry the archive
// bit.
TEST(PassesFilters, SwitchesOnAWholeRun) {
  struct {
    const char* tail;
    std::vector<std::string> out;
  } cases[] = {
      {"/N", {"C:\\OLD.TXT", "C:\\FRI.TXT", "C:\\SAT.TXT", "C:\\HID.SYS", "C:\\RO.TXT", "C:\\SUB"}},
      {"/N /D-", {"C:\\OLD.TXT", "C:\\FRI.TXT", "C:\\SAT.TXT", "C:\\HID.SYS", "C:\\RO.TXT"}},
      {"/N /D+", {"C:\\SUB"}},
      {"/N /H", {"C:\\HID.SYS"}},
      {"/N /A:R+", {"C:\\RO.TXT"}},
      {"/N /A:RA-", {"C:\\HID.SYS", "C:\\SUB"}},
      {"/N /D:1-1-96,1-31-96", {"C:\\FRI.TXT", "C:\\SAT.TXT", "C:\\SUB"}},
      {"/N /D:1-5-96!", {"C:\\FRI.TXT", "C:\\SUB"}},
      {"/N /D:SA,SU", {"C:\\OLD.TXT", "C:\\SAT.TXT", "C:\\HID.SYS", "C:\\RO.TXT"}},
      {"/N /DT-1", {"C:\\HID.SYS", "C:\\RO.TXT"}},
      {"/N /D:T!", {"C:\\HID.SYS"}},
      {"/N /T:9:00,17:00", {"C:\\FRI.TXT", "C:\\SAT.TXT", "C:\\RO.TXT"}},
      {"/N /T:17:00!", {"C:\\SAT.TXT"}},
      {"/N /S:1K,2M", {"C:\\FRI.TXT", "C:\\SAT.TXT"}},
      {"/N /S:2M!", {"C:\\SAT.TXT"}},
      {"/N /0", {"C:\\OLD.TXT"}},
      {"/N /S:,5", {"C:\\OLD.TXT", "C:\\RO.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    // A new machine for each tail, so nothing from one run reaches the next.
    MachineRun m;
    filterMachine(m.dos);
    EXPECT_EQ(m.run(c.tail), 0);
    EXPECT_EQ(m.dos.out(), crlf(c.out));
  }
}

}  // namespace
