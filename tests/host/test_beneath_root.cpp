// Directories reached beneath a drive's root: no symbolic link is followed in
// any component, so a tree changed during the walk never leads out of the
// drive.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

Strings lines(const std::string& text) {
  Strings out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// "S12": a letter and a number.
std::string numbered(char letter, int n) {
  std::string name(1, letter);
  name += std::to_string(n);
  return name;
}

// 300 directories S<n>, each holding etc/inside.txt, beside links L<n> to /.
// While the walk runs, a thread swaps each S<n> with its L<n> again and again
// (rename with exchange), so a directory the walk queued is a link to / when
// it is opened, or a component of its path is. Whatever the walk lists must
// lie in the tree: C:\S<n> or C:\L<n>, C:\S<n>\ETC, C:\S<n>\ETC\INSIDE.TXT.
TEST(BeneathRoot, ALinkSwappedInDuringTheWalkNeverLeadsOutOfTheDrive) {
  TempTree t;
  constexpr int pairs = 300;
  std::set<std::string> inside;
  for (int n = 0; n < pairs; ++n) {
    std::string s = numbered('S', n);
    std::string l = numbered('L', n);
    t.file(s + "/etc/inside.txt");
    ASSERT_EQ(::symlink("/", (t.root() + "/" + l).c_str()), 0);
    for (const std::string& top : {s, l}) {
      std::string path = std::string("C:\\").append(top);
      inside.insert(path);
      inside.insert(path.append("\\ETC"));
      inside.insert(path.append("\\INSIDE.TXT"));
    }
  }
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      for (int n = 0; n < pairs && !stop.load(); ++n) {
        std::string s = t.root() + "/" + numbered('S', n);
        std::string l = t.root() + "/" + numbered('L', n);
        ::renameat2(AT_FDCWD, s.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE);
      }
    }
  });
  // Bounded in runs and in time; before the fix about a third of the runs
  // listed entries of the real /etc.
  int runs = 0;
  int leakedRuns = 0;
  std::string firstLeak;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (runs < 60 && std::chrono::steady_clock::now() < deadline) {
    ProcessResult r = runDelver({"C:*.*", "/N"}, {{"DELVER_DRIVES", "C=" + t.root()}}, "", {30, 0});
    ++runs;
    EXPECT_LE(r.exitCode, 1) << r.err;
    bool leaked = false;
    for (const std::string& line : lines(r.out)) {
      if (inside.count(line) == 0) {
        leaked = true;
        if (firstLeak.empty()) firstLeak = line;
      }
    }
    leakedRuns += leaked ? 1 : 0;
  }
  stop = true;
  swapper.join();
  RecordProperty("runs", runs);
  RecordProperty("leaked_runs", leakedRuns);
  std::printf("race: %d runs, %d listed entries outside the drive\n", runs, leakedRuns);
  EXPECT_EQ(leakedRuns, 0) << "first entry outside the drive: " << firstLeak;
}

}  // namespace
