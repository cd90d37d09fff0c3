/*
 * Compares the text of the field writers for numbers, sizes, dates, times, attributes and names
 * with the expected text character by character, so column widths count as well as values. A test
 * puts an entry and its settings into an ItemBench, calls a writer on the bench's Program, then
 * takes what was written. Taking also empties the output, so several writes before one take are
 * read back joined. Number width, pad and the fetched long name are state in p.fields that can
 * outlive a call: some tests keep one bench to watch it, while loops over unrelated cases build a
 * fresh one each time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "output/fields.h"
#include "support/listing_helpers.h"

namespace {

using Field = void (*)(Program&);

TEST(Fields, NumberWidthPadAndSeparators) {
  ItemBench b;
  Program& p = b.p;
  // The three numbers are taken together: "1", "0" and "1,001" read as "101,001". Zero must still
  // write a digit, and 1001 must keep the zeros inside its last group.
  putNumber(p, 1, true);
  putNumber(p, 0, true);
  putNumber(p, 1001, true);
  EXPECT_EQ(b.take(), "101,001");
  // The expected text is "000042", "7" and "4,294,967,295" run together. putNumber sets the width
  // back to 0 and the pad to a space, so a caller has to set them again before the next number
  // that needs them.
  p.fields.numberWidth = 6;
  p.fields.numberPad = '0';
  putNumber(p, 42, false);
  putNumber(p, 7, false);  // width and pad do not leak into the next number
  p.fields.numberWidth = 3;
  putNumber(p, 4294967295u, true);  // longer than the width: written whole
  EXPECT_EQ(b.take(), "00004274,294,967,295");
  EXPECT_EQ(p.fields.numberWidth, 0);
  EXPECT_EQ(p.fields.numberPad, ' ');
  p.settings.country.thousandsSeparator = '.';
  putNumber(p, 1234567, true);
  EXPECT_EQ(b.take(), "1.234.567");
}

struct SizeCase {
  uint32_t size;
  uint8_t attribute;
  Field field;
  const char* expected;
};

// K and M values are cut, not rounded: 1023 * 100 / 1024 is 99.9 and gives 0.99, and 1048575 stays
// 1023.99 K, one byte short of the change to M. A directory gets blanks as wide as the column (13,
// 10 or 9), whatever its size field holds, so what follows on the line stays aligned.
TEST(Fields, SizesInBytesPlainAndKM) {
  const SizeCase cases[] = {
      {1234567, attrArchive, putSizeBytes, "    1,234,567"},
      {0, attrArchive, putSizeBytes, "            0"},
      {1234567, attrArchive, putPlainSize, "   1234567"},
      {99, attrDirectory, putSizeBytes, "             "},
      {99, attrDirectory, putPlainSize, "          "},
      {99, attrDirectory, putSizeKM, "         "},
      {0, attrArchive, putSizeKM, "   0.00 K"},
      {1023, attrArchive, putSizeKM, "   0.99 K"},
      {1536, attrArchive, putSizeKM, "   1.50 K"},
      {12345, attrArchive, putSizeKM, "  12.05 K"},
      {1048575, attrArchive, putSizeKM, "1023.99 K"},
      {1048576, attrArchive, putSizeKM, "   1.00 M"},
      {1500000, attrArchive, putSizeKM, "   1.43 M"},
      {4294967295u, attrArchive, putSizeKM, "4095.99 M"},
  };
  for (const SizeCase& c : cases) {
    ItemBench b;
    b.setItem("C:\\A.TXT", c.attribute, c.size);
    c.field(b.p);
    EXPECT_EQ(b.take(), c.expected) << c.size << " attribute " << int(c.attribute);
  }
}

TEST(Fields, KMUsesTheDecimalSeparator) {
  ItemBench b;
  b.setItem("C:\\A.TXT", attrArchive, 1536);
  b.p.settings.country.decimalSeparator = ',';
  putSizeKM(b.p);
  EXPECT_EQ(b.take(), "   1,50 K");
}

// After the number, " byte" with three spaces and " bytes" with two both fill eight columns, so
// the nine-column K/M form starts at the same place for totals of 0 and 1.
TEST(Fields, SizeTotalKeepsEightColumnsForOneByte) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "1 byte      0.00 K\r\n"},
      {12345, "12,345 bytes    12.05 K\r\n"},
      {0, "0 bytes     0.00 K\r\n"},
  };
  for (const auto& [total, expected] : cases) {
    ItemBench b;
    b.setItem("C:\\DIR", attrDirectory);  // the K/M form is written whatever the item
    putSizeTotal(b.p, total);
    EXPECT_EQ(b.take(), expected);
  }
}

struct DateCase {
  uint16_t date;
  uint8_t format;
  const char* expected;
};

// The three forms fill 11 columns, and so does the blank written for date 0. A month outside 1 to
// 12 has no name, so its two digits go into the three columns of the name: 13 gives " 13" and 0
// gives " 00".
TEST(Fields, DatesInTheThreeOrders) {
  const uint16_t jan31 = packDate(1996, 1, 31), jan5 = packDate(1996, 1, 5);
  // Packed by hand to get a month without a name: the years since 1980 start at bit 9, the month
  // at bit 5, and the day has the low five bits, so 16 << 9 is 1996.
  const uint16_t month13 = uint16_t((16 << 9) | (13 << 5) | 5);
  const uint16_t month0 = uint16_t((16 << 9) | 5);
  const DateCase cases[] = {
      {jan31, 0, "Jan 31 1996"},
      {jan31, 1, "31 Jan 1996"},
      {jan31, 2, " 1996-01-31"},
      {jan5, 0, "Jan  5 1996"},
      {jan5, 1, " 5 Jan 1996"},
      {jan5, 2, " 1996-01-05"},
      {0, 0, "           "},
      {0, 1, "           "},
      {0, 2, "           "},
      {month13, 0, " 13  5 1996"},
      {month0, 1, " 5  00 1996"},
      {month13, 2, " 1996-13-05"},
      {jan5, 7, "Jan  5 1996"},  // any other order is month-day-year
      {packDate(2107, 12, 31), 0, "Dec 31 2107"},
  };
  for (const DateCase& c : cases) {
    ItemBench b;
    b.setItem("C:\\A.TXT", attrArchive, 0, c.date);
    b.p.settings.country.dateFormat = c.format;
    putDate(b.p);
    EXPECT_EQ(b.take(), c.expected) << "format " << int(c.format);
  }
}

struct TimeCase {
  int hour, minute, second;
  const char* twelve;
  const char* twentyFour;
};

// The 12-hour clock writes hour 0 as 12a and takes 12 off hours above 12 without a range check: 24
// gives 12p, and 31, the most that five bits hold, gives 19p. The 24-hour form ends in a space
// where the a or p would stand, so both fill nine columns.
TEST(Fields, TimesOnBothClocks) {
  const TimeCase cases[] = {
      {0, 0, 0, "12:00:00a", " 0:00:00 "},    {9, 5, 32, " 9:05:32a", " 9:05:32 "},
      {12, 30, 0, "12:30:00p", "12:30:00 "},  {23, 59, 58, "11:59:58p", "23:59:58 "},
      {24, 63, 62, "12:63:62p", "24:63:62 "}, {31, 0, 0, "19:00:00p", "31:00:00 "},
  };
  for (const TimeCase& c : cases) {
    // Seconds are stored halved in five bits, so the cases use even seconds; 62 is stored as 31,
    // the largest value that fits.
    uint16_t time = uint16_t((c.hour << 11) | (c.minute << 5) | (c.second / 2));
    for (uint8_t format : {0, 1}) {
      ItemBench b;
      b.setItem("C:\\A.TXT", attrArchive, 0, 0, time);
      b.p.settings.country.timeFormat = format;
      putTime(b.p);
      EXPECT_EQ(b.take(), format == 0 ? c.twelve : c.twentyFour) << c.hour << ":" << c.minute;
    }
  }
  // A changed separator must replace both colons, not just the first.
  ItemBench b;
  b.setItem("C:\\A.TXT", attrArchive, 0, 0, packTime(9, 5, 32));
  b.p.settings.country.timeSeparator = '.';
  b.p.settings.country.timeFormat = 1;
  putTime(b.p);
  EXPECT_EQ(b.take(), " 9.05.32 ");
}

// Two views of the same byte: the signs leave out the directory bit, while the letters show it as
// D between A and S. The volume label bit appears in neither, so that case looks like an entry
// with no attributes.
TEST(Fields, AttributeSignsAndBits) {
  const struct {
    uint8_t attribute;
    const char* signs;
    const char* bits;
  } cases[] = {
      {attrArchive | attrReadOnly, "+A -S -H +R", "A...R"},
      {attrDirectory | attrHidden, "-A -S +H -R", ".D.H."},
      {0x3F, "+A +S +H +R", "ADSHR"},
      {attrVolumeLabel, "-A -S -H -R", "....."},
  };
  for (const auto& c : cases) {
    ItemBench b;
    b.setItem("C:\\A.TXT", c.attribute);
    putAttributes(b.p);
    EXPECT_EQ(b.take(), c.signs);
    putAttributeBits(b.p);
    EXPECT_EQ(b.take(), c.bits);
  }
}

// The number written is itemsFound + 1, so 4 gives 5. A digit in next is the width, with '0'
// standing for ten columns, and the result is true because the digit was used up. After 'x' the
// result is false and the number keeps its natural width.
TEST(Fields, ItemNumbersWithTheirWidths) {
  const struct {
    uint32_t itemsFound;
    bool zeros;
    char next;
    const char* expected;
    bool consumed;
  } cases[] = {
      {4, false, '3', "  5", true},          {4, true, '3', "005", true}, {11, true, '0', "0000000012", true},
      {11, false, 'x', "12", false},         {11, true, '1', "12", true},  // a width below the digits writes them whole
      {1233, false, '9', "     1234", true},                               // no thousands separators
  };
  for (const auto& c : cases) {
    ItemBench b;
    b.p.display.itemsFound = c.itemsFound;
    EXPECT_EQ(putItemNumber(b.p, c.zeros, c.next), c.consumed);
    EXPECT_EQ(b.take(), c.expected);
    EXPECT_EQ(b.p.fields.numberWidth, 0);
  }
}

struct LongBench : ItemBench {
  char scratch[528] = {};
  // Long names need the machine's support, the lfnAvailable setting and a buffer for the fetched
  // name. lfnScratch points into this object, so a LongBench must stay where it was built.
  LongBench() {
    dos.longNamesSupported = true;
    p.settings.lfnAvailable = true;
    p.fields.lfnScratch = scratch;
    p.fields.lfnScratchSize = sizeof(scratch);
    dos.addDrive('C');
  }
};

TEST(Fields, LongNamesQuotedOrTheShortFormUnquoted) {
  LongBench b;
  b.dos.addDirectory("C:\\PROGRA~1").longName = "Program Files";
  b.dos.addFile("C:\\PROGRA~1\\READTHEM.TXT").longName = "Read them first.txt";
  b.setItem("C:\\PROGRA~1\\READTHEM.TXT");
  const std::pair<Field, const char*> found[] = {
      {putLongPath, "\"C:\\Program Files\\Read them first.txt\""},
      {putLongDirectory, "\"C:\\Program Files\\\""},
      {putLongName, "\"Read them first.txt\""},
  };
  for (const auto& [field, expected] : found) {
    field(b.p);
    EXPECT_EQ(b.take(), expected);
  }
  EXPECT_TRUE(b.p.fields.longNameFetched);

  // An item in the root: the long directory's last backslash is the root's.
  b.dos.addFile("C:\\ROOTFILE.TXT").longName = "root file.txt";
  // Same bench, new item: the name held for the previous one must not be used again, or the
  // directory would still read Program Files.
  b.setItem("C:\\ROOTFILE.TXT");
  putLongDirectory(b.p);
  EXPECT_EQ(b.take(), "\"C:\\\"");

  // No long name to be had: the 8.3 forms, unquoted, and nothing remembered.
  b.setItem("C:\\GONE\\X.TXT");
  const std::pair<Field, const char*> missing[] = {
      {putLongPath, "C:\\GONE\\X.TXT"}, {putLongDirectory, "C:\\GONE\\"}, {putLongName, "X.TXT"}};
  for (const auto& [field, expected] : missing) {
    field(b.p);
    EXPECT_EQ(b.take(), expected);
  }
  EXPECT_FALSE(b.p.fields.longNameFetched);

  // Without long-name support the short forms too.
  b.setItem("C:\\PROGRA~1\\READTHEM.TXT");
  // The long name exists on the drive and just the setting is off, so the short name here comes
  // from lfnAvailable and not from a failed lookup.
  b.p.settings.lfnAvailable = false;
  putLongName(b.p);
  EXPECT_EQ(b.take(), "READTHEM.TXT");
}

TEST(Fields, LongNameIsFetchedOncePerEntry) {
  LongBench b;
  b.dos.addFile("C:\\A.TXT").longName = "first";
  b.setItem("C:\\A.TXT");
  putLongName(b.p);
  // The name changes on the drive after the first write, so a second "first" shows that the
  // machine was not asked again.
  b.dos.lookup("C:\\A.TXT")->longName = "second";
  putLongName(b.p);  // the same entry: from lfnScratch
  EXPECT_EQ(b.take(), "\"first\"\"first\"");
  b.p.fields.longNameFetched = false;  // the walk's next entry
  putLongName(b.p);
  EXPECT_EQ(b.take(), "\"second\"");
}

std::string repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// With fitting on, one of the 80 columns stays free, so the quoted text may take 80 - column - 1
// characters. At column 0 that is 79: 77 characters fit between the quotes, and 78 are cut to 74
// plus three full stops. At column 39 the limit is 38 between the quotes.
TEST(Fields, QuotedWriterFitsTheLine) {
  // This letter takes two bytes, so 77 of them are 154 bytes but 77 columns; a limit counted in
  // bytes would cut text that fits.
  const std::string eAcute77 = repeat("\xC3\xA9", 77), eAcute78 = repeat("\xC3\xA9", 78);
  const std::string t77 = std::string(77, 'a');
  // The two ends differ so that the kept side shows: the first 74 characters are b and c, the last
  // 74 are c and e.
  const std::string t78 = std::string(4, 'b') + std::string(70, 'c') + std::string(4, 'e');
  const struct {
    std::string text;
    bool fit;
    uint16_t column;
    QuoteCut cut;
    std::string expected;
  } cases[] = {
      {t77, true, 0, QuoteCut::KeepFront, "\"" + t77 + "\""},
      {t78, true, 0, QuoteCut::KeepFront, "\"" + t78.substr(0, 74) + "...\""},
      {t78, true, 0, QuoteCut::KeepBack, "\"..." + t78.substr(4) + "\""},
      {t78, false, 0, QuoteCut::KeepFront, "\"" + t78 + "\""},
      {std::string(38, 'x'), true, 39, QuoteCut::KeepFront, "\"" + std::string(38, 'x') + "\""},
      {std::string(39, 'x'), true, 39, QuoteCut::KeepFront, "\"" + std::string(35, 'x') + "...\""},
      {"abcdef", true, 78, QuoteCut::KeepBack, "\"...\""},  // no room: only the full stops
      // UTF-8 host names: characters are counted, never cut apart.
      {eAcute77, true, 0, QuoteCut::KeepFront, "\"" + eAcute77 + "\""},
      {eAcute78, true, 0, QuoteCut::KeepFront, "\"" + repeat("\xC3\xA9", 74) + "...\""},
      {eAcute78, true, 0, QuoteCut::KeepBack, "\"..." + repeat("\xC3\xA9", 74) + "\""},
  };
  for (const auto& c : cases) {
    ItemBench b;
    b.p.settings.fitLongNames = c.fit;
    b.p.fields.longNameColumn = c.column;
    putQuoted(b.p, c.text.c_str(), c.text.size(), c.cut);
    std::string written = b.take();
    EXPECT_EQ(written, c.expected);
    // Checks the length of cut lines independently of the expected text. Text that fits is shorter
    // and is passed over, as is column 78, where the five characters of the quoted full stops
    // overrun the limit, and the two-byte letters, since size() counts bytes.
    if (c.fit && c.column + c.text.size() + 2 >= 80 && c.column < 74 && c.text[0] != '\xC3') {
      EXPECT_EQ(written.size(), size_t(80 - c.column - 1));
    }
  }
}

}  // namespace
