#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/drives.h"
#include "support/program_fixture.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// One file X.TXT in the root of each drive named.
void drivesWithAFile(MemoryMachine& dos, const std::string& letters) {
  for (char letter : letters) dos.addFile(std::string(1, letter) + ":\\X.TXT");
}

// The drives whose root was searched, in order.
std::string searchedDrives(const MemoryMachine& dos) {
  std::string letters;
  for (const std::string& search : dos.findSpecs) {
    if (search.size() == 6 && search.compare(1, 5, ":\\*.*") == 0) letters += search[0];
  }
  return letters;
}

TEST(Drives, WithoutListFromCOnwardUnlessOnAOrB) {
  const struct {
    uint8_t currentDrive;
    bool phantomB;
    const char* searched;
  } cases[] = {
      {3, false, "CDE"},                       // on D:, A: and B: are left alone
      {2, false, "CDE"}, {0, false, "ABCDE"},  // on A:, every drive from A:
      {0, true, "ACDE"},                       // B: is A:'s drive under a second letter
      {1, true, "ACDE"},
  };
  for (const auto& c : cases) {
    MachineRun m;
    drivesWithAFile(m.dos, "ABCDE");
    m.dos.currentDrive = c.currentDrive;
    m.dos.phantomB = c.phantomB;
    EXPECT_EQ(m.run("/N"), 0);
    EXPECT_EQ(searchedDrives(m.dos), c.searched) << int(c.currentDrive) << c.phantomB;
    EXPECT_EQ(m.dos.logicalMapSet, c.phantomB);
  }
}

TEST(Drives, PhantomBIsExcludedEvenWhenListed) {
  MachineRun m;
  drivesWithAFile(m.dos, "ABC");
  m.dos.phantomB = true;
  EXPECT_EQ(m.run("A-C: /N"), 0);
  EXPECT_EQ(searchedDrives(m.dos), "AC");
}

TEST(Drives, ListedDrivesThatDoNotExistAreSkippedSilently) {
  MachineRun m;
  drivesWithAFile(m.dos, "CE");
  EXPECT_EQ(m.run("C-F: /N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\X.TXT", "E:\\X.TXT"}));
  EXPECT_EQ(m.dos.errorOutput, "");
}

// Network drives: slots compared up to the fourth backslash. E: and F: both
// read '\\SRV\DATA\'; G: and H: read '\\NAS\PUB' and '\\NAS\PUB\', which differ.
void networkDrives(MemoryMachine& dos) {
  drivesWithAFile(dos, "CEFGH");
  auto share = [&](char letter, const char* name) {
    MemoryDrive& drive = dos.addDrive(letter);
    drive.remote = true;
    drive.networkName = name;
  };
  share('E', "\\\\SRV\\DATA\\A");
  share('F', "\\\\SRV\\DATA\\B");
  share('G', "\\\\NAS\\PUB");
  share('H', "\\\\NAS\\PUB\\SUB");
  dos.extraRedirections.emplace_back("LPT1", "\\\\SRV\\PRINTER");
}

TEST(Drives, DuplicateSharesAreSearchedUnderTheLowerLetter) {
  MachineRun m;
  networkDrives(m.dos);
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(searchedDrives(m.dos), "CEGH");

  MachineRun listed;
  networkDrives(listed.dos);
  EXPECT_EQ(listed.run("E-F: /N"), 0);
  EXPECT_EQ(searchedDrives(listed.dos), "EF");

  MachineRun kept;
  networkDrives(kept.dos);
  EXPECT_EQ(kept.run("/M /N"), 0);
  EXPECT_EQ(searchedDrives(kept.dos), "CEFGH");
}

TEST(Drives, KeepDuplicateSharesAndPathSearchExcludeNothing) {
  for (int which = 0; which < 3; ++which) {
    ProgramOnMachine m;
    networkDrives(m.dos);
    ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
    if (which == 1) m.p.settings.keepDuplicateShares = true;
    if (which == 2) m.p.settings.pathSearch = true;
    excludeDuplicateShares(m.p);
    uint32_t expected = which == 0 ? 1u << ('F' - 'A') : 0;
    EXPECT_EQ(m.p.opt.driveMask, expected) << which;
  }
}

TEST(Drives, DirectoryInSpecificationConfinesToCurrentDrive) {
  MachineRun m;
  m.dos.addFile("C:\\DOS\\A.EXE");
  m.dos.addFile("D:\\DOS\\B.EXE");
  m.dos.currentDrive = 3;
  EXPECT_EQ(m.run("\\DOS\\*.EXE /N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"D:\\DOS\\B.EXE"}));
  EXPECT_EQ(m.dos.findSpecs, Strings({"D:\\DOS\\*.*"}));
}

// /R: only local fixed drives that are neither remote nor substituted, and
// only when the drives were not chosen by a list or a directory.
TEST(Drives, LocalHardDrivesOnly) {
  auto machine = [](MemoryMachine& dos) {
    drivesWithAFile(dos, "CDEF");
    dos.addDrive('D').removable = true;
    MemoryDrive& e = dos.addDrive('E');
    e.remote = true;
    e.networkName = "\\\\SRV\\E";
    dos.addDrive('F').substituted = true;
  };
  const struct {
    const char* filespec;
    uint8_t currentDrive;
    const char* searched;
  } cases[] = {
      {"*.*", 2, "CDEF"},  // without /R
      {"*.*", 2, "C"},
      {"\\*.*", 3, "D"},  // a directory: the current drive, /R ignored
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ProgramOnMachine m;
    machine(m.dos);
    m.dos.currentDrive = cases[i].currentDrive;
    m.p.settings.localHardDrivesOnly = i > 0;
    m.p.settings.displayMode = DisplayMode::Naked;
    EXPECT_EQ(m.search(cases[i].filespec), 0);
    EXPECT_EQ(searchedDrives(m.dos), cases[i].searched) << i;
  }
  // A drive list also cancels /R.
  ProgramOnMachine listed;
  machine(listed.dos);
  listed.p.settings.localHardDrivesOnly = true;
  listed.p.settings.displayMode = DisplayMode::Naked;
  listed.p.settings.driveListGiven = true;
  listed.p.settings.driveMask = ~((1u << 3) | (1u << 4));
  EXPECT_EQ(listed.search("*.*"), 0);
  EXPECT_EQ(searchedDrives(listed.dos), "DE");
}

}  // namespace

namespace {

// /T scans the current directory of the current drive and never descends;
// one too long for a path is not searched, rather than the root instead.
TEST(Drives, PathSearchScansTheCurrentDirectoryOnly) {
  MachineRun m;
  m.dos.addFile("C:\\TOP.TXT");
  m.dos.addFile("C:\\DOS\\EDIT.COM");
  m.dos.addFile("C:\\DOS\\SUB\\DEEP.TXT");
  m.dos.addDrive('C').currentDirectory = "DOS";
  EXPECT_EQ(m.run("/T /N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\DOS\\EDIT.COM", "C:\\DOS\\SUB"}));

  MachineRun far;
  std::string deep = "C:";
  for (int i = 0; i < 10; ++i) deep += "\\DIRECTRY";
  far.dos.addFile(deep + "\\X.TXT");
  far.dos.addFile("C:\\ROOT.TXT");
  far.dos.addDrive('C').currentDirectory = deep.substr(3);
  EXPECT_EQ(far.run("/T /N"), 1);
  EXPECT_EQ(far.dos.out(), "");
}

}  // namespace
