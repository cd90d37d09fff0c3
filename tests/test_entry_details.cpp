// The details of a found entry are read only as far as the run planned
// before the walk: a machine that fills nothing else gives the same output,
// in every mode, filter and action that reads a detail.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "startup/startup.h"
#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "support/run_helpers.h"

namespace {

// The in-memory machine, but the attribute bits, date, time and size of a
// found entry are blanked unless the run planned to read them.
class PlannedDetailsMachine : public MemoryMachine {
 public:
  void planWalk(const WalkPlan& plan) override {
    details_ = plan.details;
    ++plans;
    planOpen = true;
  }
  void endWalk() override { planOpen = false; }
  // (Find First hands back its first entry through Find Next.)
  uint16_t findNext(FindEntry& entry) override { return blank(MemoryMachine::findNext(entry), entry); }
  void completeFindEntry(FindEntry& entry) override {
    entry.attribute = uint8_t((entry.attribute & attrDirectory) | (stored_.attribute & ~attrDirectory & kept()));
    if (details_ & detailDateTime) entry.date = stored_.date, entry.time = stored_.time;
    if (details_ & detailSize) entry.size = stored_.size;
  }
  int plans = 0;
  bool planOpen = false;  // planned and not ended: its context may still be read

 private:
  uint8_t kept() const {
    return uint8_t(((details_ & detailDosAttributes) ? (attrHidden | attrSystem | attrArchive) : 0) |
                   ((details_ & detailReadOnly) ? attrReadOnly : 0));
  }
  uint16_t blank(uint16_t r, FindEntry& entry) {
    if (r != dosOk) return r;
    stored_ = entry;
    entry.attribute &= attrDirectory;
    entry.date = entry.time = 0;
    entry.size = 0;
    return r;
  }
  uint8_t details_ = detailsAll;
  FindEntry stored_ = {};
};

// Entries with every attribute, dates, times and sizes that the listings,
// filters and totals tell apart.
template <class Machine>
void detailedDrive(Machine& dos) {
  dos.longNamesSupported = true;
  const uint16_t jan5 = uint16_t((16 << 9) | (1 << 5) | 5), feb1 = uint16_t((16 << 9) | (2 << 5) | 1);
  const uint16_t nine = uint16_t((9 << 11) | (5 << 5) | 16), noon = uint16_t(12 << 11);
  dos.addFile("C:\\WIN.COM", 12345, jan5, nine, attrArchive);
  dos.addFile("C:\\IO.SYS", 40000, feb1, noon, attrHidden | attrSystem | attrReadOnly);
  dos.addFile("C:\\READ.ME", 0, jan5, noon, attrReadOnly);
  dos.addDirectory("C:\\SYSTEM", attrDirectory);
  dos.addDirectory("C:\\SECRET", attrDirectory | attrHidden);
  dos.addFile("C:\\SYSTEM\\BIG.DAT", 3000000, feb1, nine, 0);
  dos.addFile("C:\\SECRET\\NOTE.TXT", 77, jan5, nine, attrHidden | attrArchive);
}

template <class Machine>
std::string runOn(const std::string& tail, bool console, int* plans = nullptr, bool* planOpen = nullptr) {
  Machine dos;
  MemoryBios bios;
  bios.attach(dos);
  dos.stdoutIsConsole = console;
  dos.handle1 = console ? MemoryMachine::Target::Console : MemoryMachine::Target::File;
  detailedDrive(dos);
  int code = runProgram(dos, bios, tail);
  if constexpr (std::is_same_v<Machine, PlannedDetailsMachine>) {
    if (plans != nullptr) *plans = dos.plans;
    if (planOpen != nullptr) *planOpen = dos.planOpen;
  }
  return std::to_string(code) + "\n" + dos.out() + dos.errorOutput + "\n" + bios.shown + "\n" +
         std::string(bios.shownAttributes.begin(), bios.shownAttributes.end());
}

TEST(EntryDetails, OutputIsTheSameWhenOnlyThePlannedDetailsAreFilled) {
  const char* tails[] = {
      "C:*.*",
      "C:*.* /I",
      "C:*.* /W",
      "C:*.* /N",
      "C:*.* /L",
      "C:*.* /S",
      "C:*.* /H /N",
      "C:*.* /A:R+ /N",
      "C:*.* /A:A- /N",
      "C:*.* /A:H+ /S",
      "C:*.* /D+ /N",
      "C:*.* /D:1-10-96 /N",
      "C:*.* /D:MO /N",
      "C:*.* /T:9:00,10:00 /N",
      "C:*.* /S:1K- /N",
      "C:*.* /0 /N",
      "C:*.* /B:\"COPY\"",
      "C:*.* /O:\"&F &1 &2 &4\"",
      "C:*.* /O:\"&N &3 &5 &6\"",
      "C:*.* /O:\"&N &A &B\"",
      "C:*.* /O:\"&N &CR|ro|rw|\"",
      "C:*.* /O:\"&N &CD|&3|&1|\"",
      "C:*.* /O:\"&N &CD|d|f| &CA|a|-| &CS|s|-| &CH|h|-|\"",
      "C:*.* /O:\"&1&H&N &2\"",
      "C:*.* /O:\"&N&U\"",
      "C:*.* /O:\"&&1 &N\"",
      "C:*.* /O:\"&J\"",
      "C:*.DAT /K /Y /N",
      "C:*.* /F2 /N",
  };
  for (const char* tail : tails) {
    for (bool console : {false, true}) {
      int plans = 0;
      bool planOpen = true;
      std::string planned = runOn<PlannedDetailsMachine>(tail, console, &plans, &planOpen);
      EXPECT_EQ(planned, runOn<MemoryMachine>(tail, console)) << tail << (console ? " on the console" : "");
      EXPECT_EQ(plans, 1) << tail;
      // The exit ended the plan before the run's records went.
      EXPECT_FALSE(planOpen) << tail;
    }
  }
}

}  // namespace
