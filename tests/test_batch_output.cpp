// Batch output: whole runs on the in-memory machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/help.h"
#include "support/run_helpers.h"
#include "support/scan_helpers.h"

namespace {

// Gives each kind of pattern its own result: *.TXT finds the two root files, *.MS only the file
// below DIR, and no pattern finds all three, with DIR itself showing only when directories are let
// in.
void batchMachine(MemoryMachine& dos) {
  dos.addFile("C:\\A.TXT", 1);
  dos.addFile("C:\\B.TXT", 2);
  dos.addDirectory("C:\\DIR");
  dos.addFile("C:\\DIR\\CHKLIST.MS", 3);
}

// Each row is a whole run. /B3 puts %1 %2 %3 after the path, while /B0 and a plain /B put nothing
// there. /D lets DIR in from the command line but not from DELVER, and a later /N gives bare paths
// without the @echo off line.
TEST(BatchOutput, LinesPlaceholdersAndTheFilesOnlyRule) {
  const struct {
    const char* delver;  // the DELVER value, nullptr: none
    const char* tail;
    // 1 when nothing matched, as for *.NO, where the @echo off line is still written.
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {nullptr, "*.TXT /B:\"DEL\"", 0, {"@echo off", "DEL C:\\A.TXT", "DEL C:\\B.TXT"}},
      {nullptr, "*.TXT /B:\"COPY /V \"", 0, {"@echo off", "COPY /V C:\\A.TXT", "COPY /V C:\\B.TXT"}},
      {nullptr, "*.MS /B3:\"ATTRIB\"", 0, {"@echo off", "ATTRIB C:\\DIR\\CHKLIST.MS %1 %2 %3"}},
      {nullptr, "*.MS /B0:\"X\"", 0, {"@echo off", "X C:\\DIR\\CHKLIST.MS"}},
      {nullptr, "*.MS /B9:\"X\"", 0, {"@echo off", "X C:\\DIR\\CHKLIST.MS %1 %2 %3 %4 %5 %6 %7 %8 %9"}},
      {nullptr, "*.MS /B:\"ECHO &N\"", 0, {"@echo off", "ECHO &N C:\\DIR\\CHKLIST.MS"}},  // no &-codes
      {nullptr, "*.NO /B:\"DEL\"", 1, {"@echo off"}},
      // Files only, unless the command line itself names a type.
      {nullptr, "/B:\"X\"", 0, {"@echo off", "X C:\\A.TXT", "X C:\\B.TXT", "X C:\\DIR\\CHKLIST.MS"}},
      {nullptr, "/B:\"X\" /D", 0, {"@echo off", "X C:\\A.TXT", "X C:\\B.TXT", "X C:\\DIR", "X C:\\DIR\\CHKLIST.MS"}},
      {nullptr, "/D+ /B:\"X\"", 0, {"@echo off", "X C:\\DIR"}},
      {nullptr, "/A:D+ /B:\"X\"", 0, {"@echo off", "X C:\\DIR"}},
      {"/D", "/B:\"X\"", 0, {"@echo off", "X C:\\A.TXT", "X C:\\B.TXT", "X C:\\DIR\\CHKLIST.MS"}},
      {"/D+", "/B:\"X\"", 0, {"@echo off", "X C:\\A.TXT", "X C:\\B.TXT", "X C:\\DIR\\CHKLIST.MS"}},
      // The string in DELVER; the command line's /B without a string keeps it.
      {"/B2:\"Y\"", "*.TXT", 0, {"@echo off", "Y C:\\A.TXT %1 %2", "Y C:\\B.TXT %1 %2"}},
      // Without a string, the listing stays Normal.
      {nullptr, "*.TXT /B\"\" /N", 0, {"C:\\A.TXT", "C:\\B.TXT"}},
      {nullptr, "*.TXT /B:\"X\" /N", 0, {"C:\\A.TXT", "C:\\B.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.delver ? c.delver : "-") + " | " + c.tail);
    // A new machine for each row, so no DELVER value or output carries over to the next.
    MachineRun m;
    batchMachine(m.dos);
    if (c.delver != nullptr) m.dos.setEnvironment({std::string("DELVER=") + c.delver});
    EXPECT_EQ(m.run(c.tail), c.code);
    // The whole output is compared, so one extra line, such as X C:\DIR, fails the row.
    EXPECT_EQ(m.dos.out(), crlf(c.lines));
    EXPECT_EQ(m.dos.errorOutput, "");
  }
}

TEST(BatchOutput, HelpScreen) {
  MachineRun m;
  EXPECT_EQ(m.run("/B?"), 16);
  // Compared byte for byte: the blank lines are a lone LF after a CR LF, and a second CR LF would
  // not match.
  EXPECT_EQ(m.dos.out(),
            "\r\n/B:\"command\"   Batch output, with a command\r\n"
            "/Bn:\"command\"  with a command and n arguments  (n is 1 to 9)\r\n\n"
            "DELVER C:*.MS /B3:\"ATTRIB\"  would produce lines like:\r\n\n"
            "   @echo off\r\n"
            "   ATTRIB C:\\CHKLIST.MS %1 %2 %3\r\n\n"
            "/B implies an automatic /D-.  Use a /D or /D+ on the command line\r\n"
            "to override.\r\n");
}

}  // namespace
