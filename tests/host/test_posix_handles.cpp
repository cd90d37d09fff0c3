// Handles of the POSIX host: the device information of what they stand for,
// and the files Open File takes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "support/run_helpers.h"

namespace {

TEST(PosixConsole, DeviceInformationOfHandles) {
  TempTree t;
  Host h("C=" + t.root());
  int null = ::open("/dev/null", O_WRONLY);
  int file = ::open(t.file("out.txt").c_str(), O_WRONLY);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(h.dos.getDeviceInformation(null), 0x8084);
  EXPECT_EQ(h.dos.getDeviceInformation(file) & 0x80, 0);
  EXPECT_EQ(h.dos.getDeviceInformation(pipeEnds[1]) & 0x80, 0);
  for (int fd : {null, file, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

// Files open through their aliases; a FIFO or a directory never opens (a
// FIFO would block).
TEST(PosixConsole, OpenFileTakesRegularFilesAndNul) {
  TempTree t;
  t.file("Some File.txt", "abc");
  t.dir("dir");
  ::mkfifo((t.root() + "/fifo").c_str(), 0644);
  Host h("C=" + t.root());
  int fd = h.dos.openFile("C:\\SOMEFI~1.TXT", 0);
  ASSERT_GE(fd, 0);
  char buffer[4] = {};
  EXPECT_EQ(::read(fd, buffer, 3), 3);
  EXPECT_STREQ(buffer, "abc");
  h.dos.closeFile(fd);
  int null = h.dos.openFile("NUL", 1);
  EXPECT_GE(null, 0);
  EXPECT_EQ(h.dos.getDeviceInformation(null), 0x8084);
  h.dos.closeFile(null);
  for (const char* refused : {"C:\\FIFO", "C:\\DIR", "C:\\NOSUCH"})
    EXPECT_EQ(h.dos.openFile(refused, 0), -1) << refused;
}

}  // namespace
