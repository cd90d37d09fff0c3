/*
 * Checks, byte for byte, the text a directory listing writes in its display modes. Most tests work
 * on a bench: setItem describes one found item, reportItem counts and lists it, closeDirGroup ends
 * the directory, and take hands back the output to compare. The display state lives on between
 * those calls, so a test that moves to another directory has to clear dirGroupOpen itself before
 * the next header can appear. The later tests run a whole command tail against a drive in memory,
 * which adds the walk, the summary and the exit code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/report.h"
#include "output/display.h"
#include "support/listing_helpers.h"
#include "support/run_helpers.h"

namespace {

const uint16_t jan5 = packDate(1996, 1, 5);
// Use even seconds here: a 16-bit packed time has no room for all 86,400 seconds of a day, and the
// DOS format keeps them in steps of two.
const uint16_t nineFive = packTime(9, 5, 32);

// The worked example's two items, dated Friday 5 Jan 1996 09:05:32.
void winCom(ItemBench& b) {
  b.setItem("C:\\WINDOWS\\WIN.COM", attrArchive, 12345, jan5, nineFive);
  // No walk runs on the bench, so the weekday is given by hand; 5 prints as "Fri". It has to agree
  // with jan5, as the listing shows both.
  b.p.walk.entryWeekday = 5;
}
void systemDir(ItemBench& b) {
  b.setItem("C:\\WINDOWS\\SYSTEM", attrDirectory, 0, jan5, nineFive);
  b.p.walk.entryWeekday = 5;
}

TEST(Display, NormalAndNumberedLinesByteForByte) {
  // File names come out in lower case and directory names in upper case. 12,345 / 1024 is 12.0557,
  // and the K column shows 12.05: the further digits are cut off, not rounded.
  const std::string file = "   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345    12.05 K";
  const std::string dir = "   SYSTEM         Fri Jan  5 1996   9:05:32a  .D...         <Dir>";
  // Guards the expected strings themselves against a slip in counting spaces. The directory line
  // is 12 shorter because it stops after <Dir>, without the K column.
  ASSERT_EQ(file.size(), 77u);
  ASSERT_EQ(dir.size(), 65u);
  for (bool numbered : {false, true}) {
    ItemBench b;
    b.p.settings.numberedListing = numbered;
    winCom(b);
    reportItem(b.p);
    systemDir(b);
    reportItem(b.p);
    closeDirGroup(b.p);
    std::vector<std::string> lines;
    if (numbered) {
      // A numbered line puts the count right-aligned in seven columns before the usual three
      // spaces, and drops the K column. crlf ends every string with a line end, so the last, empty
      // one stands for the blank line that closes the group.
      lines = {"C:\\WINDOWS\\", "      1   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345",
               "      2   SYSTEM         Fri Jan  5 1996   9:05:32a  .D...         <Dir>", ""};
    } else {
      lines = {"C:\\WINDOWS\\", file, dir, ""};
    }
    EXPECT_EQ(b.take(), crlf(lines)) << "numbered " << numbered;
  }
}

TEST(Display, WideNumberPushesTheLineRight) {
  ItemBench b;
  b.p.settings.numberedListing = true;
  // Calling listNormal directly skips reportItem. With the group marked as open no directory
  // header is written, so the output is the one line.
  b.p.display.dirGroupOpen = true;
  // The line shows itemsFound + 1, since an item is counted after it has been listed. 12,344,567
  // takes ten characters where the column has seven, so the rest of the line moves right by three
  // and no digit is lost.
  b.p.display.itemsFound = 12344566;
  winCom(b);
  listNormal(b.p);
  EXPECT_EQ(b.take(), "12,344,567   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345\r\n");
}

TEST(Display, GroupsOneHeaderAndOneEmptyLine) {
  ItemBench b;
  // First directory: three items; second: none.
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    b.setItem(std::string("C:\\DOC\\") + name, attrArchive, 1, jan5, nineFive);
    b.p.walk.entryWeekday = 5;
    reportItem(b.p);
  }
  closeDirGroup(b.p);
  b.p.display.dirGroupOpen = false;  // the walk opens the next directory
  // Closing a directory in which nothing was listed must write nothing, or empty directories would
  // leave stray blank lines.
  closeDirGroup(b.p);
  std::string out = b.take();
  EXPECT_EQ(out.find("C:\\DOC\\\r\n"), 0u);
  // Searching from offset 1 skips the header found at 0, so a second header before B.TXT or C.TXT
  // would be caught.
  EXPECT_EQ(out.find("C:\\DOC\\", 1), std::string::npos);
  // The last file line's K, its line end and one blank line are 5 bytes. A second blank line from
  // the empty directory would make the distance 7.
  EXPECT_EQ(out.size() - out.rfind("K\r\n\r\n"), 5u);
  EXPECT_EQ(b.p.display.itemsFound, 3u);
}

TEST(Display, WideCellsGroupBySeven) {
  ItemBench b;
  b.p.settings.wideColumnsDefault = 5;
  b.p.settings.wideColumns = 5;
  const char* names[] = {"A.TXT", "BB.TXT", "C", "DIR", "E.BAT", "F.COM", "G.EXE"};
  for (const char* name : names) {
    bool isDir = std::string(name) == "DIR";
    b.setItem(std::string("C:\\W\\") + name, isDir ? attrDirectory : attrArchive);
    reportItem(b.p);
  }
  closeDirGroup(b.p);
  // A cell is 15 characters: two spaces and the name padded to 13. Seven names at five to a line
  // leave two on the second line, so closing must first end that line and then write the blank
  // one.
  EXPECT_EQ(b.take(), crlf({"C:\\W\\", "  a.txt          bb.txt         c              DIR            e.bat        ",
                            "  f.com          g.exe        ", ""}));
  // The cell count has to return to 0, or the next directory's first line would break too early.
  EXPECT_EQ(b.p.display.wideCellsUsed, 0);
  // A full last line: closing writes only the empty line.
  ItemBench full;
  full.p.settings.wideColumnsDefault = full.p.settings.wideColumns = 2;
  for (const char* name : {"A", "B"}) {
    full.setItem(std::string("C:\\") + name);
    reportItem(full.p);
  }
  closeDirGroup(full.p);
  EXPECT_EQ(full.take(), crlf({"C:\\", "  a              b            ", ""}));
}

TEST(Display, NakedWritesBarePaths) {
  ItemBench b;
  b.p.settings.displayMode = DisplayMode::Naked;
  b.setItem("C:\\A\\B.TXT");
  reportItem(b.p);
  b.setItem("C:\\A\\SUB", attrDirectory);
  reportItem(b.p);
  closeDirGroup(b.p);
  // Bare paths keep their upper case and get neither a header nor a closing blank line.
  EXPECT_EQ(b.take(), crlf({"C:\\A\\B.TXT", "C:\\A\\SUB"}));
}

// A name byte 01h (a damaged disk image) leaves its line open and FFh is
// left out, as for every string: the text before it is written, none lost.
TEST(Display, NakedPathsWithTheMarkBytesOfStrings) {
  ItemBench b;
  b.p.settings.displayMode = DisplayMode::Naked;
  // The hex escape takes in every hex digit that follows, so the letter after it must lie outside
  // A to F; Y here and Z below end it properly.
  b.setItem("C:\\A\\X\x01Y.TXT");
  reportItem(b.p);
  b.setItem("C:\\A\\\xFFZ.TXT");
  reportItem(b.p);
  closeDirGroup(b.p);
  EXPECT_EQ(b.take(), "C:\\A\\XY.TXTC:\\A\\Z.TXT\r\n");
}

TEST(Display, LongLineWithLongNames) {
  ItemBench b;
  char scratch[528];
  // The bench does no detection of long names, so the machine's support, the setting and the
  // scratch buffer are all set by hand. The buffer must stay alive as long as items are reported.
  b.dos.longNamesSupported = true;
  b.p.settings.lfnAvailable = true;
  b.p.fields.lfnScratch = scratch;
  b.p.fields.lfnScratchSize = sizeof(scratch);
  b.p.settings.displayMode = DisplayMode::Long;
  b.dos.addDrive('C');
  b.dos.addDirectory("C:\\PROGRA~1").longName = "Program Files";
  b.dos.addFile("C:\\PROGRA~1\\MYPROG~1.EXE", 1234567).longName = "My Program.exe";
  b.dos.addDirectory("C:\\PROGRA~1\\COMMON~1").longName = "Common Files";
  // The item carries the short path; the long names in the output come from the entries added to
  // the drive above.
  b.setItem("C:\\PROGRA~1", attrDirectory, 0, jan5);
  reportItem(b.p);
  closeDirGroup(b.p);
  // The next item lies in another directory. Without this its header line would be missing.
  b.p.display.dirGroupOpen = false;
  b.setItem("C:\\PROGRA~1\\MYPROG~1.EXE", attrArchive, 1234567, jan5);
  reportItem(b.p);
  b.setItem("C:\\PROGRA~1\\COMMON~1", attrDirectory, 0, jan5);
  reportItem(b.p);
  closeDirGroup(b.p);
  // The long name starts at offset 39 on files and directories alike: 12 for the short name, 2
  // spaces, 11 for the date, and 14 for the size, which has no commas and stays blank for a
  // directory.
  EXPECT_EQ(b.take(), crlf({"\"C:\\\"", "PROGRA~1      Jan  5 1996              \"Program Files\"", "",
                            "\"C:\\Program Files\\\"", "myprog~1.exe  Jan  5 1996     1234567  \"My Program.exe\"",
                            "COMMON~1      Jan  5 1996              \"Common Files\"", ""}));
}

TEST(Display, LongLinesShortenedUnderFit) {
  ItemBench b;
  char scratch[528];
  b.dos.longNamesSupported = true;
  b.p.settings.lfnAvailable = true;
  b.p.settings.fitLongNames = true;
  b.p.fields.lfnScratch = scratch;
  b.p.fields.lfnScratchSize = sizeof(scratch);
  b.p.settings.displayMode = DisplayMode::Long;
  b.dos.addDrive('C');
  const std::string dirName(90, 'd'), fileName(50, 'f');
  b.dos.addDirectory("C:\\DDDDDD~1").longName = dirName;
  b.dos.addFile("C:\\DDDDDD~1\\FFFFFF~1").longName = fileName;
  b.setItem("C:\\DDDDDD~1\\FFFFFF~1", attrArchive, 0, jan5);
  reportItem(b.p);
  std::string out = b.take();
  std::string header = out.substr(0, out.find("\r\n"));
  // A path that is too long loses its beginning. Two quotes, three dots and the last 74 characters
  // of the path, 73 letters and the backslash, make 79.
  EXPECT_EQ(header, "\"..." + std::string(74 - 1, 'd') + "\\\"");
  EXPECT_EQ(header.size(), 79u);
  // Cuts out the second line: it starts after the header and its two line end bytes, and runs up
  // to the next line end.
  std::string line = out.substr(header.size() + 2, out.find("\r\n", header.size() + 2) - header.size() - 2);
  EXPECT_EQ(line.size(), 79u);
  // A file name loses its end instead: 39 columns, a quote, 35 letters, three dots and a quote
  // make 79.
  EXPECT_EQ(line.substr(39), "\"" + std::string(35, 'f') + "...\"");
}

TEST(Display, AccountingCountsAndSummaryModeWritesNothing) {
  ItemBench b;
  b.p.settings.displayMode = DisplayMode::Summary;
  const struct {
    uint8_t attribute;
    uint32_t size;
  } items[] = {
      {attrArchive, 100},
      {attrArchive | attrHidden, 20},
      {attrSystem, 3},
      {attrDirectory, 999},
      {attrDirectory | attrHidden, 999},
      {attrArchive, 4294967295u},  // the sum goes on past 4 GiB
  };
  for (const auto& item : items) {
    b.setItem("C:\\X", item.attribute, item.size);
    reportItem(b.p);
  }
  EXPECT_EQ(b.take(), "");
  const DisplayState& d = b.p.display;
  EXPECT_EQ(d.itemsFound, 6u);
  EXPECT_EQ(d.filesFound, 4u);
  // The item with the system attribute alone counts as hidden too, next to the one marked hidden.
  EXPECT_EQ(d.hiddenFilesFound, 2u);
  EXPECT_EQ(d.dirsFound, 2u);
  EXPECT_EQ(d.hiddenDirsFound, 1u);
  // 100 + 20 + 3 is 123; the 999 given for the directories is left out. A 32-bit sum would have
  // wrapped round to 122.
  EXPECT_EQ(d.bytesFound, 123u + 4294967295ull);
}

TEST(Display, FirstLimitStopsTheWalkAtItsItem) {
  ItemBench b;
  b.p.settings.displayMode = DisplayMode::Naked;
  b.p.settings.firstLimit = 3;
  int reported = 0;
  WalkStep step = WalkStep::GoOn;
  // The bound of 10 ends the loop even if Stop is not returned, so a failure shows up as a wrong
  // count and not as a hang.
  while (reported < 10 && step == WalkStep::GoOn) {
    b.setItem("C:\\X" + std::to_string(reported++));
    step = reportItem(b.p);
  }
  EXPECT_EQ(step, WalkStep::Stop);
  EXPECT_EQ(reported, 3);  // the third item ended it
  EXPECT_EQ(b.take(), crlf({"C:\\X0", "C:\\X1", "C:\\X2"}));
}

TEST(Display, ModeFlagsTable) {
  const std::pair<DisplayMode, uint8_t> cases[] = {
      {DisplayMode::Normal, 0x81}, {DisplayMode::Summary, 0x80}, {DisplayMode::Batch, 0x00},
      {DisplayMode::Naked, 0x00},  {DisplayMode::Long, 0x81},
  };
  for (const auto& [mode, flags] : cases) {
    ItemBench b;
    b.p.settings.displayMode = mode;
    EXPECT_EQ(modeFlags(b.p), flags);
  }
  ItemBench b;
  b.p.settings.displayMode = DisplayMode::Macro;
  // Macro mode has no fixed flags of its own; it returns what the settings hold.
  b.p.settings.macroFlags = 0x81;
  EXPECT_EQ(modeFlags(b.p), 0x81);
}

// A whole run: the empty line before the walk, groups and the summary.
TEST(Display, WholeRunNormalListing) {
  MachineRun m;
  m.dos.addDrive('C');
  m.dos.addFile("C:\\A.TXT", 12345, jan5, nineFive);
  m.dos.addFile("C:\\SUB\\B.TXT", 1, jan5, nineFive);
  m.dos.addFile("C:\\EMPTY\\NONE.DAT", 1, jan5, nineFive);
  EXPECT_EQ(m.run("*.TXT"), 0);
  std::string out = m.dos.out();
  EXPECT_EQ(out.substr(0, 2), "\r\n");
  EXPECT_NE(out.find("\r\nC:\\\r\n   a.txt   "), std::string::npos);
  EXPECT_NE(out.find("    12.05 K\r\n\r\nC:\\SUB\\\r\n   b.txt   "), std::string::npos);
  // C:\EMPTY has no match for *.TXT, so it must leave no trace: the summary follows straight after
  // the group of C:\SUB. One byte shows as 0.00 K.
  EXPECT_NE(out.find("     0.00 K\r\n\r\n2 items found:  2 files, 0 directories.\r\n"
                     "   Total of file sizes:  12,346 bytes    12.05 K\r\n"),
            std::string::npos)
      << out;
}

// Whole runs on a small drive: C:\WIN.COM, C:\SYSTEM\ with one file.
void smallDrive(MemoryMachine& dos) {
  dos.addDrive('C');
  dos.addFile("C:\\WIN.COM", 12345, jan5, nineFive);
  dos.addDirectory("C:\\SYSTEM").date = jan5;
  dos.lookup("C:\\SYSTEM")->time = nineFive;
  dos.addFile("C:\\SYSTEM\\README", 1536, packDate(2024, 2, 29), packTime(23, 59, 58));
}

// Numbers run on across directories, so readme is 3 under /I. A run without matches exits with 1.
// The blank line comes before the walk in a normal listing, but with /S it belongs to the totals
// and is absent when nothing matches. /F2 stops before C:\SYSTEM is entered, so README is missing
// from the total.
TEST(Display, WholeRunsInEachListing) {
  const struct {
    const char* tail;
    std::vector<std::string> lines;
    int exitCode;
  } cases[] = {
      {"",
       {"", "C:\\", "   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345    12.05 K",
        "   SYSTEM         Fri Jan  5 1996   9:05:32a  .D...         <Dir>", "", "C:\\SYSTEM\\",
        "   readme         Thu Feb 29 2024  11:59:58p  A....          1,536     1.50 K", "",
        "3 items found:  2 files, 1 directory.", "   Total of file sizes:  13,881 bytes    13.55 K"},
       0},
      {"/I",
       {"", "C:\\", "      1   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345",
        "      2   SYSTEM         Fri Jan  5 1996   9:05:32a  .D...         <Dir>", "", "C:\\SYSTEM\\",
        "      3   readme         Thu Feb 29 2024  11:59:58p  A....          1,536", "",
        "3 items found:  2 files, 1 directory.", "   Total of file sizes:  13,881 bytes    13.55 K"},
       0},
      {"/W",
       {"", "C:\\", "  win.com        SYSTEM       ", "", "C:\\SYSTEM\\", "  readme       ", "",
        "3 items found:  2 files, 1 directory.", "   Total of file sizes:  13,881 bytes    13.55 K"},
       0},
      {"/N", {"C:\\WIN.COM", "C:\\SYSTEM", "C:\\SYSTEM\\README"}, 0},
      {"/S", {"", "3 items found:  2 files, 1 directory.", "   Total of file sizes:  13,881 bytes    13.55 K"}, 0},
      {"/F2 /N", {"C:\\WIN.COM", "C:\\SYSTEM"}, 0},
      {"/F2",
       {"", "C:\\", "   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345    12.05 K",
        "   SYSTEM         Fri Jan  5 1996   9:05:32a  .D...         <Dir>", "", "2 items found:  1 file, 1 directory.",
        "   /F2 was specified; there may be more.", "   Total of file sizes:  12,345 bytes    12.05 K"},
       0},
      {"*.COM /UK /N", {"C:\\WIN.COM"}, 0},
      {"*.XYZ", {"", "No matches found."}, 1},
      {"*.XYZ /S", {"No matches found."}, 1},
  };
  for (const auto& c : cases) {
    MachineRun m;
    smallDrive(m.dos);
    EXPECT_EQ(m.run(c.tail), c.exitCode) << c.tail;
    EXPECT_EQ(m.dos.out(), crlf(c.lines)) << c.tail;
  }
}

// /12 and /24 win over the clock that the country brings, in either order, as the last case shows.
// Columns stay aligned: a 24-hour time leaves the place of the a or p blank, and the shorter /UJ
// date gets one more space in front.
TEST(Display, CountrySwitchesChangeDatesAndTimes) {
  const struct {
    const char* tail;
    const char* line;
  } cases[] = {
      {"/US", "   readme         Thu Feb 29 2024  11:59:58p  A....          1,536     1.50 K"},
      {"/UK", "   readme         Thu 29 Feb 2024  23:59:58   A....          1,536     1.50 K"},
      {"/UJ", "   readme         Thu  2024-02-29  23:59:58   A....          1,536     1.50 K"},
      {"/UK /12", "   readme         Thu 29 Feb 2024  11:59:58p  A....          1,536     1.50 K"},
      {"/US /24", "   readme         Thu Feb 29 2024  23:59:58   A....          1,536     1.50 K"},
      {"/24 /US", "   readme         Thu Feb 29 2024  23:59:58   A....          1,536     1.50 K"},
  };
  for (const auto& c : cases) {
    MachineRun m;
    smallDrive(m.dos);
    EXPECT_EQ(m.run(std::string("C:\\SYSTEM\\*.* ") + c.tail), 0) << c.tail;
    // The line ends on both sides make this match a complete line, not part of a longer one.
    EXPECT_NE(m.dos.out().find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << c.tail << "\n"
                                                                                          << m.dos.out();
  }
}

TEST(Display, WholeRunLongListing) {
  MachineRun m;
  // A whole run finds out about long names by itself, so the machine's flag is enough here.
  m.dos.longNamesSupported = true;
  m.dos.addDrive('C');
  m.dos.addDirectory("C:\\PROGRA~1").longName = "Program Files";
  m.dos.lookup("C:\\PROGRA~1")->date = jan5;
  m.dos.addFile("C:\\PROGRA~1\\MYPROG~1.EXE", 1234567, jan5).longName = "My Program.exe";
  EXPECT_EQ(m.run("/L"), 0);
  EXPECT_EQ(m.dos.out(),
            crlf({"", "\"C:\\\"", "PROGRA~1      Jan  5 1996              \"Program Files\"", "",
                  "\"C:\\Program Files\\\"", "myprog~1.exe  Jan  5 1996     1234567  \"My Program.exe\"", "",
                  "2 items found:  1 file, 1 directory.", "   Total of file sizes:  1,234,567 bytes     1.18 M"}));
}

// On the console the screen width sets the cells of a wide line, and the
// names show in their colours with the padding in the normal colour.
TEST(Display, WideCellsFollowTheScreenWidthInColour) {
  MachineRun m;
  m.dos.stdoutIsConsole = true;
  m.bios.columns = 47;  // (47 - 1) / 15 = 3 cells
  m.bios.clearScreen(0x07);
  m.dos.addDrive('C');
  m.dos.addFile("C:\\A.TXT");
  m.dos.addDirectory("C:\\DIR");
  m.dos.addFile("C:\\HID.TXT", 0, 0, 0, attrHidden);
  m.dos.addFile("C:\\D.TXT");
  EXPECT_EQ(m.run("/W /NP"), 0);
  const std::string& shown = m.bios.shown;
  const std::string cells = "  a.txt          DIR            hid.txt      \r\n  d.txt        \r\n\r\n";
  size_t at = shown.find(cells);
  // The offsets below count from this position, so stop here if the text was not found.
  ASSERT_NE(at, std::string::npos) << shown;
  // Attributes of "  a.txt" + padding, "  DIR" ..., "  hid.txt" ...
  auto attributeOf = [&](size_t offset) { return int(m.bios.shownAttributes[at + offset]); };
  EXPECT_EQ(attributeOf(2), 0x07);   // a file in the normal colour
  // Cells start at 0, 15 and 30 and their names two further on, so DIR covers 17 to 19 and hid.txt
  // 32 to 38. Offsets 20 and 39 are the first padding characters after them, where the colour must
  // already be back to normal.
  EXPECT_EQ(attributeOf(17), 0x0B);  // the directory colour
  EXPECT_EQ(attributeOf(20), 0x07);  // its padding
  EXPECT_EQ(attributeOf(32), 0x0E);  // hidden
  EXPECT_EQ(attributeOf(39), 0x07);
}

}  // namespace
