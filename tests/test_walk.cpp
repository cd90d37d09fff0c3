#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/report.h"
#include "search/filespec.h"
#include "support/fixture_trees.h"
#include "support/program_fixture.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// The drive of the worked example: entries in DOS directory order.
void exampleDrive(MemoryMachine& dos) { buildTree(dos, 'C', workedExampleTree); }

TEST(Walk, VisitsLevelsInOrderFound) {
  MachineRun m;
  exampleDrive(m.dos);
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\AUTOEXEC.BAT", "C:\\DOS", "C:\\UTIL", "C:\\DOS\\EDIT.COM", "C:\\DOS\\SUB",
                               "C:\\UTIL\\A.EXE", "C:\\DOS\\SUB\\X.TXT"}));
}

TEST(Walk, QueueAtTheEndOfEachDirectoryScan) {
  ProgramOnMachine m;
  exampleDrive(m.dos);
  ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
  m.p.settings.displayMode = DisplayMode::Naked;
  m.setFilespec("*.*");
  ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1);
  std::vector<Strings> snapshots;
  m.dos.onNoMoreFiles = [&] { snapshots.push_back(m.queue()); };
  startQueue(m.p, "C:\\");
  EXPECT_EQ(m.queue(), Strings({"C:\\"}));
  EXPECT_EQ(walkQueue(m.p, ItemReport{reportItem, 0}), WalkStep::GoOn);
  EXPECT_EQ(snapshots, (std::vector<Strings>{{"C:\\", "C:\\DOS\\", "C:\\UTIL\\"},
                                             {"C:\\DOS\\", "C:\\UTIL\\", "C:\\DOS\\SUB\\"},
                                             {"C:\\UTIL\\", "C:\\DOS\\SUB\\"},
                                             {"C:\\DOS\\SUB\\"}}));
  EXPECT_TRUE(m.queue().empty());
  EXPECT_EQ(m.p.walk.tree.treeEnd, 0u);
}

// The pattern selects what is reported, never where the walk goes; each
// directory is read once.
TEST(Walk, PatternDoesNotLimitTheWalk) {
  MachineRun m;
  exampleDrive(m.dos);
  EXPECT_EQ(m.run("*.EXE /N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\UTIL\\A.EXE"}));
  EXPECT_EQ(m.dos.findSpecs, Strings({"C:\\*.*", "C:\\DOS\\*.*", "C:\\UTIL\\*.*", "C:\\DOS\\SUB\\*.*"}));
}

TEST(Walk, MissingStartDirectoryFindsNothingQuietly) {
  MachineRun m;
  exampleDrive(m.dos);
  EXPECT_EQ(m.run("C:\\NOSUCH\\*.* /N"), 1);
  EXPECT_EQ(m.dos.out(), "");
  EXPECT_EQ(m.dos.errorOutput, "");
}

TEST(Walk, HiddenAndSystemEntriesAreWalkedButNoVolumeLabel) {
  MachineRun m;
  m.dos.addFile("C:\\LABEL", 0, 0, 0, attrVolumeLabel);
  m.dos.addFile("C:\\IO.SYS", 0, 0, 0, attrHidden | attrSystem);
  m.dos.addDirectory("C:\\SECRET", attrHidden);
  m.dos.addFile("C:\\SECRET\\A.TXT");
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\IO.SYS", "C:\\SECRET", "C:\\SECRET\\A.TXT"}));
}

TEST(Walk, NoRecursionScansTheStartDirectoryOnly) {
  ProgramOnMachine m;
  exampleDrive(m.dos);
  m.dos.addDrive('C').currentDirectory = "DOS";
  m.p.settings.noRecursion = true;
  m.p.settings.displayMode = DisplayMode::Naked;
  EXPECT_EQ(m.search("*.*"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:.\\EDIT.COM", "C:.\\SUB"}));
  EXPECT_EQ(m.dos.findSpecs, Strings({"C:.\\*.*"}));

  ProgramOnMachine d;
  exampleDrive(d.dos);
  d.p.settings.noRecursion = true;
  d.p.settings.displayMode = DisplayMode::Naked;
  EXPECT_EQ(d.search("\\DOS\\"), 0);
  EXPECT_EQ(d.dos.out(), crlf({"C:\\DOS\\EDIT.COM", "C:\\DOS\\SUB"}));
}

TEST(Walk, NetworkPathIsSearchedOnceWithoutDriveLetter) {
  MachineRun m;
  m.dos.addFile("C:\\A.TXT");
  m.dos.addFile("\\\\SRV\\DATA\\X.TXT");
  m.dos.addFile("\\\\SRV\\DATA\\SUB\\Y.TXT");
  m.dos.addFile("\\\\SRV\\DATA\\SUB\\Z.DOC");
  EXPECT_EQ(m.run("\\\\SRV\\DATA\\*.TXT /N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"\\\\SRV\\DATA\\X.TXT", "\\\\SRV\\DATA\\SUB\\Y.TXT"}));
}

// The queue must fit, final NUL included, in the 65,536 bytes, also after
// its head has been dropped (the lazy compaction behaves like the move).
TEST(Walk, TreeBufferHoldsExactly65536Bytes) {
  ProgramOnMachine m;
  m.dos.addDrive('C');
  ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
  startQueue(m.p, "C:\\");  // 4 bytes and the final NUL
  const std::string long79(79, 'L');
  for (int i = 0; i < 819; ++i) enqueueDirectory(m.p, long79.c_str(), long79.size());
  // 4 + 819 * 80 + 1 = 65,525: eleven bytes are left.
  const std::string ten(10, 'T');
  ASSERT_EQ(m.attempt([&] { enqueueDirectory(m.p, ten.c_str(), ten.size()); }), -1);
  dropHead(m.p);  // frees the 4 bytes of "C:\"
  EXPECT_EQ(m.queue().size(), 820u);
  EXPECT_EQ(m.attempt([&] { enqueueDirectory(m.p, "ABC", 3); }), -1);
  EXPECT_EQ(m.queue().back(), "ABC");
  EXPECT_EQ(m.dos.errorOutput, "");
  EXPECT_EQ(m.attempt([&] { enqueueDirectory(m.p, "X", 1); }), 6);
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Tree buffer overflow!\r\n");
}

// A platform with a larger queue grows the block as needed, keeps what is
// queued, and overflows only at its own limit.
TEST(Walk, TreeBufferGrowsUpToThePlatformLimit) {
  ProgramOnMachine m;
  m.dos.addDrive('C');
  m.dos.treeBufferLimit = 4 * 65536;
  ASSERT_EQ(m.attempt([&] { startUp(m.p); }), -1);
  startQueue(m.p, "C:\\");
  char path[80];
  int queued = 0;
  int code = m.attempt([&] {
    for (;; ++queued) {
      int n = std::snprintf(path, sizeof(path), "C:\\%070d\\", queued);
      enqueueDirectory(m.p, path, size_t(n));
      if (queued % 3 == 0) dropHead(m.p);
    }
  });
  EXPECT_EQ(code, 6);
  EXPECT_EQ(m.p.walk.tree.capacity, 4u * 65536);
  // The queue is a consecutive run ending with the last string that fitted,
  // and the next one would not have fitted in the limit.
  Strings queue = m.queue();
  size_t bytes = 1;
  for (const std::string& s : queue) bytes += s.size() + 1;
  EXPECT_LE(bytes, 4u * 65536);
  EXPECT_GT(bytes + 75, 4u * 65536);
  std::snprintf(path, sizeof(path), "C:\\%070d\\", queued - 1);
  EXPECT_EQ(queue.back(), path);
  for (size_t i = 1; i < queue.size(); ++i) ASSERT_LT(queue[i - 1], queue[i]);
}

TEST(Walk, TreeBufferOverflowEndsTheRun) {
  MachineRun m;
  const std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "\\D%07d.DIR", i);
    m.dos.addDirectory(deep + name);
  }
  EXPECT_EQ(m.run("NOTHING.HER /N"), 6);
  EXPECT_EQ(m.dos.out(), "");
  EXPECT_EQ(m.dos.errorOutput, "\r\nError:  Tree buffer overflow!\r\n");
}

// Paths are at most 80 characters on this platform: entries beyond are
// skipped, and each directory concerned is named once on standard error.
TEST(Walk, LongPathsAreSkippedWithOneLinePerDirectory) {
  MachineRun m;
  const std::string deep = "C:\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD";
  ASSERT_EQ(deep.size() + 1, 75u);         // with its backslash
  m.dos.addFile(deep + "\\ABCDE.TXT");     // 84 characters: skipped
  m.dos.addFile(deep + "\\A.TX");          // 79: reported
  m.dos.addFile(deep + "\\ABCDEFGH.TXT");  // skipped, no second line
  m.dos.addDirectory(deep + "\\SUB");      // 78: reported; "SUB\*.*" would be 82
  m.dos.addFile(deep + "\\SUB\\Q");
  m.dos.addDirectory(deep + "\\ABCDE");  // 80: reported, its entries cannot be had
  m.dos.addFile(deep + "\\ABCDE\\Q");
  EXPECT_EQ(m.run("/N"), 0);
  const std::string out = m.dos.out();
  EXPECT_NE(out.find(deep + "\\A.TX\r\n"), std::string::npos);
  EXPECT_NE(out.find(deep + "\\SUB\r\n"), std::string::npos);
  EXPECT_NE(out.find(deep + "\\ABCDE\r\n"), std::string::npos);
  EXPECT_EQ(out.find("ABCDE.TXT"), std::string::npos);
  EXPECT_EQ(out.find("\\Q\r\n"), std::string::npos);
  EXPECT_EQ(m.dos.errorOutput, crlf({"Path too long, entries skipped in " + deep + "\\",
                                     "Path too long, entries skipped in " + deep + "\\ABCDE\\",
                                     "Path too long, entries skipped in " + deep + "\\SUB\\"}));
}

}  // namespace
