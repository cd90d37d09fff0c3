// Whole outputs of build/delver on small trees, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

// C:\ holds DOCS\README.TXT, "Program Files\My Program.exe" and WIN.COM.
struct ListingTree {
  TempTree tree;
  ListingTree() {
    // The date is a leap day two seconds before midnight, so a mistake in the day, the month or
    // the clock shows up in the line. 1536 bytes comes to exactly 1.50 K.
    tree.file("DOCS/README.TXT", std::string(1536, 'r'), 2024, 2, 29, 23, 59, 58);
    tree.file("Program Files/My Program.exe", std::string(1048576, 'p'), 1996, 1, 5, 9, 5, 32);
    tree.file("WIN.COM", std::string(12345, 'w'), 1996, 1, 5, 9, 5, 32);
    // The directories are touched after their files exist, because creating an entry updates the
    // modification time of its directory. In the other order DOCS and Program Files would show the
    // time of the test run.
    tree.touch("DOCS", 1996, 1, 31, 0, 0, 0);
    tree.touch("Program Files", 1996, 1, 31, 12, 30, 0);
  }
  ProcessResult run(std::vector<std::string> args) { return runDelver(args, {{"DELVER_DRIVES", "C=" + tree.root()}}); }
};

// Midnight prints as 12:00:00a, not as hour 0. Directories are shown in upper case and files in
// lower case.
const std::string docsLine = "   DOCS           Wed Jan 31 1996  12:00:00a  .D...         <Dir>";
const std::string programLine = "   PROGRA~1       Wed Jan 31 1996  12:30:00p  .D...         <Dir>";
// 12345 / 1024 is 12.0557, so 12.05 shows that the figure is cut, not rounded to 12.06.
const std::string winLine = "   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345    12.05 K";
const std::string readmeLine = "   readme.txt     Thu Feb 29 2024  11:59:58p  A....          1,536     1.50 K";
// The alias drops the blank of "My Program", keeps six characters and adds ~1. At 1024 * 1024
// bytes the unit changes from K to M.
const std::string myProgramLine = "   myprog~1.exe   Fri Jan  5 1996   9:05:32a  A....      1,048,576     1.00 M";
const std::string countLine = "5 items found:  3 files, 2 directories.";
// 1,536 + 12,345 + 1,048,576 = 1,062,457, which is 1.013 M and prints as 1.01. Directories add
// nothing to the sum.
const std::string totalLine = "   Total of file sizes:  1,062,457 bytes     1.01 M";

// The walk lists the root's entries before it goes down, so /N gives WIN.COM ahead of
// DOCS\README.TXT and /I numbers the root 1 to 3, then goes on with 4 and 5. /F2 stops at the two
// directories, drops the size total and adds a notice; /F9 lies above the five items, so nothing
// is cut.
TEST(EndToEndListings, WholeOutputsInEveryListing) {
  ListingTree t;
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;
    // 1 when nothing matched; a search that /F cut short still ends with 0.
    int exitCode;
  } cases[] = {
      {{"C:"},
       {"", "C:\\", docsLine, programLine, winLine, "", "C:\\DOCS\\", readmeLine, "", "C:\\PROGRA~1\\", myProgramLine,
        "", countLine, totalLine},
       0},
      {{"C:", "/I"},
       {"", "C:\\", "      1" + docsLine, "      2" + programLine,
        "      3   win.com        Fri Jan  5 1996   9:05:32a  A....         12,345", "", "C:\\DOCS\\",
        "      4   readme.txt     Thu Feb 29 2024  11:59:58p  A....          1,536", "", "C:\\PROGRA~1\\",
        "      5   myprog~1.exe   Fri Jan  5 1996   9:05:32a  A....      1,048,576", "", countLine, totalLine},
       0},
      {{"C:", "/W"},
       {"", "C:\\", "  DOCS           PROGRA~1       win.com      ", "", "C:\\DOCS\\", "  readme.txt   ", "",
        "C:\\PROGRA~1\\", "  myprog~1.exe ", "", countLine, totalLine},
       0},
      {{"C:", "/N"},
       {"C:\\DOCS", "C:\\PROGRA~1", "C:\\WIN.COM", "C:\\DOCS\\README.TXT", "C:\\PROGRA~1\\MYPROG~1.EXE"},
       0},
      {{"C:", "/S"}, {"", countLine, totalLine}, 0},
      {{"C:", "/F2"},
       {"", "C:\\", docsLine, programLine, "", "2 items found:  0 files, 2 directories.",
        "   /F2 was specified; there may be more."},
       0},
      {{"C:", "/F9", "/N"},
       {"C:\\DOCS", "C:\\PROGRA~1", "C:\\WIN.COM", "C:\\DOCS\\README.TXT", "C:\\PROGRA~1\\MYPROG~1.EXE"},
       0},
      {{"C:*.EXE", "/S"},
       {"", "1 item found:  1 file, 0 directories.", "   Total of file sizes:  1,048,576 bytes     1.00 M"},
       0},
      {{"C:*.XYZ"}, {"", "No matches found."}, 1},
      {{"C:*.XYZ", "/N"}, {}, 1},
  };
  for (const auto& c : cases) {
    ProcessResult r = t.run(c.args);
    // The switch names the case where there is one. /N and /S each label two cases, which the
    // printed output tells apart.
    std::string label = c.args.size() > 1 ? c.args[1] : c.args[0];
    EXPECT_EQ(r.out, crlf(c.lines)) << label;
    EXPECT_EQ(r.exitCode, c.exitCode) << label;
    // A search without matches is not an error: under /N the exit code is its one sign.
    EXPECT_EQ(r.err, "") << label;
  }
}

// /UK and /UJ bring a 24-hour clock along with their date order. /12 sets the clock back without
// touching the date, and /24 alone keeps the US date. A 24-hour time has a blank where the a or p
// would stand, so the columns after it do not move.
TEST(EndToEndListings, CountrySwitchesChangeDatesAndTimes) {
  ListingTree t;
  const struct {
    std::vector<std::string> switches;
    std::string line;
  } cases[] = {
      {{"/US"}, "   readme.txt     Thu Feb 29 2024  11:59:58p  A....          1,536     1.50 K"},
      {{"/UK"}, "   readme.txt     Thu 29 Feb 2024  23:59:58   A....          1,536     1.50 K"},
      {{"/UJ"}, "   readme.txt     Thu  2024-02-29  23:59:58   A....          1,536     1.50 K"},
      {{"/UK", "/12"}, "   readme.txt     Thu 29 Feb 2024  11:59:58p  A....          1,536     1.50 K"},
      {{"/UJ", "/12"}, "   readme.txt     Thu  2024-02-29  11:59:58p  A....          1,536     1.50 K"},
      {{"/24"}, "   readme.txt     Thu Feb 29 2024  23:59:58   A....          1,536     1.50 K"},
  };
  for (const auto& c : cases) {
    // Naming DOCS leaves out the root's entries, so the single file line is what differs between
    // the cases.
    std::vector<std::string> args = {"C:\\DOCS\\*.*"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessResult r = t.run(args);
    EXPECT_EQ(r.out, crlf({"", "C:\\DOCS\\", c.line, "", "1 item found:  1 file, 0 directories.",
                           "   Total of file sizes:  1,536 bytes     1.50 K"}))
        << c.switches[0];
    EXPECT_EQ(r.exitCode, 0);
  }
}

// The short alias comes first and the host's own name follows in quotes, with its case and blanks
// kept. Sizes lose their thousands commas here, and directories leave that column blank.
TEST(EndToEndListings, LongListingWithLongHostNames) {
  ListingTree t;
  ProcessResult r = t.run({"C:", "/L"});
  EXPECT_EQ(r.out, crlf({"", "\"C:\\\"", "DOCS          Jan 31 1996              \"DOCS\"",
                         "PROGRA~1      Jan 31 1996              \"Program Files\"",
                         "win.com       Jan  5 1996       12345  \"WIN.COM\"", "", "\"C:\\DOCS\\\"",
                         "readme.txt    Feb 29 2024        1536  \"README.TXT\"", "", "\"C:\\Program Files\\\"",
                         "myprog~1.exe  Jan  5 1996     1048576  \"My Program.exe\"", "", countLine, totalLine}));
  EXPECT_EQ(r.exitCode, 0);
}

// /L- writes long names whole, while /L+ cuts them so that a line ends at column 79. A directory
// heading loses its beginning and a file name its end.
TEST(EndToEndListings, LongNamesBeyondTheLineFitOnlyUnderPlus) {
  TempTree tree;
  const std::string dirName = "A directory name that is far too long for one line of the screen";
  const std::string fileName = "And a file name that is longer than the room left after column 39.txt";
  // Nesting the 64-character name twice makes a path of 3 + 64 + 1 + 64 + 1 = 133 characters, far
  // beyond one line.
  tree.file(dirName + "/" + dirName + "/" + fileName, "x", 1996, 1, 5);
  const std::string longDir = "C:\\" + dirName + "\\" + dirName + "\\";
  for (const char* variant : {"/L-", "/L+"}) {
    ProcessResult r = runDelver({"C:*.TXT", variant}, {{"DELVER_DRIVES", "C=" + tree.root()}});
    std::string header, name;
    if (std::string(variant) == "/L-") {
      header = "\"" + longDir + "\"";
      name = "\"" + fileName + "\"";
    } else {
      header = "\"...";
      // The quote and dots take 4 columns, the last 74 characters of the path follow, and the
      // closing quote makes 79.
      header.append(longDir, longDir.size() - 74, 74).append("\"");
      // The columns before the name take 39, which leaves 40: two quotes, three dots and 35
      // characters of the name.
      name = "\"" + fileName.substr(0, 35) + "...\"";
    }
    EXPECT_EQ(r.out, crlf({"", header, "andafi~1.txt  Jan  5 1996           1  " + name, "",
                           "1 item found:  1 file, 0 directories.", "   Total of file sizes:  1 byte      0.00 K"}))
        << variant;
    EXPECT_EQ(r.exitCode, 0);
  }
}

// Runs build/delver on a pseudo-terminal of the given width with no input;
// the output with its colour sequences removed, and the exit code (-1 when
// the run did not end within five seconds).
ProcessResult runOnTerminal(const std::vector<std::string>& args, const std::string& drives, unsigned short columns) {
  PtyRun run(args, {{"DELVER_DRIVES", drives}}, 25, columns);
  ProcessResult result;
  // The output is read after the run has finished, so that none of it is missed.
  result.exitCode = run.finish(5000);
  result.out = withoutColours(run.out);
  return result;
}

// A cell is 15 columns wide: two blanks and a name padded to 13. At 47 columns three cells take 45
// and a fourth would need 60, so the five items break into rows of three and two.
TEST(EndToEndListings, WideCellsFollowTheTerminalWidth) {
  TempTree tree;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) tree.file(name);
  tree.dir("DIR");
  const struct {
    unsigned short columns;
    std::vector<std::string> lines;
  } cases[] = {
      {47, {"", "C:\\", "  a.txt          b.txt          c.txt        ", "  d.txt          DIR          ", ""}},
      // Five cells fill the line; six leave one free.
      {80, {"", "C:\\", "  a.txt          b.txt          c.txt          d.txt          DIR          ", ""}},
      {100, {"", "C:\\", "  a.txt          b.txt          c.txt          d.txt          DIR          ", ""}},
  };
  for (const auto& c : cases) {
    ProcessResult r = runOnTerminal({"C:", "/W", "/NP"}, "C=" + tree.root(), c.columns);
    std::vector<std::string> lines = c.lines;
    // The summary does not depend on the width, so it is added to the lines of each case here.
    lines.push_back("5 items found:  4 files, 1 directory.");
    lines.push_back("   Total of file sizes:  0 bytes     0.00 K");
    EXPECT_EQ(r.out, crlf(lines)) << c.columns << " columns";
    EXPECT_EQ(r.exitCode, 0);
  }
}

}  // namespace

namespace {

// /L on the console is /L+: the long names end before the last column of
// the terminal, whatever its width.
TEST(EndToEndListings, LongNamesFitTheTerminalWidth) {
  TempTree tree;
  const std::string dirName = "A directory name long enough to be cut on a narrow screen";
  const std::string fileName = "A file name that is longer than the room left.txt";
  tree.file(dirName + "/" + fileName, "x", 1996, 1, 5);
  const std::string longDir = "C:\\" + dirName + "\\";
  ProcessResult r = runOnTerminal({"C:*.TXT", "/L"}, "C=" + tree.root(), 60);
  // With 60 columns the line may be 59 long: 4 for the quote and dots, 54 of the path's 61
  // characters, and the closing quote.
  const std::string header = "\"..." + longDir.substr(longDir.size() - 54) + "\"";
  const std::string line = "afilen~1.txt  Jan  5 1996           1  \"" + fileName.substr(0, 15) + "...\"";
  // These two checks guard the test's own arithmetic, so a wrong expectation is not mistaken for
  // wrong output.
  ASSERT_EQ(header.size(), 59u);
  ASSERT_EQ(line.size(), 59u);
  EXPECT_EQ(r.out, crlf({"", header, line, "", "1 item found:  1 file, 0 directories.",
                         "   Total of file sizes:  1 byte      0.00 K"}));
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
