// The read-ahead workers and the end of a walk: once end() returns, no
// worker reads a directory or calls the plan's `wanted` again, and what was
// queued is dropped.
#include "host/posix/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host_fixture.h"
#include "support/run_helpers.h"

namespace {

std::atomic<int> wantedCalls{0};

// Slow enough that the workers are still matching when the walk ends.
bool slowWanted(const void*, const char*) {
  ++wantedCalls;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  return true;
}

TEST(ReadAhead, EndStopsTheWorkersAndNothingIsMatchedAfterIt) {
  TempTree t;
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 20; ++f)
      t.file(std::string("d").append(std::to_string(d)).append("/f").append(std::to_string(f)));
  }
  int rootFd = ::open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(rootFd, 0);
  ReadAhead ahead(4);
  WalkPlan plan;
  plan.details = detailsAll;
  plan.readAhead = true;
  plan.wanted = slowWanted;
  ahead.plan(plan);
  ASSERT_TRUE(ahead.active());
  for (int d = 0; d < 40; ++d) {
    ReadAheadRequest request;
    request.relative = std::string("d").append(std::to_string(d));
    request.dos = "C:\\" + request.relative + "\\";
    request.read = true;
    request.rootFd = rootFd;
    request.host = t.root() + "/" + request.relative;
    ahead.queued(std::move(request));
  }
  // The first listing the walk takes, while the workers read the next ones.
  ReadAhead::Slot* first = ahead.take("C:\\d0\\");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->listing.size(), 20u);
  ahead.release(first);
  ahead.end();
  EXPECT_FALSE(ahead.active());
  int atEnd = wantedCalls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(wantedCalls.load(), atEnd);
  // Nothing queued before the end is handed out after it.
  EXPECT_EQ(ahead.take("C:\\d1\\"), nullptr);
  ::close(rootFd);
}

// A backlog too small for the queue keeps some requests and counts the
// others: Find First gets each kept directory read, in order, and nothing
// for the ones not kept, which it reads itself.
TEST(ReadAhead, RequestsBeyondTheBacklogAreCountedAndTheRestStillComeInOrder) {
  TempTree t;
  for (int d = 0; d < 200; ++d)
    t.file(std::string("d").append(std::to_string(d)).append("/f").append(std::to_string(d % 7)));
  int rootFd = ::open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(rootFd, 0);
  const std::string root = t.root();
  ReadAhead ahead(2, 4 * sizeof(ReadAheadRequest));  // about three requests wait at a time
  WalkPlan plan;
  plan.readAhead = true;
  ahead.plan(plan);
  ASSERT_TRUE(ahead.active());
  auto queue = [&](int d) {
    ReadAheadRequest request;
    request.relative = std::string("d").append(std::to_string(d));
    request.dos = std::string("C:\\").append(request.relative).append("\\");
    request.read = true;
    request.rootFd = rootFd;
    request.root = &root;
    ahead.queued(std::move(request));
  };
  // The walk queues a level, then takes its directories in the same order
  // while it queues the next (here: one more for each taken).
  for (int d = 0; d < 100; ++d) queue(d);
  int read = 0;
  for (int d = 0; d < 200; ++d) {
    std::string name = std::string("d").append(std::to_string(d));
    ReadAhead::Slot* slot = ahead.take(std::string("C:\\").append(name).append("\\"));
    if (d + 100 < 200) queue(d + 100);
    if (slot == nullptr) continue;
    ++read;
    EXPECT_EQ(slot->request.host, std::string(root).append("/").append(name));
    ASSERT_EQ(slot->listing.size(), 1u) << d;
    EXPECT_EQ(slot->listing.hostName(slot->listing[0]), std::string("f").append(std::to_string(d % 7)));
    ahead.release(slot);
  }
  // The ring's 32 and the few the backlog kept at first were read ahead,
  // and as many again once the backlog had room (70 here with 64-bit
  // requests); none was lost after a request not kept.
  EXPECT_GT(read, 50);
  EXPECT_LT(read, 200);
  ahead.end();
  ::close(rootFd);
}

bool wantNothing(const void*, const char*) { return false; }

// The workers close each directory once read; an entry whose details they
// did not read (here: none wanted) is completed from the directory opened
// again, and its "." as well.
TEST(ReadAhead, DetailsNotReadAheadComeFromTheDirectoryOpenedAgain) {
  TempTree t;
  t.file("sub/DATA.TXT", std::string(1234, 'x'), 1999, 12, 31, 23, 58, 30);
  setenv("DELVER_THREADS", "2", 1);
  Host h("C=" + t.root());
  unsetenv("DELVER_THREADS");
  WalkPlan plan;
  plan.details = detailsAll;
  plan.readAhead = true;
  plan.wanted = wantNothing;
  h.dos.planWalk(plan);
  ASSERT_EQ(h.names("C:\\"), std::vector<std::string>{"SUB"});
  h.dos.directoryQueued("C:\\SUB\\", 7);
  FindEntry e;
  ASSERT_EQ(h.dos.findFirst("C:\\SUB\\*.*", 0x16, e), dosOk);
  EXPECT_STREQ(e.name, ".");
  h.dos.completeFindEntry(e);
  EXPECT_EQ(e.attribute, attrDirectory);
  EXPECT_NE(e.date, 0);
  ASSERT_EQ(h.dos.findNext(e), dosOk);
  ASSERT_EQ(h.dos.findNext(e), dosOk);
  EXPECT_STREQ(e.name, "DATA.TXT");
  h.dos.completeFindEntry(e);
  EXPECT_EQ(e.size, 1234u);
  EXPECT_EQ(e.date, uint16_t(((1999 - 1980) << 9) | (12 << 5) | 31));
  EXPECT_EQ(e.time, uint16_t((23 << 11) | (58 << 5) | 15));
  EXPECT_EQ(h.dos.findNext(e), dosNoMoreFiles);
  h.dos.endWalk();
}

}  // namespace
