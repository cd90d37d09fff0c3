// The path search of /T: which directories are scanned, in which order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_helpers.h"

namespace {

void pathMachine(MemoryMachine& dos) {
  dos.addFile("C:\\DOS\\EDIT.COM");
  dos.addFile("C:\\DOS\\SUB\\DEEP.COM");
  dos.addFile("C:\\WINDOWS\\WIN.COM");
  dos.addFile("C:\\UTIL\\U.COM");
  dos.addFile("C:\\ROOT.COM");
  dos.addFile("D:\\UTIL\\D.COM");
  dos.addFile("C:\\PROGRAMFILES\\X\\P.COM");
}

struct PathCase {
  std::string current;               // the current directory of C:
  std::optional<std::string> path;   // PATH; none: no PATH variable
  std::vector<std::string> scanned;  // every Find First, in order
};

TEST(PathSearch, QueueOfCurrentDirectoryAndPathEntries) {
  const std::string long79(78, 'L');  // with "C:\" and the final '\' more than 80
  const PathCase cases[] = {
      {"DOS", "C:\\DOS;c:\\windows;;D:/UTIL", {"C:\\DOS\\*.*", "C:\\WINDOWS\\*.*", "D:\\UTIL\\*.*"}},
      {"", "C:\\UTIL;C:\\UTIL\\", {"C:\\*.*", "C:\\UTIL\\*.*", "C:\\UTIL\\*.*"}},
      {"", "C:\\PROGRAM FILES\\X", {"C:\\*.*", "C:\\PROGRAMFILES\\X\\*.*"}},
      {"", " c:\\ut\til\r;", {"C:\\*.*", "C:\\UTIL\\*.*"}},
      {"", "C:\\", {"C:\\*.*"}},
      {"", std::nullopt, {"C:\\*.*"}},
      {"DOS", "C:\\DOS\\;C:\\DOS", {"C:\\DOS\\*.*"}},  // only the current directory is compared
      // Used as written: no drive, relative, relative to D:.
      {"DOS", "\\UTIL;SUB;D:UTIL", {"C:\\DOS\\*.*", "\\UTIL\\*.*", "SUB\\*.*", "D:UTIL\\*.*"}},
      // An entry longer than pathWork is skipped, never cut to another directory.
      {"", "C:\\" + std::string(77, 'A') + ";C:\\UTIL", {"C:\\*.*", "C:\\UTIL\\*.*"}},
      {"", "C:\\" + std::string(80, 'A') + ";C:\\UTIL", {"C:\\*.*", "C:\\UTIL\\*.*"}},
      // A current directory too long to search leaves the PATH entries.
      {long79, "C:\\UTIL", {"C:\\UTIL\\*.*"}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.current + " | " + c.path.value_or("(none)"));
    MachineRun m;
    pathMachine(m.dos);
    m.dos.addDrive('C').currentDirectory = c.current;
    if (c.path) m.dos.setEnvironment({"PATH=" + *c.path});
    m.run("/T /N");
    EXPECT_EQ(m.dos.findSpecs, c.scanned);
    EXPECT_EQ(m.dos.errorOutput, "");
  }
}

TEST(PathSearch, ReportsWithoutDescendingAndIgnoresTheDirectoryPart) {
  MachineRun m;
  pathMachine(m.dos);
  m.dos.addDirectory("C:\\WINDOWS\\SUB.COM");
  m.dos.addDrive('C').currentDirectory = "DOS";
  m.dos.setEnvironment({"PATH=C:\\WINDOWS;D:\\UTIL"});
  EXPECT_EQ(m.run("\\UTIL\\*.COM /T /N"), 0);
  EXPECT_EQ(m.dos.out(),
            crlf({"C:\\DOS\\EDIT.COM", "C:\\WINDOWS\\WIN.COM", "C:\\WINDOWS\\SUB.COM", "D:\\UTIL\\D.COM"}));
  // A network directory part is not used either: the items keep their drive.
  MachineRun n;
  pathMachine(n.dos);
  n.dos.addDrive('C').currentDirectory = "DOS";
  n.dos.setEnvironment({"PATH=D:\\UTIL"});
  EXPECT_EQ(n.run("\\\\SERVER\\SHARE\\*.COM /T /O:\"&L|&S|&G\""), 0);
  EXPECT_EQ(n.dos.out(), crlf({"C:|\\DOS\\EDIT.COM|\\DOS", "D:|\\UTIL\\D.COM|\\UTIL"}));
}

TEST(PathSearch, BatchLineComesFirst) {
  MachineRun m;
  pathMachine(m.dos);
  m.dos.addDrive('C').currentDirectory = "UTIL";
  m.dos.setEnvironment({"PATH=C:\\WINDOWS"});
  EXPECT_EQ(m.run("/T /B:\"X\""), 0);
  EXPECT_EQ(m.dos.out(), crlf({"@echo off", "X C:\\UTIL\\U.COM", "X C:\\WINDOWS\\WIN.COM"}));
}

}  // namespace
