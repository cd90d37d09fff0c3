// The read-ahead workers and the end of a walk: once end() returns, no
// worker reads a directory or calls the plan's `wanted` again, and what was
// queued is dropped.
#include "host/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

}  // namespace
