/*
 * Checks what happens before the search starts and on every way out: the DOS version test, the
 * memory requests, the country settings, the APPEND state and the route of error messages. Whole
 * runs go through MachineRun. ProgramOnMachine is for calling startUp, errorExit or
 * restoreSystemState alone, inside attempt(), which returns -1 if the call came back and the exit
 * code if it ended the program. Failures are arranged on the in-memory machine before the run, and
 * the machine records each APPEND state set and each termination.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_fixture.h"
#include "support/run_helpers.h"

namespace {

// DOS reports 3.2 as minor version 20, so 3.10 is refused and 3.20 is the first version accepted.
TEST(StartUp, DosVersionCheck) {
  const struct {
    uint8_t major, minor;
    bool runs;
  } cases[] = {{2, 11, false}, {3, 10, false}, {3, 20, true}, {3, 30, true}, {7, 10, true}};
  for (const auto& c : cases) {
    MachineRun m;
    m.dos.addFile("C:\\X.TXT");
    m.dos.versionMajor = c.major;
    m.dos.versionMinor = c.minor;
    // APPEND is present and switched on, so a start-up that went past the version check would
    // leave a trace in appendStatesSet.
    m.dos.appendPresent = true;
    m.dos.appendState = 0x0301;
    int code = m.run("/N");
    if (c.runs) {
      EXPECT_EQ(code, 0) << int(c.major) << "." << int(c.minor);
    } else {
      EXPECT_EQ(code, 5) << int(c.major) << "." << int(c.minor);
      EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Requires DOS 3.2 or higher!\r\n");
      // Nothing was changed before the check.
      EXPECT_TRUE(m.dos.appendStatesSet.empty());
      EXPECT_FALSE(m.dos.criticalHandlerInstalled);
    }
  }
}

TEST(StartUp, MemoryFailuresEndWithExitFour) {
  const struct {
    bool failResize;
    bool longNames;
    // The numbers count allocation requests from 1. Without long names the tree buffer is the
    // first request; with them the long-name area comes first and the tree buffer is the second.
    std::vector<int> failAllocations;
    const char* message;
  } cases[] = {
      {true, false, {}, "Resizing program block!"},
      {false, false, {1}, "Allocating tree buffer!"},
      {false, true, {2}, "Allocating tree buffer!"},  // after the long-name area
  };
  for (const auto& c : cases) {
    MachineRun m;
    m.dos.addFile("C:\\X.TXT");
    m.dos.failProgramResize = c.failResize;
    m.dos.longNamesSupported = c.longNames;
    m.dos.failAllocations = c.failAllocations;
    m.dos.appendPresent = true;
    m.dos.appendState = 0x0301;
    EXPECT_EQ(m.run("/N"), 4) << c.message;
    EXPECT_EQ(m.dos.errorOutput, std::string("\r\nError:  ") + c.message + "\r\n");
    // APPEND is compared with its state before the run, because these exits too must leave the
    // system as they found it.
    EXPECT_EQ(m.dos.appendState, 0x0301) << c.message;
    EXPECT_TRUE(m.dos.findSpecs.empty());
  }
}

// Memory that the platform cannot get later in the run (a host call that
// throws std::bad_alloc, a queue that cannot grow) is the same exit 4, with
// its message, through the one exit path.
TEST(StartUp, OutOfMemoryDuringTheRunEndsWithExitFour) {
  const struct {
    const char* what;
    // The number of the Find First that throws; 0 leaves them all working, so that only the
    // failing resize ends the run.
    int outOfMemoryAtFind;
    bool failResize;
    std::string outputBefore;
  } cases[] = {
      {"the first listing", 1, false, ""},
      {"a later listing", 2, false, crlf({"C:\\A.TXT", "C:\\SUB"})},
      {"the queue growing", 0, true, crlf({"C:\\A.TXT", "C:\\SUB"})},
  };
  for (const auto& c : cases) {
    MachineRun m;
    m.dos.addFile("C:\\A.TXT");
    // 84,000 bytes is more than 65,536 but far below the buffer limit of 262,144 set further down.
    // The queue therefore has to grow, and it is the refused resize that stops it, not the limit.
    for (int i = 0; i < 4000; ++i) {  // 84,000 bytes of queue
      char name[32];
      std::snprintf(name, sizeof(name), "C:\\SUB\\D%07d.DIR", i);
      m.dos.addDirectory(name);
    }
    m.dos.treeBufferLimit = 4 * 65536;
    m.dos.outOfMemoryAtFind = c.outOfMemoryAtFind;
    m.dos.failMemoryResize = c.failResize;
    m.dos.appendPresent = true;
    m.dos.appendState = 0x0301;
    EXPECT_EQ(m.run("/N"), 4) << c.what;
    // Only the beginning is compared: what was listed before the failure must already have been
    // written, whatever follows it.
    EXPECT_EQ(m.dos.out().substr(0, c.outputBefore.size()), c.outputBefore) << c.what;
    EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Out of memory!\r\n") << c.what;
    EXPECT_EQ(m.dos.appendState, 0x0301) << c.what;
  }
}

TEST(StartUp, LongNameAreaFailingIsSilent) {
  ProgramOnMachine m;
  m.dos.addFile("C:\\X.TXT");
  m.dos.longNamesSupported = true;
  // The first request is the long-name area. Losing it only turns long names off, while the tree
  // buffer, requested next, is still obtained.
  m.dos.failAllocations = {1};
  ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
  EXPECT_FALSE(m.p.opt.lfnAvailable);
  EXPECT_NE(m.p.walk.tree.data, nullptr);

  ProgramOnMachine ok;
  ok.dos.longNamesSupported = true;
  ASSERT_EQ(ok.attempt([&] { startUp(ok.p); }), -1);
  EXPECT_TRUE(ok.p.opt.lfnAvailable);

  MachineRun run;
  run.dos.addFile("C:\\X.TXT");
  run.dos.longNamesSupported = true;
  run.dos.failAllocations = {1};
  EXPECT_EQ(run.run("/N"), 0);
  EXPECT_EQ(run.dos.out(), crlf({"C:\\X.TXT"}));
  EXPECT_EQ(run.dos.errorOutput, "");
}

// APPEND is off while the program runs and back on after every way out.
TEST(StartUp, AppendIsPutBackOnEveryExit) {
  const struct {
    const char* tail;
    int code;
  } exits[] = {
      {"/N", 0},           // found something
      {"NONE.XYZ /N", 1},  // found nothing
      {"1:", 2},           // error exit
      {"/Q", 16},          // help after a switch error
  };
  for (const auto& e : exits) {
    MachineRun m;
    m.dos.addFile("C:\\X.TXT");
    m.dos.appendPresent = true;
    m.dos.appendState = 0x0301;
    EXPECT_EQ(m.run(e.tail), e.code) << e.tail;
    // Bit 0 is the enabled flag. Start-up clears just that bit, 0x0301 to 0x0300, and the exit
    // puts the whole former value back. Exactly two entries means it is restored once on each
    // path.
    EXPECT_EQ(m.dos.appendStatesSet, (std::vector<uint16_t>{0x0300, 0x0301})) << e.tail;
    // The program ends exactly once, also when an error or a help screen cuts the run short.
    EXPECT_EQ(m.dos.terminations, std::vector<int>{e.code}) << e.tail;
  }
  // Installed but not enabled, or not installed: left alone.
  for (bool present : {true, false}) {
    MachineRun m;
    m.dos.addFile("C:\\X.TXT");
    m.dos.appendPresent = present;
    // Bit 0 is clear, so there is nothing to switch off and later nothing to restore.
    m.dos.appendState = 0x0300;
    EXPECT_EQ(m.run("/N"), 0);
    EXPECT_TRUE(m.dos.appendStatesSet.empty());
  }
}

// Errors go where standard error goes, also when standard output is a file
// or the console.
TEST(StartUp, ErrorMessagesGoToStandardError) {
  for (bool console : {false, true}) {
    MachineRun m;
    m.dos.addFile("C:\\X.TXT");
    m.dos.stdoutIsConsole = console;
    EXPECT_EQ(m.run("C-:"), 2);
    EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Illegal drive spec!\r\n");
    EXPECT_EQ(m.dos.fileOutput, "");
    EXPECT_EQ(m.dos.consoleOutput, "");
  }
}

// The DOS call that prints a string stops at a dollar sign, so a message that quotes the user's
// letter must not depend on it as an end mark.
TEST(StartUp, ErrorExitWritesADollarOfItsMessage) {
  ProgramOnMachine m;
  EXPECT_EQ(m.attempt([&] { errorExit(m.p, "Illegal switch \"$\" in DELVER variable!", ExitCode::BadSwitch); }), 16);
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Illegal switch \"$\" in DELVER variable!\r\n");
  EXPECT_EQ(m.dos.terminations, std::vector<int>{16});
}

TEST(StartUp, RestoreMayRunTwice) {
  ProgramOnMachine m;
  m.dos.appendPresent = true;
  m.dos.appendState = 0x0001;
  ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
  restoreSystemState(m.p);
  // The second call must not set the APPEND state again: the list keeps one change at start-up and
  // one at the restore.
  restoreSystemState(m.p);
  EXPECT_EQ(m.dos.appendStatesSet, (std::vector<uint16_t>{0x0000, 0x0001}));
  EXPECT_EQ(m.dos.handle1, MemoryMachine::Target::Error);
  EXPECT_FALSE(m.p.opt.runCommands);
  EXPECT_FALSE(m.p.pager.colourOutput);
}

TEST(StartUp, CountryConventions) {
  ProgramOnMachine m;
  // The settings are read by their offsets in the DOS country block: date format at 0, thousands
  // separator at 7, decimal separator at 9, time separator at 0x0D and time format at 0x11.
  m.dos.country[0] = 1;
  m.dos.country[7] = '.';
  m.dos.country[9] = ',';
  m.dos.country[0x0D] = '.';
  m.dos.country[0x11] = 0x01;
  ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
  const CountryInfo& c = m.p.opt.country;
  EXPECT_EQ(c.dateFormat, 1);
  EXPECT_EQ(c.thousandsSeparator, '.');
  EXPECT_EQ(c.decimalSeparator, ',');
  EXPECT_EQ(c.timeSeparator, '.');
  EXPECT_EQ(c.timeFormat, 1);
  EXPECT_TRUE(m.dos.criticalHandlerInstalled);
}

}  // namespace
