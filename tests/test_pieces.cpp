/*
 * Checks the writers that turn the current item into text: path pieces, the coloured name field
 * and the weekday. Each test puts values into the state of an ItemBench, calls a writer on it and
 * compares what take() returns. One bench serves nine writers in a row, so take() has to empty the
 * collected output as well as return it.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/pieces.h"
#include "support/listing_helpers.h"

namespace {

using Piece = void (*)(Program&);

struct PieceRow {
  const char* path;
  bool unc;
  // &F &D &P &N &R &X &S &G &L
  const char* expected[9];
};

TEST(Pieces, EveryPathPieceOfTheItem) {
  // The order must match the columns of expected and the letters in codes, because one index
  // selects from all three.
  const Piece pieces[9] = {putFullPath,  putDirectory,        putDirectoryWithBackslash, putName, putBaseName,
                           putExtension, putPathWithoutDrive, putDirectoryWithoutDrive,  putDrive};
  const PieceRow rows[] = {
      {"C:\\WINDOWS\\WIN.COM",
       false,
       {"C:\\WINDOWS\\WIN.COM", "C:\\WINDOWS", "C:\\WINDOWS\\", "WIN.COM", "WIN", "COM", "\\WINDOWS\\WIN.COM",
        "\\WINDOWS", "C:"}},
      {"C:\\X.TXT", false, {"C:\\X.TXT", "C:\\", "C:\\", "X.TXT", "X", "TXT", "\\X.TXT", "\\", "C:"}},
      {"D:\\DOC\\README",
       false,
       {"D:\\DOC\\README", "D:\\DOC", "D:\\DOC\\", "README", "README", "", "\\DOC\\README", "\\DOC", "D:"}},
      {"\\\\SRV\\DATA\\DIR\\A.TXT",
       true,
       {"\\\\SRV\\DATA\\DIR\\A.TXT", "\\\\SRV\\DATA\\DIR", "\\\\SRV\\DATA\\DIR\\", "A.TXT", "A", "TXT",
        "\\\\SRV\\DATA\\DIR\\A.TXT", "\\\\SRV\\DATA\\DIR", ""}},
  };
  const char* codes = "FDPNRXSGL";
  for (const PieceRow& row : rows) {
    ItemBench b;
    b.setItem(row.path);
    b.p.walk.uncPath = row.unc;
    for (int i = 0; i < 9; ++i) {
      pieces[i](b.p);
      EXPECT_EQ(b.take(), row.expected[i]) << row.path << " &" << codes[i];
    }
  }
}

// The field is 13 wide, twelve for an 8.3 name and one blank. Files come out in lower case,
// directories in upper case.
TEST(Pieces, NameFieldInTheItemColourPaddedInNormal) {
  const struct {
    const char* path;
    uint8_t attribute;
    const char* expected;
  } cases[] = {
      {"C:\\WINDOWS\\WIN.COM", attrArchive, "win.com      "},
      {"C:\\WINDOWS\\SYSTEM", attrDirectory, "SYSTEM       "},
      {"C:\\LONGNAME.EXT", attrArchive, "longname.ext "},
  };
  for (const auto& c : cases) {
    ItemBench b;
    b.setItem(c.path, c.attribute);
    b.p.pager.itemColour = 0x0B;
    b.p.pager.normalColour = 0x07;
    b.p.pager.currentColour = 0x07;
    putNameField(b.p);
    std::string name = std::string(c.expected);
    size_t letters = name.find(' ');
    // WIN.COM takes 7 cells in 0x0B, then 13 - 7 = 6 blanks in 0x07.
    EXPECT_EQ(b.dos.colours, std::string(letters, '\x0B') + std::string(13 - letters, '\x07'));
    EXPECT_EQ(b.take(), c.expected);
    EXPECT_EQ(b.p.pager.currentColour, 0x07);
  }
}

TEST(Pieces, WeekdayNames) {
  const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "---"};
  for (uint8_t day = 0; day < 8; ++day) {
    ItemBench b;
    b.p.walk.entryWeekday = day;
    putWeekday(b.p);
    EXPECT_EQ(b.take(), names[day]);
  }
}

}  // namespace
