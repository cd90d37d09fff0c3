#include <gtest/gtest.h>

#include "run_helpers.h"

namespace {

// The drive of the worked example: entries in DOS directory order.
void exampleDrive(MemoryMachine& dos) {
  dos.addFile("C:\\AUTOEXEC.BAT", 10);
  dos.addDirectory("C:\\DOS");
  dos.addDirectory("C:\\UTIL");
  dos.addFile("C:\\DOS\\EDIT.COM", 20);
  dos.addDirectory("C:\\DOS\\SUB");
  dos.addFile("C:\\DOS\\SUB\\X.TXT", 30);
  dos.addFile("C:\\UTIL\\A.EXE", 40);
}

TEST(Walk, VisitsLevelsInOrderFound) {
  MachineRun m;
  exampleDrive(m.dos);
  EXPECT_EQ(m.run("/N"), 0);
  EXPECT_EQ(m.dos.out(), crlf({"C:\\AUTOEXEC.BAT", "C:\\DOS", "C:\\UTIL", "C:\\DOS\\EDIT.COM",
                               "C:\\DOS\\SUB", "C:\\UTIL\\A.EXE", "C:\\DOS\\SUB\\X.TXT"}));
}

}  // namespace
