/*
 * Checks the closing lines of a search and the exit code that goes with them. Each row fills in
 * the counters, mode and action results that a finished walk would have left, then endSearch()
 * writes the summary and returns the code: 0 if something was found, 1 if not. The last test does
 * whole runs to show that the same text and codes reach the user.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "actions/commands.h"
#include "output/summary.h"
#include "support/listing_helpers.h"
#include "support/run_helpers.h"

namespace {

// setUp changes a fresh program state, so a row names only what differs from a Normal search that
// found nothing.
struct SummaryRow {
  const char* situation;
  std::function<void(Program&)> setUp;
  std::string expected;
  int exitCode;
};

// itemsFound is kept as the sum of files and directories, because the summary prints all three
// numbers and they have to agree.
void counts(Program& p, uint32_t files, uint32_t dirs, uint64_t bytes = 0) {
  p.display.itemsFound = files + dirs;
  p.display.filesFound = files;
  p.display.dirsFound = dirs;
  p.display.bytesFound = bytes;
}

void mode(Program& p, DisplayMode m) { p.settings.displayMode = m; }

TEST(Summary, EveryRowOfTheTable) {
  const SummaryRow rows[] = {
      {"Normal, no match", [](Program&) {}, "No matches found.\r\n", 1},
      {"Summary, no match", [](Program& p) { mode(p, DisplayMode::Summary); }, "No matches found.\r\n", 1},
      {"Naked, no match", [](Program& p) { mode(p, DisplayMode::Naked); }, "", 1},
      {"Batch, no match", [](Program& p) { mode(p, DisplayMode::Batch); }, "", 1},
      {"Summary, one file",
       [](Program& p) {
         // Summary mode puts an empty line before its totals when something was found, and Normal
         // mode does not. With no match neither has it.
         mode(p, DisplayMode::Summary);
         counts(p, 1, 0, 1);
       },
       "\r\n1 item found:  1 file, 0 directories.\r\n"
       "   Total of file sizes:  1 byte      0.00 K\r\n",
       0},
      {"hidden notes",
       [](Program& p) {
         // The hidden files are part of the 10 and are not added to them; the note in brackets
         // only says how many of them are hidden or system files.
         counts(p, 10, 2, 12345);
         p.display.hiddenFilesFound = 2;
       },
       "12 items found:  10 files (2 H/S), 2 directories.\r\n"
       "   Total of file sizes:  12,345 bytes    12.05 K\r\n",
       0},
      {"hidden directories note",
       [](Program& p) {
         // Without a file the line with the total of sizes is left out.
         counts(p, 0, 3);
         p.display.hiddenDirsFound = 1;
       },
       "3 items found:  0 files, 3 directories (1 H/S).\r\n", 0},
      {"/H: no notes",
       [](Program& p) {
         // When only hidden or system items were asked for, every match is one, so the notes would
         // tell nothing and are dropped. An attribute test that requires the hidden bit has the
         // same effect.
         counts(p, 10, 2);
         p.display.hiddenFilesFound = 10;
         p.display.hiddenDirsFound = 2;
         p.settings.hiddenOrSystemOnly = true;
       },
       "12 items found:  10 files, 2 directories.\r\n   Total of file sizes:  0 bytes     0.00 K\r\n", 0},
      {"attribute test asks for hidden: no notes",
       [](Program& p) {
         counts(p, 1, 0);
         p.display.hiddenFilesFound = 1;
         p.settings.attrMask = p.settings.attrValue = attrHidden;
       },
       "1 item found:  1 file, 0 directories.\r\n   Total of file sizes:  0 bytes     0.00 K\r\n", 0},
      {"one directory", [](Program& p) { counts(p, 0, 1); }, "1 item found:  0 files, 1 directory.\r\n", 0},
      {"1,234 items", [](Program& p) { counts(p, 0, 1234); }, "1,234 items found:  0 files, 1,234 directories.\r\n", 0},
      {"/F5 with 5 items",
       [](Program& p) {
         // Reaching the limit exactly, 5 of 5, means that the search may have stopped early, hence
         // the note. With 3 of 5 the search ran to its end and there is no note.
         counts(p, 0, 5);
         p.settings.firstLimit = 5;
       },
       "5 items found:  0 files, 5 directories.\r\n   /F5 was specified; there may be more.\r\n", 0},
      {"/F5 with 3 items",
       [](Program& p) {
         counts(p, 0, 3);
         p.settings.firstLimit = 5;
       },
       "3 items found:  0 files, 3 directories.\r\n", 0},
      {"/F1234 with separators",
       [](Program& p) {
         // The limit is printed with thousands separators too.
         counts(p, 0, 1234);
         p.settings.firstLimit = 1234;
       },
       "1,234 items found:  0 files, 1,234 directories.\r\n"
       "   /F1,234 was specified; there may be more.\r\n",
       0},
      {"/G at the 4th item",
       [](Program& p) {
         // /G can stop the search without a count limit, so its note depends on goToDone and not
         // on the number of items.
         counts(p, 0, 4);
         p.actions.goToDone = true;
       },
       "4 items found:  0 files, 4 directories.\r\n   /G search ended; there may be more.\r\n", 0},
      {"files totalling more than 4 GiB", [](Program& p) { counts(p, 2, 0, 5000000001ull); },
       "2 items found:  2 files, 0 directories.\r\n"
       "   Total of file sizes:  5,000,000,001 bytes  4768.37 M\r\n",
       0},
      {"a total of 20 GiB: the M form grows", [](Program& p) { counts(p, 5, 0, 21474836480ull); },
       "5 items found:  5 files, 0 directories.\r\n"
       "   Total of file sizes:  21,474,836,480 bytes  20480.00 M\r\n",
       0},
      {"/K files and a directory",
       [](Program& p) {
         // What was deleted is reported apart from what was found, after an empty line, since the
         // two can differ.
         counts(p, 3, 1, 1024);
         p.actions.filesDeleted = 3;
         p.actions.bytesDeleted = 1024;
         p.actions.dirsRemoved = 1;
       },
       "4 items found:  3 files, 1 directory.\r\n"
       "   Total of file sizes:  1,024 bytes     1.00 K\r\n"
       "\r\n3 files deleted; total of sizes:  1,024 bytes     1.00 K\r\n"
       "1 directory removed.\r\n",
       0},
      {"/K directories only",
       [](Program& p) {
         counts(p, 0, 2);
         p.actions.dirsRemoved = 2;
       },
       "2 items found:  0 files, 2 directories.\r\n\r\n2 directories removed.\r\n", 0},
      {"Naked /K /Y one file",
       [](Program& p) {
         // Naked mode drops the count of items, but the deletion report is still written.
         mode(p, DisplayMode::Naked);
         counts(p, 1, 0, 10);
         p.actions.filesDeleted = 1;
         p.actions.bytesDeleted = 10;
       },
       "\r\n1 file deleted; total of sizes:  10 bytes     0.01 K\r\n", 0},
      {"Normal, a group still open",
       [](Program& p) {
         // An open group has left its line unfinished, so a line break comes first.
         counts(p, 0, 1);
         p.display.dirGroupOpen = true;
       },
       "\r\n1 item found:  0 files, 1 directory.\r\n", 0},
      {"Macro with &U and /C",
       [](Program& p) {
         // The sink still points at the command output here. endSearch() must move it away before
         // writing, or the summary would be taken as part of a command; the loop below checks this
         // for every row.
         mode(p, DisplayMode::Macro);
         p.settings.macroFlags = 0x81;
         p.settings.runCommands = true;
         p.sink = &commandOutput;
         counts(p, 0, 1);
       },
       "\r\n1 item found:  0 files, 1 directory.\r\n", 0},
      {"Macro with a header part",
       [](Program& p) {
         // With a header part in the macro the empty line in front of the summary is left out,
         // unlike in the row before.
         mode(p, DisplayMode::Macro);
         p.settings.macroFlags = 0x81;
         p.settings.headerEnd = 2;
         counts(p, 0, 1);
       },
       "1 item found:  0 files, 1 directory.\r\n", 0},
      {"Batch with items",
       [](Program& p) {
         mode(p, DisplayMode::Batch);
         counts(p, 2, 0);
       },
       "", 0},
  };
  for (const SummaryRow& row : rows) {
    // Each row gets its own bench, so that no counter or mode carries over to the next.
    ItemBench b;
    row.setUp(b.p);
    int code = int(endSearch(b.p));
    EXPECT_EQ(b.take(), row.expected) << row.situation;
    EXPECT_EQ(code, row.exitCode) << row.situation;
    EXPECT_NE(b.p.sink, &commandOutput) << row.situation;
  }
}

TEST(Summary, WholeRunsEndWithTheirCodes) {
  MachineRun none;
  none.dos.addDrive('C');
  none.dos.addFile("C:\\A.TXT");
  // The code is the same in both runs; only Normal mode says in words that nothing matched. The
  // empty line in front is not written by endSearch() alone, as the first row of the table shows.
  EXPECT_EQ(none.run("*.XYZ"), 1);
  EXPECT_EQ(none.dos.out(), "\r\nNo matches found.\r\n");

  MachineRun naked;
  naked.dos.addDrive('C');
  naked.dos.addFile("C:\\A.TXT");
  EXPECT_EQ(naked.run("*.XYZ /N"), 1);
  EXPECT_EQ(naked.dos.out(), "");
}

}  // namespace
