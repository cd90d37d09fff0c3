/*
 * Checks how the date, time, size and count switches turn text into packed limits, and how bad
 * arguments end the program. Most tests are tables: a fresh Scan passes one switch to its handler,
 * and the test compares the limits in opt, the way the handler ended and the text it left unread.
 * The exitCode of a Scan stays -1 as long as nothing has ended the program. Tests that need files
 * or error output do a whole run on a MachineRun instead.
 */
#include <gtest/gtest.h>

#include "output/help.h"
#include "startup/ranges.h"
#include "support/run_helpers.h"
#include "support/scan_helpers.h"

namespace {

// A packed date holds the year minus 1980 from bit 9 up, the month from bit 5 and the day in the
// low five bits: 1-31-96 is 16 * 512 + 1 * 32 + 31 = 0x203F. A low of 0 or a high of 0xFFFF leaves
// that side open.
struct DateCase {
  const char* text;  // a /D or /U switch without its '/'
  // 0 reads month-day-year, 1 day-month-year and 2 year-month-day, so 5-6-96 is 6 May under 0 and
  // 5 June under 1.
  uint8_t dateFormat;
  uint16_t low, high;
  // Bit 0 is Sunday and bit 6 Saturday, so MO-FR is 0x3E. FR-MO gives the same mask: the two ends
  // are put in order, and the range does not wrap round the weekend. XX sets bit 7.
  uint8_t weekdays;
  const char* rest;
};

// Today is 31 March 1996 on the in-memory machine.
TEST(DateArgument, PackedValues) {
  const uint16_t today = packDate(1996, 3, 31);
  // Month and day are limited by their field widths and not by the calendar, so 30 February and
  // month 15 are packed as typed. A year of 96 means 1996, 03 means 2003 and 0 means 2000; a
  // missing year is the current one.
  const DateCase cases[] = {
      {"D:1-31-96", 0, 0x203F, 0xFFFF, 0, ""},
      {"D:1-1-96,12-31-96", 0, 0x2021, 0x219F, 0, ""},
      {"D:5-6-96!", 0, 0x20A6, 0x20A6, 0, ""},
      {"D:5-6-96!", 1, packDate(1996, 6, 5), packDate(1996, 6, 5), 0, ""},
      {"D:96-5-6", 2, 0x20A6, 0xFFFF, 0, ""},
      {"D:1/2/03", 0, packDate(2003, 1, 2), 0xFFFF, 0, ""},
      {"D=1.2.2003", 0, packDate(2003, 1, 2), 0xFFFF, 0, ""},
      {"D:0-0-0", 0, 0x2800, 0xFFFF, 0, ""},
      {"D:2-30-96", 0, packDate(1996, 2, 30), 0xFFFF, 0, ""},
      {"D:15-31-2107", 0, uint16_t((127 << 9) | (15 << 5) | 31), 0xFFFF, 0, ""},
      {"D:1-1-1980", 0, 0x0021, 0xFFFF, 0, ""},
      {"D:6-30", 0, packDate(1996, 6, 30), 0xFFFF, 0, ""},
      {"D:30-6", 1, packDate(1996, 6, 30), 0xFFFF, 0, ""},
      {"D:6-30", 2, packDate(1996, 6, 30), 0xFFFF, 0, ""},
      {"D:,6-30-96", 0, 0, packDate(1996, 6, 30), 0, ""},
      {"D;6-30-96", 0, 0, packDate(1996, 6, 30), 0, ""},
      {"D~6-30-96X", 0, 0, packDate(1996, 6, 30), 0, "X"},
      {"D: /X", 0, 0, 0xFFFF, 0, " /X"},
      {"D:T", 0, today, 0xFFFF, 0, ""},
      {"DT", 0, today, 0xFFFF, 0, ""},
      {"D*", 0, today, 0xFFFF, 0, ""},
      {"D!", 0, today, 0xFFFF, 0, ""},
      {"D:t!", 0, today, today, 0, ""},
      {"DT-7", 0, packDate(1996, 3, 24), 0xFFFF, 0, ""},
      {"D:T-7,T-1", 0, packDate(1996, 3, 24), packDate(1996, 3, 30), 0, ""},
      {"DT-7X", 0, packDate(1996, 3, 24), 0xFFFF, 0, "X"},
      {"DT-0", 0, today, 0xFFFF, 0, ""},
      {"UT-1d", 0, packDate(1996, 3, 30), 0xFFFF, 0, ""},
      {"U:1-31-96", 0, 0x203F, 0xFFFF, 0, ""},
      {"D:MO-FR", 0, 0, 0xFFFF, 0x3E, ""},
      {"D:FR-MO", 0, 0, 0xFFFF, 0x3E, ""},
      {"D:SA,SU", 0, 0, 0xFFFF, 0x41, ""},
      {"D:sa;su~we", 0, 0, 0xFFFF, 0x49, ""},
      {"D:XX", 0, 0, 0xFFFF, 0x80, ""},
      {"D:MONDAY", 0, 0, 0xFFFF, 0x02, ""},
      {"D:TU", 0, 0, 0xFFFF, 0x04, ""},
      {"DTH-SAT/X", 0, 0, 0xFFFF, 0x70, "/X"},
      {"D:WE X", 0, 0, 0xFFFF, 0x08, " X"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    // The format has to be set before handle(), which packs the date while it reads it.
    s.p.settings.country.dateFormat = c.dateFormat;
    std::string rest;
    EXPECT_EQ(s.handle(c.text, &rest), SwitchEnd::Continue);
    EXPECT_EQ(s.exitCode, -1);
    EXPECT_EQ(s.p.opt.dateLow, c.low);
    EXPECT_EQ(s.p.opt.dateHigh, c.high);
    EXPECT_EQ(s.p.opt.weekdayMask, c.weekdays);
    EXPECT_EQ(rest, c.rest);
  }
}

// A date is read in the format in force when its switch is reached.
TEST(DateArgument, FormatInForceAtTheSwitch) {
  MachineRun m;
  m.dos.addFile("C:\\FEB.TXT", 0, packDate(1996, 2, 1));
  m.dos.addFile("C:\\JAN.TXT", 0, packDate(1996, 1, 2));
  // With /UK read first, 1-2-96! is 1 February.
  EXPECT_EQ(m.run("/N /UK /D:1-2-96!"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\FEB.TXT"}));
  MachineRun n;
  n.dos.addFile("C:\\FEB.TXT", 0, packDate(1996, 2, 1));
  n.dos.addFile("C:\\JAN.TXT", 0, packDate(1996, 1, 2));
  // Here the date is already packed as 2 January when /UK changes the format.
  EXPECT_EQ(n.run("/N /D:1-2-96! /UK"), 0);
  EXPECT_EQ(n.dos.out(), crlf({"C:\\JAN.TXT"}));
}

TEST(DateArgument, WeekdayArgumentsAddUpAndKeepTheDates) {
  Scan s;
  s.handle("D:1-1-96,1-31-96");
  s.handle("D:MO");
  s.handle("D:FR");
  // Monday is bit 1 and Friday bit 5: 0x02 | 0x20 = 0x22. The later weekday is added to the mask
  // and does not replace it.
  EXPECT_EQ(s.p.opt.weekdayMask, 0x22);
  EXPECT_EQ(s.p.opt.dateLow, 0x2021);
  EXPECT_EQ(s.p.opt.dateHigh, 0x203F);
  s.handle("D:5-6-96");
  EXPECT_EQ(s.p.opt.dateHigh, 0x203F);  // a start alone keeps the end
}

// Today moved back by days, weeks, months and years.
TEST(DateArgument, MovingTodayBack) {
  // Months and years step by the calendar and cut the day to the length of the month reached: 31
  // March 1996 less one month is 29 February. Days are counted through the real month lengths, so
  // 5934 days before 31 March 1996 is 1 January 1980, the earliest day that can be packed.
  struct {
    int year, month, day;
    const char* text;
    int wantYear, wantMonth, wantDay;
  } cases[] = {
      {1996, 3, 31, "DT-1", 1996, 3, 30},
      {1996, 3, 31, "DT-31", 1996, 2, 29},
      {1996, 3, 31, "DT-1M", 1996, 2, 29},
      {1996, 3, 31, "DT-2W", 1996, 3, 17},
      {1996, 2, 29, "DT-1Y", 1995, 2, 28},
      {1996, 2, 29, "DT-4Y", 1992, 2, 29},
      {1996, 3, 31, "DT-0", 1996, 3, 31},
      {1996, 1, 1, "DT-1", 1995, 12, 31},
      {1996, 1, 5, "DT-5d", 1995, 12, 31},
      {1996, 1, 5, "DT-36", 1995, 11, 30},
      {1997, 3, 1, "DT-1", 1997, 2, 28},
      {2000, 3, 1, "DT-1", 2000, 2, 29},
      {1996, 3, 1, "DT-366", 1995, 3, 1},
      {1996, 1, 31, "DT-1m", 1995, 12, 31},
      {1996, 3, 31, "DT-3M", 1995, 12, 31},
      {1996, 3, 31, "DT-15M", 1994, 12, 31},
      {1996, 5, 31, "DT-1M", 1996, 4, 30},
      {1997, 3, 30, "DT-1M", 1997, 2, 28},
      {1996, 3, 31, "DT-16Y", 1980, 3, 31},
      {1996, 3, 31, "D:T-1W,T-1", 1996, 3, 24},
      {1996, 3, 31, "DT-5934", 1980, 1, 1},
      {1996, 3, 31, "DT-194M", 1980, 1, 31},
      // A month of 0 below: the date falls before 1980.
      {1996, 3, 31, "DT-5935", 0, 0, 0},
      {1996, 3, 31, "DT-195M", 0, 0, 0},
      {2099, 12, 31, "DT-9362W", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    // The machine's clock must be moved before the switch is handled, since T takes today's date
    // at that moment.
    s.dos.todayYear = uint16_t(c.year);
    s.dos.todayMonth = uint8_t(c.month);
    s.dos.todayDay = uint8_t(c.day);
    s.handle(c.text);
    // A date before 1980 has no packed form, so only the exit code is compared and the limits are
    // left out.
    if (c.wantMonth == 0) {
      EXPECT_EQ(s.exitCode, 16);
      continue;
    }
    EXPECT_EQ(s.exitCode, -1);
    EXPECT_EQ(s.p.opt.dateLow, packDate(c.wantYear, c.wantMonth, c.wantDay));
  }
}

// Every way a range argument fails: a message through the error exit, or a
// help screen after the error; exit 16 and nothing searched.
TEST(RangeArguments, ErrorsAndTheirMessages) {
  // The date help ends with a line for the local format, which is month first under the machine's
  // default country settings.
  const std::string dateHelp = helpText(dateHelpText) + "Local date format:  MM-DD-YYYY\r\n";
  const std::string timeHelp = helpText(timeHelpText);
  auto error = [](const char* message) { return std::string("\r\nError:  ") + message + "\r\n"; };
  // Malformed text, or a part too large for its field, brings the help screen of that switch for
  // dates and times, and a message for sizes. A number above 16 bits inside a date, such as 70000,
  // also counts as malformed. The overflow message is for sizes and counts: 4096M is 2^32, one
  // more than a 32-bit limit can hold, and 65536 is one more than a 16-bit count can hold.
  struct {
    const char* tail;
    std::string errorOutput;
  } cases[] = {
      {"/D:1-1-1979", dateHelp},
      {"/D:1-1-2108", dateHelp},
      {"/D:1-32-96", dateHelp},
      {"/D:16-1-96", dateHelp},
      {"/D:1-1-65536", dateHelp},
      {"/D:70000-1-96", dateHelp},
      {"/D:1", dateHelp},
      {"/D:1-", dateHelp},
      {"/D:1-2-", dateHelp},
      {"/D:1-1-96,", dateHelp},
      {"/D:?", dateHelp},
      {"/D:TODAY", dateHelp},
      {"/D:MO-", dateHelp},
      {"/D:MO-FR-SA", dateHelp},
      {"/D:MO,", dateHelp},
      {"/D:QQ", dateHelp},
      {"/DT-", dateHelp},
      {"/DT-70000", dateHelp},
      {"/DT-17Y", error("Underflow in date!")},
      {"/DT-9363W", error("Underflow in date!")},
      {"/DT-5935", error("Underflow in date!")},
      {"/DT-196M", error("Underflow in date!")},
      {"/T:9", timeHelp},
      {"/T:9:", timeHelp},
      {"/T:X", timeHelp},
      {"/T:32:00", timeHelp},
      {"/T:1:64", timeHelp},
      {"/T:1:00:64", timeHelp},
      {"/T:70000:00", timeHelp},
      {"/T:9:00,", timeHelp},
      {"/T,X", timeHelp},
      {"/S: X", error("File size range!")},
      {"/S:", error("File size range!")},
      {"/S:10,X", error("File size range!")},
      {"/S:,", error("File size range!")},
      {"/S:X", error("File size range!")},
      {"/S:4096M", error("Numeric overflow!")},
      {"/S:4194304K", error("Numeric overflow!")},
      {"/S:4294967296", error("Numeric overflow!")},
      {"/S:99999999999999999999999", error("Numeric overflow!")},
      {"/S:1,4294967296", error("Numeric overflow!")},
      {"/F65536", error("Numeric overflow!")},
      {"/F:70000", error("Numeric overflow!")},
      {"/G99999", error("Numeric overflow!")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    MachineRun m;
    m.dos.addFile("C:\\A.TXT");
    EXPECT_EQ(m.run(c.tail), 16);
    EXPECT_EQ(m.dos.errorOutput, c.errorOutput);
    EXPECT_EQ(m.dos.fileOutput, "");
    // No Find First was issued, so the argument was rejected before the walk began.
    EXPECT_TRUE(m.dos.findSpecs.empty());
  }
}

TEST(TimeArgument, PackedValues) {
  // A packed time holds the hour from bit 11, the minute from bit 5 and half the seconds below:
  // 1:05:07pm is 13 * 2048 + 5 * 32 + 3 = 0x68A3. The p is read only with hours up to 12, so
  // 13:00p leaves it behind. 12:00a and 24:00 both become hour 0.
  struct {
    const char* text;
    // An end without seconds gets 29 in the seconds field, which is 58 seconds, so 17:00 ends at
    // 0x881D. With "!" and no seconds all five bits are set, so 12:30P! covers 0x63C0 to 0x63DF,
    // the whole minute.
    uint16_t low, high;
    // The rows with "!" end with SkipWord, the others with Continue, so what follows in the same
    // word is still read as a switch.
    SwitchEnd end;
    const char* rest;
  } cases[] = {
      {"T:9:00,17:00", 0x4800, 0x881D, SwitchEnd::Continue, ""},
      {"T:,8:00", 0, 0x401D, SwitchEnd::Continue, ""},
      {"T~8:00:10", 0, 0x4005, SwitchEnd::Continue, ""},
      {"T:12:30P!", 0x63C0, 0x63DF, SwitchEnd::SkipWord, ""},
      {"T:12:30:04!", 0x63C2, 0x63C2, SwitchEnd::SkipWord, ""},
      {"T:1:05:07pm", 0x68A3, 0xFFFF, SwitchEnd::Continue, ""},
      {"T:1:05:07pmX", 0x68A3, 0xFFFF, SwitchEnd::Continue, "X"},
      {"T:1.05.07p", 0x68A3, 0xFFFF, SwitchEnd::Continue, ""},
      {"T:12:00a", 0x0000, 0xFFFF, SwitchEnd::Continue, ""},
      {"T:12:00AM", 0x0000, 0xFFFF, SwitchEnd::Continue, ""},
      {"T:12:00p", 0x6000, 0xFFFF, SwitchEnd::Continue, ""},
      {"T:13:00p", 0x6800, 0xFFFF, SwitchEnd::Continue, "p"},
      {"T:24:00", 0x0000, 0xFFFF, SwitchEnd::Continue, ""},
      {"T:31:63:63", 0xFFFF, 0xFFFF, SwitchEnd::Continue, ""},
      {"T=9:00;5:00p", 0x4800, 0x881D, SwitchEnd::Continue, ""},
      {"T9:00", 0x4800, 0xFFFF, SwitchEnd::Continue, ""},
      {"T: /X", 0, 0xFFFF, SwitchEnd::Continue, " /X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    std::string rest;
    EXPECT_EQ(s.handle(c.text, &rest), c.end);
    EXPECT_EQ(s.exitCode, -1);
    EXPECT_EQ(s.p.opt.timeLow, c.low);
    EXPECT_EQ(s.p.opt.timeHigh, c.high);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(SizeArgument, PackedValues) {
  struct {
    // K multiplies by 1024 and M by 1048576. 4095M and 4194303K are the largest whole values that
    // fit in 32 bits. A start alone leaves the end at 0xFFFFFFFF.
    const char* text;
    uint32_t low, high;
    const char* rest;
  } cases[] = {
      {"S:10K,2M", 10240, 2097152, ""},
      {"S:1000!", 1000, 1000, ""},
      {"S:,100", 0, 100, ""},
      {"S=100", 100, 0xFFFFFFFF, ""},
      {"S5k;7m", 5120, 7340032, ""},
      {"S~0", 0, 0, ""},
      {"S:4095M", 4293918720u, 0xFFFFFFFF, ""},
      {"S:4194303K", 4294966272u, 0xFFFFFFFF, ""},
      {"S:4294967295", 0xFFFFFFFF, 0xFFFFFFFF, ""},
      {"S:10X", 10, 0xFFFFFFFF, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    std::string rest;
    EXPECT_EQ(s.handle(c.text, &rest), SwitchEnd::SkipWord);
    EXPECT_EQ(s.exitCode, -1);
    EXPECT_EQ(s.p.opt.sizeLow, c.low);
    EXPECT_EQ(s.p.opt.sizeHigh, c.high);
    EXPECT_TRUE(s.p.opt.sizeRangeGiven);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(CountArgument, Values) {
  struct {
    const char* text;
    uint16_t limit;
    const char* rest;
  } cases[] = {
      {"F", 1, ""},       {"F0", 1, ""},  {"F1", 1, ""},   {"F5", 5, ""}, {"F:65535", 65535, ""},
      {"F=12X", 12, "X"}, {"F-", 0, "-"}, {"F:-", 0, "-"}, {"F:", 1, ""}, {"FX", 1, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    // A limit left over from earlier shows that F- really sets 0. F, F0 and F: all give 1, so a
    // missing or zero count never ends up as the 0 of F-.
    s.p.settings.firstLimit = 9;
    std::string rest;
    EXPECT_EQ(s.handle(c.text, &rest), SwitchEnd::Continue);
    EXPECT_EQ(s.p.opt.firstLimit, c.limit);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(NumberReader, SixteenBitsAndNoMore) {
  struct {
    const char* text;
    bool ok;
    uint16_t value;
  } cases[] = {{"0", true, 0}, {"007", true, 7}, {"65535", true, 65535}, {"65536", false, 0}, {"99999999999", false, 0},
               {"", false, 0}, {"x1", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    // The reader takes its text from source.tail at tailPos, so both are set by hand here and no
    // switch is involved.
    s.p.source.tail = c.text;
    s.p.source.tailPos = 0;
    uint16_t value = 0;
    EXPECT_EQ(readNumber(s.p, value), c.ok);
    // The number counts only when the reader reports success.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// A range given backwards is put in order before the walk.
TEST(RangeArguments, BackwardsRangesAreOrdered) {
  MachineRun m;
  m.dos.addFile("C:\\A.TXT", 50, packDate(1996, 6, 1), packTime(12, 0, 0));
  m.dos.addFile("C:\\B.TXT", 500, packDate(1996, 6, 1), packTime(12, 0, 0));
  // Ordered, the sizes are 10 to 100, which takes the 50 bytes of A.TXT and leaves out the 500 of
  // B.TXT. The times are packed as 0x6800 and 0x581D and change places, so 12:00, which is 0x6000,
  // lies between them. Left backwards, none of the three ranges could match a file.
  EXPECT_EQ(m.run("/N /S:100,10 /D:12-31-96,1-1-96 /T:13:00,11:00"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\A.TXT"}));
}

}  // namespace
