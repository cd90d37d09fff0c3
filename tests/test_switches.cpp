/*
 * Checks the switch table and the loop that reads it, for the command line and for the DELVER
 * variable. Most tests compare two Scans: one lets the real handler read the text, the other is
 * changed directly by an expect function, and describe() turns both states into text, so a field
 * changed by mistake shows up too. The difference between the two sources lies in how a handler's
 * SwitchEnd is used: the command line may drop the rest of a word, DELVER reads on. Whole runs at
 * the end confirm this through the files listed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/environment.h"
#include "output/console.h"
#include "output/help.h"
#include "support/run_helpers.h"
#include "support/scan_helpers.h"

namespace {

using Expect = std::function<void(Program&)>;

struct FormCase {
  const char* text;  // the switch as typed, without its '/'
  // Continue reads on right after the switch. SkipOne passes over the second letter of a
  // two-letter form. SkipWord drops the rest of the word on the command line.
  SwitchEnd end;
  const char* rest;  // what the handler leaves unread
  Expect expect;     // turns a fresh state into the expected one
};

// A captured string and the display mode it selects.
void takeString(Program& p, DisplayMode mode, const char* text) {
  // The captured text ends with the byte 0x01. A /B string has a blank in front of it, so that the
  // file name can follow, and /O and /C strings have none.
  p.settings.displayMode = mode;
  std::strcpy(p.settings.macroString, text);
}

// attrMask holds the attribute bits that are tested and attrValue what they must be. With 0x10 in
// the mask and not in the value, directories are refused; the other bits keep their earlier tests.
void filesOnly(SearchOptions& o) {
  o.attrMask |= 0x10;
  o.attrValue &= uint8_t(~0x10);
}

// Each form of the switch table on the command line: its fields and ending.
TEST(SwitchTable, FormsSetTheirFieldsAndEnd) {
  using E = SwitchEnd;
  // The character after the letter often chooses the meaning: S alone or SX is the Summary mode
  // but S:5 a size range, T or TX is the path search but T9:00 a time, and D+ asks for directories
  // while D:1-31-96 is a date. These rows guard the choice, together with the ending that belongs
  // to it.
  const FormCase cases[] = {
      {"P", E::SkipWord, "", [](Program& p) { p.settings.wideColumns = 0; }},
      {"W", E::SkipWord, "", [](Program& p) { p.settings.wideColumns = 5; }},
      {"I", E::SkipWord, "", [](Program& p) { p.settings.numberedListing = true; }},
      {"S", E::SkipWord, "", [](Program& p) { p.settings.displayMode = DisplayMode::Summary; }},
      {"SX", E::SkipWord, "X", [](Program& p) { p.settings.displayMode = DisplayMode::Summary; }},
      {"S:5", E::SkipWord, "",
       [](Program& p) {
         p.settings.sizeLow = 5;
         p.settings.sizeRangeGiven = true;
       }},
      {"B", E::SkipWord, "", [](Program&) {}},
      {"B3:", E::SkipWord, "", [](Program& p) { p.settings.batchArgCount = 3; }},
      {"B3 X", E::SkipWord, " X", [](Program& p) { p.settings.batchArgCount = 3; }},
      {"O:", E::SkipWord, "", [](Program& p) { p.settings.macroStringGiven = true; }},
      {"C=", E::SkipWord, "",
       [](Program& p) {
         // With no quoted string the switch only notes that it was given; the display mode and the
         // string stay as they were.
         p.settings.macroStringGiven = true;
         p.settings.runCommands = true;
       }},
      // A quoted string is taken whole, blanks, signs and digits in it too.
      {"B3:\"XCOPY /Y /K\" X", E::SkipWord, " X",
       [](Program& p) {
         p.settings.batchArgCount = 3;
         takeString(p, DisplayMode::Batch, "XCOPY /Y /K \x01");
       }},
      {"O\"&N ?\"", E::SkipWord, "",
       [](Program& p) {
         p.settings.macroStringGiven = true;
         takeString(p, DisplayMode::Macro, "&N ?\x01");
       }},
      {"C:\"ECHO 5", E::SkipWord, "",
       [](Program& p) {
         // A string without its closing quote runs to the end of the command line.
         p.settings.macroStringGiven = true;
         p.settings.runCommands = true;
         takeString(p, DisplayMode::Macro, "ECHO 5\x01");
       }},
      {"NR", E::SkipOne, "R", [](Program& p) { p.settings.noRecursion = true; }},
      {"np", E::SkipOne, "p", [](Program& p) { p.pager.linesLeft = 0; }},
      {"NV", E::SkipOne, "V", [](Program& p) { p.pager.colourOutput = false; }},
      {"NX", E::SkipWord, "X", [](Program& p) { p.settings.displayMode = DisplayMode::Naked; }},
      {"N", E::SkipWord, "", [](Program& p) { p.settings.displayMode = DisplayMode::Naked; }},
      {"L+", E::SkipWord, "+", [](Program&) {}},  // no long names on this machine
      {"24", E::SkipOne, "4", [](Program& p) { p.settings.timeStyle = TimeStyle::Hour24; }},
      {"12", E::SkipOne, "2", [](Program& p) { p.settings.timeStyle = TimeStyle::Hour12; }},
      {"T", E::SkipWord, "", [](Program& p) { p.settings.pathSearch = true; }},
      {"TX", E::SkipWord, "X", [](Program& p) { p.settings.pathSearch = true; }},
      {"T9:00", E::Continue, "", [](Program& p) { p.settings.timeLow = 0x4800; }},
      {"X", E::SkipWord, "", [](Program& p) { p.settings.executablesOnly = true; }},
      {"XH", E::SkipWord, "H", [](Program& p) { p.settings.executablesOnly = true; }},
      {"R", E::SkipWord, "", [](Program& p) { p.settings.localHardDrivesOnly = true; }},
      {"H", E::SkipWord, "", [](Program& p) { p.settings.hiddenOrSystemOnly = true; }},
      {"D+X", E::Continue, "X",
       [](Program& p) {
         p.settings.attrMask = p.settings.attrValue = 0x10;
         p.settings.typeSwitchGiven = true;
       }},
      {"D-", E::Continue, "",
       [](Program& p) {
         filesOnly(p.settings);
         p.settings.typeSwitchGiven = true;
       }},
      {"D /X", E::Continue, " /X", [](Program& p) { p.settings.typeSwitchGiven = true; }},
      {"D", E::Continue, "", [](Program& p) { p.settings.typeSwitchGiven = true; }},
      {"dt!", E::Continue, "", [](Program& p) { p.settings.dateLow = p.settings.dateHigh = packDate(1996, 3, 31); }},
      {"D:1-31-96", E::Continue, "", [](Program& p) { p.settings.dateLow = 0x203F; }},
      {"F", E::Continue, "", [](Program& p) { p.settings.firstLimit = 1; }},
      {"F:7X", E::Continue, "X", [](Program& p) { p.settings.firstLimit = 7; }},
      {"F-", E::Continue, "-", [](Program&) {}},
      {"G", E::SkipWord, "", [](Program& p) { p.settings.goToMatch = true; }},
      {"gf", E::SkipWord, "",
       [](Program& p) {
         // /GF is /G with a limit of one item, and /G5 the same with five; /G alone leaves the
         // limit as it is.
         p.settings.goToMatch = true;
         p.settings.firstLimit = 1;
       }},
      {"G5", E::Continue, "",
       [](Program& p) {
         p.settings.goToMatch = true;
         p.settings.firstLimit = 5;
       }},
      {"G:-", E::Continue, "-", [](Program& p) { p.settings.goToMatch = true; }},
      {"M", E::SkipWord, "", [](Program& p) { p.settings.keepDuplicateShares = true; }},
      {"US", E::SkipOne, "S", [](Program& p) { p.settings.country.timeFormat = 0; }},
      {"uk", E::SkipOne, "k",
       [](Program& p) {
         // /UK and /UJ both select the 24-hour clock and differ in the order of the date; /US
         // keeps month first and has 12 hours.
         p.settings.country.dateFormat = 1;
         p.settings.country.timeFormat = 1;
       }},
      {"UJ", E::SkipOne, "J",
       [](Program& p) {
         p.settings.country.dateFormat = 2;
         p.settings.country.timeFormat = 1;
       }},
      {"U:1-31-96", E::Continue, "", [](Program& p) { p.settings.dateLow = 0x203F; }},
      {"UT", E::Continue, "", [](Program& p) { p.settings.dateLow = packDate(1996, 3, 31); }},
      {"K", E::SkipWord, "", [](Program& p) { p.settings.deleteMatches = true; }},
      {"Y", E::SkipWord, "", [](Program& p) { p.settings.noConfirm = true; }},
      {"V", E::SkipWord, "", [](Program& p) { exchangePagerKeys(p); }},
      {"Z:1234X", E::SkipWord, "X", [](Program&) {}},
      {"0", E::SkipWord, "",
       [](Program& p) {
         // /0 is a size range from 0 to 0. The low end is already 0 in a fresh state, so only the
         // high end and the flag change.
         p.settings.sizeRangeGiven = true;
         p.settings.sizeHigh = 0;
       }},
      {"A", E::Continue, "", [](Program&) {}},
      {"A:H+", E::Continue, "", [](Program& p) { p.settings.attrMask = p.settings.attrValue = 0x02; }},
      {"a:a-rh+/X", E::Continue, "/X",
       [](Program& p) {
         // A sign applies to all the letters since the sign before it. Here a- tests 0x20 for off
         // and rh+ tests 0x01 and 0x02 for on: the mask is 0x23 and the value 0x03.
         p.settings.attrMask = 0x23;
         p.settings.attrValue = 0x03;
       }},
      {"A=D+", E::Continue, "",
       [](Program& p) {
         // D within /A counts as a type switch just as /D+ does, so the flag is set here too.
         p.settings.attrMask = p.settings.attrValue = 0x10;
         p.settings.typeSwitchGiven = true;
       }},
      {"A:H+H-", E::Continue, "", [](Program& p) { p.settings.attrMask = 0x02; }},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Both start from the same fresh state, so whatever differs afterwards was done by the handler
    // or by expect.
    Scan got, want;
    std::string rest;
    SwitchEnd end = got.handle(c.text, &rest);
    EXPECT_EQ(got.exitCode, -1);
    EXPECT_EQ(int(end), int(c.end));
    EXPECT_EQ(rest, c.rest);
    c.expect(want.p);
    EXPECT_EQ(describe(got.p), describe(want.p));
  }
}

// The settings a switch may change and the four colours of /Z.
std::string switchState(const Program& p) {
  // describe() does not include the colours, which is why /Z seems to change nothing in the table
  // of forms. They are added here so that its effect can be seen.
  const Pager& g = p.pager;
  return describe(p) + " colours=" + std::to_string(g.normalColour) + "," + std::to_string(g.directoryColour) + "," +
         std::to_string(g.hiddenColour) + "," + std::to_string(g.promptColour);
}

// Each of the 27 letters, in either case, reaches its own handler: a form of
// the letter leaves the effect the help screen gives it, and nothing else.
TEST(SwitchTable, EachLetterReachesItsHandler) {
  struct LetterCase {
    const char* form;
    Expect expect;            // what the form does to the state before it
    // Some forms do nothing to a fresh state: /P resets a column count that is already 0, and /L
    // has no effect until long names are available. Both Scans get this state first.
    Expect before = nullptr;  // a state that lets the effect show
  };
  const LetterCase cases[] = {
      {"P", [](Program& p) { p.settings.wideColumns = 0; }, [](Program& p) { p.settings.wideColumns = 5; }},
      {"A:R+", [](Program& p) { p.settings.attrMask = p.settings.attrValue = 0x01; }},
      {"W", [](Program& p) { p.settings.wideColumns = 5; }},
      {"S", [](Program& p) { p.settings.displayMode = DisplayMode::Summary; }},
      {"B3:", [](Program& p) { p.settings.batchArgCount = 3; }},
      {"O:", [](Program& p) { p.settings.macroStringGiven = true; }},
      {"C:",
       [](Program& p) {
         p.settings.macroStringGiven = true;
         p.settings.runCommands = true;
       }},
      {"N", [](Program& p) { p.settings.displayMode = DisplayMode::Naked; }},
      {"L", [](Program& p) { p.settings.displayMode = DisplayMode::Long; },
       [](Program& p) { p.settings.lfnAvailable = true; }},
      {"I", [](Program& p) { p.settings.numberedListing = true; }},
      {"24", [](Program& p) { p.settings.timeStyle = TimeStyle::Hour24; }},
      {"T", [](Program& p) { p.settings.pathSearch = true; }},
      {"X", [](Program& p) { p.settings.executablesOnly = true; }},
      {"R", [](Program& p) { p.settings.localHardDrivesOnly = true; }},
      {"H", [](Program& p) { p.settings.hiddenOrSystemOnly = true; }},
      {"D+",
       [](Program& p) {
         p.settings.attrMask = p.settings.attrValue = 0x10;
         p.settings.typeSwitchGiven = true;
       }},
      {"F:7", [](Program& p) { p.settings.firstLimit = 7; }},
      {"G", [](Program& p) { p.settings.goToMatch = true; }},
      {"M", [](Program& p) { p.settings.keepDuplicateShares = true; }},
      {"UK",
       [](Program& p) {
         p.settings.country.dateFormat = 1;
         p.settings.country.timeFormat = 1;
       }},
      {"12", [](Program& p) { p.settings.timeStyle = TimeStyle::Hour12; }},
      {"K", [](Program& p) { p.settings.deleteMatches = true; }},
      {"Y", [](Program& p) { p.settings.noConfirm = true; }},
      {"V", [](Program& p) { std::swap(p.pager.lineKey, p.pager.pageKey); }},
      {"Z:1234",  // on black: the colours as given
       [](Program& p) {
         // One digit for each colour, in the order normal, directory, hidden, prompt.
         p.pager.normalColour = 0x01;
         p.pager.directoryColour = 0x02;
         p.pager.hiddenColour = 0x03;
         p.pager.promptColour = 0x04;
       }},
      {"0",
       [](Program& p) {
         p.settings.sizeRangeGiven = true;
         p.settings.sizeHigh = 0;
       }},
  };
  std::string letters;
  for (const LetterCase& c : cases) {
    letters += c.form[0];
    for (bool lower : {false, true}) {
      std::string form = c.form;
      // Only the first character changes case. A digit stays the same in both passes.
      form[0] = lower ? toLower(form[0]) : form[0];
      SCOPED_TRACE(form);
      Scan got, want;
      if (c.before != nullptr) {
        c.before(got.p);
        c.before(want.p);
      }
      const std::string unchanged = switchState(want.p);
      got.handle(form);
      c.expect(want.p);
      EXPECT_EQ(got.exitCode, -1);
      // Without this check a letter whose handler does nothing would pass unnoticed as long as its
      // expect was wrong in the same way.
      EXPECT_NE(switchState(got.p), unchanged);
      EXPECT_EQ(switchState(got.p), switchState(want.p));
    }
  }
  // "?" shows the main help screen and ends the run.
  Scan help;
  help.handle("?");
  EXPECT_EQ(help.exitCode, 16);
  // The help asked for with ? goes to standard output, unlike the help that follows an error, but
  // the exit code is 16 as well.
  EXPECT_EQ(help.dos.out(), helpText(mainHelpText));
  letters += '?';

  // The table has these letters and no others.
  EXPECT_EQ(letters, "PAWSBOCNLI2TXRHDFGMU1KYVZ0?");
  // The lower-case letters are refused as well: findSwitch() compares upper case only, so its
  // callers have to convert the letter before they look it up.
  for (char c : std::string("EJQ3456789!@#&*+\"abz")) EXPECT_EQ(findSwitch(c), nullptr) << c;
}

TEST(SwitchTable, DisplayModeSwitchesReplaceEachOther) {
  Scan s;
  s.handle("W");
  s.handle("I");
  // The wide and the numbered listing exclude each other, and the later switch wins by clearing
  // the earlier one.
  EXPECT_EQ(s.p.opt.wideColumns, 0);
  EXPECT_TRUE(s.p.opt.numberedListing);
  s.handle("S");
  s.handle("P");
  // /P goes back to the plain listing and undoes the numbering and the Summary mode together.
  EXPECT_EQ(s.p.opt.displayMode, DisplayMode::Normal);
  EXPECT_FALSE(s.p.opt.numberedListing);
  s.handle("F5");
  s.handle("F-");
  EXPECT_EQ(s.p.opt.firstLimit, 0);
  s.handle("D+");
  s.handle("D");
  // /D without a sign removes the type test that /D+ had set, which lets the command line cancel a
  // default from DELVER.
  EXPECT_EQ(s.p.opt.attrMask, 0);
}

TEST(SwitchTable, LongNameSwitchWhenAvailable) {
  struct {
    const char* text;
    bool paging;
    // /L alone takes this from pagingActive. A sign overrides it: L+ fits the names without
    // paging, and L- does not fit them even with paging on.
    bool fit;
    const char* rest;
  } cases[] = {{"L", true, true, ""}, {"L", false, false, ""}, {"L+", false, true, ""}, {"L-X", true, false, "X"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Scan s;
    s.p.settings.lfnAvailable = true;
    s.p.pager.pagingActive = c.paging;
    std::string rest;
    EXPECT_EQ(s.handle(c.text, &rest), SwitchEnd::SkipWord);
    EXPECT_EQ(s.p.opt.displayMode, DisplayMode::Long);
    EXPECT_EQ(s.p.opt.fitLongNames, c.fit);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(SwitchTable, CountrySwitchesSetSeparators) {
  Scan s;
  // The fields begin with values other than those /US sets, so each check below fails if its field
  // is left out.
  s.p.settings.country = CountryInfo{1, '.', ',', '.', 1};
  s.handle("US");
  const CountryInfo& c = s.p.opt.country;
  EXPECT_EQ(c.dateFormat, 0);
  EXPECT_EQ(c.timeFormat, 0);
  EXPECT_EQ(c.timeSeparator, ':');
  EXPECT_EQ(c.thousandsSeparator, ',');
  EXPECT_EQ(c.decimalSeparator, '.');
}

// What search preparation makes of the switches before the walk.
TEST(SwitchTable, SettledBySearchPreparation) {
  // Some switches only record a wish, and the search preparation decides once all are read. /12
  // and /24 override the clock of the country whatever their order with /UK, and the later of the
  // two wins. /R is dropped when a drive is named. A size range or /X restricts the search to
  // files, even against /D+, and keeps other attribute tests: /X /A:H+ ends as mask 0x12 and value
  // 0x02.
  struct {
    const char* tail;
    uint8_t timeFormat;
    bool localOnly;
    uint8_t attrMask, attrValue;
  } cases[] = {
      {"/24", 1, false, 0, 0},     {"/12", 0, false, 0, 0},       {"/24 /12", 0, false, 0, 0},
      {"/12/24", 1, false, 0, 0},  {"/UK /12", 0, false, 0, 0},   {"/US", 0, false, 0, 0},
      {"/UJ", 1, false, 0, 0},     {"/R", 0, true, 0, 0},         {"C: /R", 0, false, 0, 0},
      {"/S:5", 0, false, 0x10, 0}, {"/0 /D+", 0, false, 0x10, 0}, {"/X /A:H+", 0, false, 0x12, 0x02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Scan s;
    // The format starts at 12 hours, so a 1 in the table can only come from the switches.
    s.p.settings.country.timeFormat = 0;
    s.tail(c.tail);
    EXPECT_EQ(s.p.opt.country.timeFormat, c.timeFormat);
    EXPECT_EQ(s.p.opt.localHardDrivesOnly, c.localOnly);
    EXPECT_EQ(s.p.opt.attrMask, c.attrMask);
    EXPECT_EQ(s.p.opt.attrValue, c.attrValue);
  }
}

// The same words in DELVER: nothing after a switch is dropped, /K and /Y do
// nothing, and type switches leave typeSwitchGiven off.
TEST(DefaultSwitches, GrammarOfTheVariable) {
  struct {
    const char* value;
    Expect expect;
  } cases[] = {
      {"XH",
       [](Program& p) {
         // X would drop the H on the command line. Here each letter is read as a switch of its
         // own, with or without a slash.
         p.settings.executablesOnly = true;
         p.settings.hiddenOrSystemOnly = true;
       }},
      {"/NPX",
       [](Program& p) {
         // P belongs to the two-letter form NP and is passed over; X is the next switch. In /NX
         // below, X is no part of N and is therefore a switch as well.
         p.pager.linesLeft = 0;
         p.settings.executablesOnly = true;
       }},
      {"/NX",
       [](Program& p) {
         p.settings.displayMode = DisplayMode::Naked;
         p.settings.executablesOnly = true;
       }},
      {"/K /Y", [](Program&) {}},
      {"/D+", [](Program& p) { p.settings.attrMask = p.settings.attrValue = 0x10; }},
      {"/A:D-H+",
       [](Program& p) {
         p.settings.attrMask = 0x12;
         p.settings.attrValue = 0x02;
       }},
      {"/B,X", [](Program& p) { p.settings.executablesOnly = true; }},
      {"/O: /X",
       [](Program& p) {
         p.settings.macroStringGiven = true;
         p.settings.executablesOnly = true;
       }},
      {"/GF",
       [](Program& p) {
         p.settings.goToMatch = true;
         p.settings.firstLimit = 1;
       }},
      {"/UK/D:1-2-96R",
       [](Program& p) {
         // The country switch works for the date after it in the variable too: 1-2-96 is read as 1
         // February. The R right behind the date is the next switch.
         p.settings.country.dateFormat = 1;
         p.settings.country.timeFormat = 1;
         p.settings.dateLow = packDate(1996, 2, 1);
         p.settings.localHardDrivesOnly = true;
       }},
      {"S:1K\r/24",
       [](Program& p) {
         // A control character between two switches is passed over like a blank.
         p.settings.sizeLow = 1024;
         p.settings.sizeRangeGiven = true;
         p.settings.timeStyle = TimeStyle::Hour24;
       }},
      {"/V/V", [](Program&) {}},
      {"/O:\"&N /H\"X",
       [](Program& p) {
         // The slash and the letter inside the quotes belong to the string; reading goes on behind
         // the closing quote.
         p.settings.macroStringGiven = true;
         takeString(p, DisplayMode::Macro, "&N /H\x01");
         p.settings.executablesOnly = true;
       }},
      {"/T:9:00!X",
       [](Program& p) {
         // 0x481F is 0x4800 with all five bits of the seconds set, so the range covers the whole
         // minute from 9:00.
         p.settings.timeLow = 0x4800;
         p.settings.timeHigh = 0x481F;
         p.settings.executablesOnly = true;
       }},
      {"/Z:1234X", [](Program& p) { p.settings.executablesOnly = true; }},
      {"/F5H",
       [](Program& p) {
         p.settings.firstLimit = 5;
         p.settings.hiddenOrSystemOnly = true;
       }},
      {"/NRV",
       [](Program& p) {
         p.settings.noRecursion = true;
         // The keys are exchanged and not set, so one /V has an effect and the /V/V above has
         // none.
         exchangePagerKeys(p);
       }},
      {"/12X0",
       [](Program& p) {
         p.settings.timeStyle = TimeStyle::Hour12;
         p.settings.executablesOnly = true;
         p.settings.sizeRangeGiven = true;
         p.settings.sizeHigh = 0;
       }},
      {"", [](Program&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Scan got, want;
    EXPECT_EQ(got.defaults(c.value), -1);
    // The flag that tells handlers they are reading the variable must be off again, or the command
    // line would be read by the rules for DELVER.
    EXPECT_FALSE(got.p.source.parsingDefaultSwitches);
    c.expect(want.p);
    EXPECT_EQ(describe(got.p), describe(want.p));
  }
}

TEST(DefaultSwitches, UnknownLetterEndsWithItsMessage) {
  struct {
    const char* value;
    const char* letter;
  } cases[] = {{"/Q", "Q"}, {"Xq", "Q"}, {"/XH /E", "E"}, {"/L+", "+"}};
  // The message shows the letter in upper case, however it was typed. Without long names /L does
  // not take the plus sign, so the loop meets it as a switch of its own and names it; on the
  // command line it would be dropped with the rest of the word.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Scan s;
    EXPECT_EQ(s.defaults(c.value), 16);
    EXPECT_EQ(s.dos.errorOutput,
              std::string("\r\nError:  Illegal switch \"") + c.letter + "\" in DELVER variable!\r\n");
    EXPECT_EQ(s.dos.fileOutput, "");
  }
}

TEST(DefaultSwitches, EnvironmentLookup) {
  Scan s;
  // The entries before the real COMSPEC are traps: one has a longer name and one is in lower case.
  // A match needs the whole name with its equals sign, in the same case.
  s.dos.setEnvironment({"COMSPECX=no", "comspec=no", "COMSPEC=C:\\DOS\\COMMAND.COM", "DELVER=", "PATH=C:\\;D:\\"});
  s.p.settings.envSegment = s.dos.environment();
  EXPECT_STREQ(findEnvironmentVariable(s.p, "COMSPEC="), "C:\\DOS\\COMMAND.COM");
  EXPECT_STREQ(findEnvironmentVariable(s.p, "PATH="), "C:\\;D:\\");
  // A variable that is set but empty gives an empty string; a null pointer means that it is not
  // there at all.
  EXPECT_STREQ(findEnvironmentVariable(s.p, "DELVER="), "");
  EXPECT_EQ(findEnvironmentVariable(s.p, "PAT="), nullptr);
  s.dos.setEnvironment({});
  s.p.settings.envSegment = s.dos.environment();
  EXPECT_EQ(findEnvironmentVariable(s.p, "PATH="), nullptr);
  // Without an environment segment the search must end at once, since there is nothing to walk
  // through.
  s.p.settings.envSegment = nullptr;
  EXPECT_EQ(findEnvironmentVariable(s.p, "PATH="), nullptr);
}

TEST(DefaultSwitches, NoEnvironmentNoComspec) {
  Scan s;
  s.dos.clearEnvironment();
  // Scanning the default switches also looks up COMSPEC and keeps it in opt, so a missing
  // environment must leave it null.
  scanDefaultSwitches(s.p);
  EXPECT_EQ(s.p.opt.comspec, nullptr);
  Scan t;
  t.defaults("X");
  EXPECT_STREQ(t.p.opt.comspec, "C:\\COMMAND.COM");
}

// Whole runs: the command line drops the rest of a word, DELVER does not,
// and the command line comes after DELVER.
struct RunCase {
  // Null means that the variable is not set.
  const char* delver;
  const char* tail;
  int code;
  std::vector<std::string> out;
};

// The sizes 1, 2 and 3 let a range such as /S:2,3 leave out exactly A.EXE. There is a hidden and a
// plain item of both kinds, so /H and /D+ each give a different list. Files and directories are
// listed in the order in which they are added here.
void endingsMachine(MemoryMachine& dos) {
  dos.addFile("C:\\A.EXE", 1);
  dos.addFile("C:\\H.EXE", 2, 0, 0, attrArchive | attrHidden);
  dos.addFile("C:\\B.TXT", 3);
  dos.addDirectory("C:\\DIR");
  dos.addDirectory("C:\\HID", attrDirectory | attrHidden);
}

TEST(SwitchLoop, EndingsOnTheCommandLineAndInDelver) {
  // The pairs show the difference: /XH on the command line keeps only /X and lists both programs,
  // while XH in DELVER applies both and lists the hidden one. Since /D+ reads on, /D+H and /D+/H
  // give the same result. An /A or /D on the command line replaces the test of the same bit from
  // DELVER. Letters without a slash after a file mask are switches as well.
  const RunCase cases[] = {
      {nullptr, "/N /XH", 0, {"C:\\A.EXE", "C:\\H.EXE"}},
      {"XH", "/N", 0, {"C:\\H.EXE"}},
      {nullptr, "/N /HD+", 0, {"C:\\H.EXE", "C:\\HID"}},
      {"HD+", "/N", 0, {"C:\\HID"}},
      {nullptr, "/N /D+H", 0, {"C:\\HID"}},
      {nullptr, "/N /D+/H", 0, {"C:\\HID"}},
      {nullptr, "/N /NPH", 0, {"C:\\A.EXE", "C:\\H.EXE", "C:\\B.TXT", "C:\\DIR", "C:\\HID"}},
      {"/NPH", "/N", 0, {"C:\\H.EXE", "C:\\HID"}},
      {nullptr, "*.* h n", 0, {"C:\\H.EXE", "C:\\HID"}},
      {"/D+", "/N", 0, {"C:\\DIR", "C:\\HID"}},
      {"/D+", "/N /D", 0, {"C:\\A.EXE", "C:\\H.EXE", "C:\\B.TXT", "C:\\DIR", "C:\\HID"}},
      {"/A:H+", "/N/A:H-D-", 0, {"C:\\A.EXE", "C:\\B.TXT"}},
      {"/K", "/N/H", 0, {"C:\\H.EXE", "C:\\HID"}},
      {nullptr, "/N /S:2,3", 0, {"C:\\H.EXE", "C:\\B.TXT"}},
      {nullptr, "/N /S:2,3H", 0, {"C:\\H.EXE", "C:\\B.TXT"}},
      {nullptr, "/N /0", 1, {}},
      {nullptr, "/B:\"XCOPY /Y /K\" /N /H", 0, {"C:\\H.EXE", "C:\\HID"}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(std::string(c.delver ? c.delver : "-") + " | " + c.tail);
    MachineRun m;
    endingsMachine(m.dos);
    // Setting the environment replaces it as a whole, so DELVER is then its only variable.
    if (c.delver != nullptr) m.dos.setEnvironment({std::string("DELVER=") + c.delver});
    EXPECT_EQ(m.run(c.tail), c.code);
    EXPECT_EQ(m.dos.out(), crlf(c.out));
    // None of the combinations may raise an error: dropped letters are passed over in silence.
    EXPECT_EQ(m.dos.errorOutput, "");
  }
}

}  // namespace
