/*
 * Runs the program on a simulated machine with command tails that ask for help or that are wrong,
 * then compares what reached each output with the help text expected. The run tests take their
 * expected text from helpText and the same screen constants the program uses, so they prove which
 * screen appears and where, not its wording. The wording and line ends are pinned separately by
 * the last test, which spells out the screens line by line. Each run gets its own machine, so no
 * output or setting carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include "output/help.h"
#include "support/run_helpers.h"
#include "support/scan_helpers.h"

namespace {

// Month first is the order expected where a case sets neither a country nor an earlier /US, /UK or
// /UJ, which holds for the rows of the table below that use this line.
const std::string dateLine = "Local date format:  MM-DD-YYYY\r\n";

// Asked-for help goes to standard output (here redirected to a file);
// help after an error goes where standard error goes. Both exit with 16.
TEST(HelpScreens, TextAndDestination) {
  // The rows pair a help request with wrong forms of the same switch. Both give the same screen,
  // so `asked` alone decides which output must hold it: /T? is a request, while /T:9 is an error.
  struct {
    const char* tail;
    std::string text;
    bool asked;
  } cases[] = {
      {"/?", helpText(mainHelpText), true},
      {"*.TXT ?", helpText(mainHelpText), true},
      {"/Q", helpText(mainHelpText), false},
      {"/X /E", helpText(mainHelpText), false},
      {"/1", helpText(mainHelpText), false},
      {"/13", helpText(mainHelpText), false},
      {"/2", helpText(mainHelpText), false},
      {"/Z12G4", helpText(mainHelpText), false},
      {"/Z123 X", helpText(mainHelpText), false},
      {"/A?", helpText(attrHelpText), true},
      {"/A:X+", helpText(attrHelpText), false},
      {"/A:H", helpText(attrHelpText), false},
      {"/A:+", helpText(attrHelpText), false},
      {"/A-", helpText(attrHelpText), false},
      {"/A:H+-X", helpText(attrHelpText), false},
      {"/D?", helpText(dateHelpText) + dateLine, true},
      {"/U?", helpText(dateHelpText) + dateLine, true},
      {"/DX", helpText(dateHelpText) + dateLine, false},
      {"/UX", helpText(dateHelpText) + dateLine, false},
      {"/D:?", helpText(dateHelpText) + dateLine, false},
      {"/T?", helpText(timeHelpText), true},
      {"/T:9", helpText(timeHelpText), false},
      {"/S?", helpText(sizeHelpText), true},
      {"/B?", helpText(batchHelpText), true},
      {"/B3:?", helpText(batchHelpText), true},
      {"/O?", helpText(macroHelpText), true},
      {"/C:?", helpText(macroHelpText), true},
  };
  // The tail names the failing row, as a failure inside the loop would otherwise give only the
  // line of the check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    MachineRun m;
    // The file gives a search something to list, so a run that went on after the help could show
    // it in the output compared below.
    m.dos.addFile("C:\\A.TXT");
    EXPECT_EQ(m.run(c.tail), 16);
    // Both outputs are compared in full for every row. Help sent to the right place but also
    // copied to the other would fail, as would a message added before or after the screen.
    EXPECT_EQ(m.dos.fileOutput, c.asked ? c.text : "");
    EXPECT_EQ(m.dos.errorOutput, c.asked ? "" : c.text);
  }
}

// With standard output left on the console, the same request must arrive in consoleOutput instead
// of fileOutput. Only one line is looked for, so the rest of the console text is not pinned here.
TEST(HelpScreens, AskedForOnTheConsole) {
  MachineRun m;
  m.dos.stdoutIsConsole = true;
  EXPECT_EQ(m.run("/S?"), 16);
  // The sought text runs past the line's own CR LF into the lone LF of the blank line after it, so
  // it also shows that console output keeps the two kinds of line end.
  EXPECT_NE(m.dos.consoleOutput.find("Size may end in K for Kilobytes, or M for Megabytes.\r\n\n"), std::string::npos);
  EXPECT_EQ(m.dos.errorOutput, "");
}

// The tail itself holds no help request, so the exit code 16 can come only from the variable. The
// value also joins two switches without a space: /X must be read and the scan must go on to /T?.
TEST(HelpScreens, HelpInDelverAlsoEnds) {
  MachineRun m;
  m.dos.setEnvironment({"DELVER=/X/T?"});
  EXPECT_EQ(m.run("*.*"), 16);
  EXPECT_EQ(m.dos.fileOutput, helpText(timeHelpText));
}

// The line after the /D help follows the date order in force at that point.
TEST(HelpScreens, LocalDateFormatLine) {
  // Rows with only /D? show the order taken from the country value: 0 is month first, 1 is day
  // first, and 2 and 5 are both year first. Rows with a /U switch before the help show that it
  // overrides the country, as /US does for country 2.
  struct {
    uint8_t country;
    const char* tail;
    const char* format;
  } cases[] = {
      {0, "/D?", "MM-DD-YYYY"},     {1, "/D?", "DD-MM-YYYY"},     {2, "/D?", "YYYY-MM-DD"},
      {5, "/D?", "YYYY-MM-DD"},     {0, "/UK /D?", "DD-MM-YYYY"}, {0, "/UJ /U?", "YYYY-MM-DD"},
      {2, "/US /DX", "MM-DD-YYYY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    MachineRun m;
    // The country must be in place before run, since the date order is settled during the run.
    m.dos.country[0] = c.country;
    EXPECT_EQ(m.run(c.tail), 16);
    // The /DX row is an error and writes to errorOutput while the others write to fileOutput.
    // Joining the two lets one check serve both, as only one of them holds text.
    std::string text = m.dos.fileOutput + m.dos.errorOutput;
    // The line is 32 characters long: 20 for the label with its two trailing spaces, 10 for the
    // format and 2 for CR LF. Taking exactly that many from the end also proves that nothing
    // follows it.
    EXPECT_EQ(text.substr(text.size() - 32), std::string("Local date format:  ") + c.format + "\r\n");
  }
}

// The exact bytes of every screen: a line end first, every line ended by
// CR LF, every blank line a lone LF. The main screen's two banner lines are
// skipped.
TEST(HelpScreens, ExactLines) {
  // One documented line a row.
  // clang-format off
  struct {
    // Also serves as the screen's identity: the loop below compares this pointer with mainHelpText
    // to find the screen that has banner lines.
    const char* text;
    std::vector<std::string> lines;  // "" is a lone LF
  } screens[] = {
      {attrHelpText,
       {"/A...   check Attributes",
        "",
        "   /A:A+  Archive bit must be set",
        "   /A:A-  Archive bit must be clear",
        "   /A:S+  System bit must be set",
        "   /A:H+  Hidden bit must be set",
        "   /A:A-RH+  Archive clear, Read-only and Hidden set"}},
      {dateHelpText,
       {"/D+   find Directories only",
        "/D-   files only, no Directories",
        "/D    both files and Directories (default)",
        "",
        "/D:[start][,end]   only Dates in range",
        "/D:date!   only one specific date",
        "/D:T       only items dated today",
        "",
        "/US   show dates in US format:  Jan 31 1996",
        "/UK   show dates in UK format:  31 Jan 1996",
        "/UJ   show dates in ISO format:  1996-01-31",
        ""}},
      {timeHelpText,
       {"/T    search only current directory and path",
        "",
        "/T:[start][,end]   check Time stamps",
        "/T:time!   only one specific time",
        ""}},
      {sizeHelpText,
       {"/S     display Summary only, not found items",
        "",
        "/S:[small][,big]   only files in Size range",
        "/S:size!   only one specific size",
        "",
        "Size may end in K for Kilobytes, or M for Megabytes.",
        ""}},
      {batchHelpText,
       {"/B:\"command\"   Batch output, with a command",
        "/Bn:\"command\"  with a command and n arguments  (n is 1 to 9)",
        "",
        "DELVER C:*.MS /B3:\"ATTRIB\"  would produce lines like:",
        "",
        "   @echo off",
        "   ATTRIB C:\\CHKLIST.MS %1 %2 %3",
        "",
        "/B implies an automatic /D-.  Use a /D or /D+ on the command line",
        "to override."}},
      {macroHelpText,
       {"/O:\"string\"  macro Output",
        "/C:\"string\"  run Commands      Either may include:",
        "",
        "   &F  fully qualified filename     C:\\WINDOWS\\WIN.COM",
        "   &D  directory name, canonical    C:\\WINDOWS",
        "   &P  directory name with \\        C:\\WINDOWS\\",
        "   &N  filename                     WIN.COM",
        "   &R  filename without extension   WIN",
        "   &X  extension only               COM",
        "   &S  filespec without drive       \\WINDOWS\\WIN.COM",
        "   &L  drive letter                 C:",
        "   &A  attributes, standard         +A -S -H -R",
        "   &B  attribute bits               A....",
        "   &W  Win95 full LFN               \"C:\\Directory Name\\Long File Name\"",
        "   &Z  Win95 LFN, filename only     \"Long File Name\"",
        "   &T  terminate line",
        "   &&  ampersand    &E  escape    &Q  quote mark",
        "   &1  date         &2  time      &3  file size"}},
      {mainHelpText,
       {"",
        "Syntax:  DELVER [filespec] [switches]",
        "  /H   Hidden or system       /D-  find files, not Directories",
        "  /X   .COM, .EXE, .BAT       /D+  find Directories only",
        "  /Fn  only First n items     /D   find both (default)",
        "  /A   check Attributes       /T   path search",
        "  /0   0-byte files           /R   local hard drives only",
        "  /G   Go to directory        /K   Kill (delete) items",
        "  /N   bare Naked display     /W   Wide display",
        "  /S   Summary info only      /P   Vexel-style display",
        "  /L   Win95 Long filenames   /NP  No Paging",
        "",
        "  /B:\"command\" Batch output   /D:[start][,end]  Date range",
        "  /O:\"string\"  macro Output   /T:[start][,end]  Time range",
        "  /C:\"string\"  run Commands   /S:[small][,big]  Size range",
        "",
        "Space between the filespec and any switches.  Output will be paged",
        "unless it is redirected or /NP used.  Specify default switches in a",
        "DELVER= variable.  Try /D? /T? /S? /A? /B? or /O? for more help."}},
  };
  // clang-format on
  for (const auto& screen : screens) {
    // Declared inside the loop so that each screen starts from an empty string.
    std::string expected;
    // An empty entry adds one LF and any other entry adds its text and CR LF, so {"", "X"} becomes
    // "\nX\r\n". A blank line written as CR LF in the screen would therefore not compare equal.
    for (const std::string& line : screen.lines) expected += line.empty() ? "\n" : line + "\r\n";
    std::string text = helpText(screen.text);
    SCOPED_TRACE(text.substr(0, 20));
    // An assertion that stops the test, because the cuts below count on these two characters being
    // there.
    ASSERT_EQ(text.substr(0, 2), "\r\n");
    text = text.substr(2);
    if (screen.text == mainHelpText) {
      // Each pass cuts up to and including the next CR LF, so two passes remove two banner lines.
      // The lone LF that follows them is no CR LF and stays, which is why the main screen's list
      // begins with "".
      for (int banner = 0; banner < 2; ++banner) text = text.substr(text.find("\r\n") + 2);
    }
    // Compares the whole remainder, so a missing or extra blank line at the end of a screen fails
    // too.
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
