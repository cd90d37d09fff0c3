// The pure mappings of the Windows host: names, dates, errors, the
// environment block and the command tail.
#include <gtest/gtest.h>

#include "core/dos_date.h"
#include "host/windows/win_mapping.h"
#include "platform/find_entry.h"
#include "win/fake_win32.h"

TEST(WinMapping, ShortNamesFromAliasesOrValidNames) {
  struct Case {
    const char* name;
    const char* alias;
    const char* expected;
  } cases[] = {
      {"Long Folder Name", "LONGFO~1", "LONGFO~1"},  // NTFS' own alias
      {"readme.txt", "", "README.TXT"},              // lower-case 8.3: NTFS gives no alias
      {"A&B.TXT", "", "A&B.TXT"},                    // cmd.exe syntax is valid 8.3
      {"Copy (2).txt", "", ""},                      // a space: no 8.3 name of its own
      {"toolongname.txt", "", ""},                   // 8.3 creation off: none
      {"a.b.c", "", ""},
      {"NAME.", "", ""},
      {"x+y.txt", "", ""},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each bad row by its name.
  for (const Case& c : cases) EXPECT_EQ(shortNameOf(c.name, c.alias), c.expected) << c.name;
}

TEST(WinMapping, NameSurrogatesAreNoDirectories) {
  WinFindData junction;
  junction.attributes = win::fileAttributeDirectory | win::fileAttributeHidden | win::fileAttributeSystem |
                        win::fileAttributeReparsePoint;
  junction.reparseTag = win::reparseTagMountPoint;
  EXPECT_TRUE(isNameSurrogate(junction));
  // The whole value is compared: the directory bit set in the input must be gone, while hidden and
  // system pass through.
  EXPECT_EQ(dosAttributesOf(junction), attrHidden | attrSystem);
  // The copy keeps the attributes, directory bit included, so the result below depends on the tag
  // alone.
  WinFindData symlink = junction;
  symlink.reparseTag = win::reparseTagSymlink;
  EXPECT_EQ(dosAttributesOf(symlink) & attrDirectory, 0);
  // A reparse point that stands for no other place (a dedup file, say)
  // keeps its kind.
  WinFindData other = junction;
  // Windows marks a name surrogate by bit 0x20000000 of the tag, which is clear here.
  other.reparseTag = 0x80000013;
  EXPECT_FALSE(isNameSurrogate(other));
  EXPECT_EQ(dosAttributesOf(other) & attrDirectory, attrDirectory);
}

TEST(WinMapping, DatesClampedToTheDosRange) {
  struct Case {
    WinTime local;
    // DOS time counts in steps of two seconds, so 13:07:09 packs as 13:07:08. Out-of-range dates
    // move the time as well: 1979 gives the first moment of 1980, 2108 the last one of 2107.
    uint16_t date, time;
  } cases[] = {
      {{2024, 3, 5, 13, 7, 9}, packDate(2024, 3, 5), packTime(13, 7, 8)},
      {{1979, 12, 31, 23, 59, 59}, packDate(1980, 1, 1), 0},
      {{2108, 1, 1, 0, 0, 0}, packDate(2107, 12, 31), packTime(23, 59, 58)},
  };
  for (const Case& c : cases) {
    uint16_t date = 0, time = 0;
    packWinTime(c.local, date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
  // 2000 is a leap year although it is a century, so a round trip through file time must keep 29
  // February.
  WinTime t = calendarOf(fileTimeOf(2000, 2, 29, 23, 59, 58));
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.second, 58);
  // 2^32 is one past the largest 32-bit size; plain truncation would give 0.
  EXPECT_EQ(clampWinSize(0x100000000ull), 0xFFFFFFFFu);
}

// The bytes of a literal, its NULs included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  // The explicit length is needed because a string built from the pointer alone would stop at the
  // first NUL. N also counts the literal's closing NUL, hence N - 1.
  return std::string(text, N - 1);
}

TEST(WinMapping, EnvironmentNamesUpperCasedAndDriveEntriesDropped) {
  std::string strings =
      bytes("=C:=C:\\work\0ComSpec=C:\\WINDOWS\\system32\\cmd.exe\0Path=C:\\Program Files\\x\0tmp=C:\\T\0");
  std::string block = dosEnvironmentBlock(strings, true, "C:\\PROGRA~1\\X");
  // Names change case but values do not, and PATH takes its value from the third argument. The
  // last two NULs are the end of TMP and the end of the block.
  EXPECT_EQ(block, bytes("COMSPEC=C:\\WINDOWS\\system32\\cmd.exe\0PATH=C:\\PROGRA~1\\X\0TMP=C:\\T\0\0"));
}

TEST(WinMapping, TheTailIsTheRawTextAfterTheProgramName) {
  struct Case {
    const wchar_t* line;
    const wchar_t* tail;
  } cases[] = {
      {L"delver.exe *.TXT /S", L"*.TXT /S"},
      {L"\"C:\\Program Files\\delver.exe\"  /O:\"&#2 &W\"", L"/O:\"&#2 &W\""},
      {L"C:\\tools\\delver.exe", L""},
      {L"delver \"a  b\"  ", L"\"a  b\"  "},
  };
  // Blanks between program name and tail are dropped, but quotes, inner blanks and trailing blanks
  // stay, as in the last row.
  for (const Case& c : cases) EXPECT_EQ(std::wstring(commandTailOf(c.line)), c.tail);
}

TEST(WinMapping, Utf8BothWays) {
  std::wstring text = L"caf\u00E9 \u20AC";
  EXPECT_EQ(utf8Of(text), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(wideOfUtf8(utf8Of(text)), text);
}
