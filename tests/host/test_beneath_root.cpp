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

#include "host/posix/host_files.h"
#include "host/posix/posix_host.h"
#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

using Strings = std::vector<std::string>;

Strings lines(const std::string& text) { return crlfLines(text); }

// The two ways down from a root: openat2 where the kernel has it, and one
// component at a time.
TEST(BeneathRoot, NoLinkInAnyComponentAndNothingAboveTheRoot) {
  TempTree t;
  t.file("real/sub/inside.txt");
  t.file("outside/sub/secret.txt");
  ASSERT_EQ(::symlink("real", (t.root() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", (t.root() + "/real/up").c_str()), 0);
  // A path longer than PATH_MAX: twenty components of 240 characters.
  UniqueFd root(::open(t.root().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(root.valid());
  std::string deep;
  UniqueFd at(::openat(root.get(), "real", O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < 20; ++i) {
    std::string name(240, char('a' + i));
    deep += (deep.empty() ? "" : "/") + name;
    ASSERT_EQ(::mkdirat(at.get(), name.c_str(), 0755), 0);
    at.reset(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  struct Case {
    std::string relative;
    bool opens;
  };
  const Case cases[] = {
      {"", true},
      {"real", true},
      {"real/sub", true},
      {"real/" + deep, true},
      {"link", false},         // the last component is a link
      {"link/sub", false},     // a middle one is
      {"real/up/sub", false},  // a link that climbs out
      {"real/../outside", false},
      {"real/./sub", false},
      {"real//sub", false},
      {"real/sub/inside.txt", false},
      {"real/nosuch", false},
  };
  using Open = UniqueFd (*)(int, std::string_view);
  for (Open open : {Open(openDirectoryBeneath), Open(openDirectoryByComponents)}) {
    for (const Case& c : cases) {
      UniqueFd fd = open(root.get(), c.relative);
      EXPECT_EQ(fd.valid(), c.opens) << c.relative.substr(0, 40);
      if (c.opens) {
        struct stat st;
        ASSERT_EQ(::fstat(fd.get(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
      }
    }
  }
  std::string leaf;
  UniqueFd parent = openParentBeneath(root.get(), "real/sub/inside.txt", leaf);
  EXPECT_TRUE(parent.valid());
  EXPECT_EQ(leaf, "inside.txt");
  EXPECT_FALSE(openParentBeneath(root.get(), "link/sub", leaf).valid());
  EXPECT_FALSE(openParentBeneath(root.get(), "", leaf).valid());
}

// A change acts beneath the root too: an entry whose parent became a link
// since the path was resolved is not changed where the link points.
TEST(BeneathRoot, ChangesNeverActThroughALinkedParent) {
  TempTree t;
  t.file("a/victim.txt");
  t.file("elsewhere/victim.txt");
  PosixOutput output(::open("/dev/null", O_WRONLY));
  DriveMap map;
  std::string bad;
  ASSERT_TRUE(parseDriveSpec("C=" + t.root(), "/", map, bad)) << bad;
  PosixDos dos(output, map);
  FindEntry e;
  ASSERT_EQ(dos.findFirst("C:\\*.*", 0x16, e), dosOk);
  // Resolved (and its directory's listing kept) before the swap.
  ASSERT_EQ(dos.hostPathOf("C:\\A\\VICTIM.TXT"), t.root() + "/a/victim.txt");
  ASSERT_EQ(::rename((t.root() + "/a").c_str(), (t.root() + "/old").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (t.root() + "/a").c_str()), 0);
  EXPECT_EQ(dos.openFile("C:\\A\\VICTIM.TXT", 0), -1);
  EXPECT_EQ(dos.setFileAttributes("C:\\A\\VICTIM.TXT", attrReadOnly), dosPathNotFound);
  EXPECT_EQ(dos.deleteFile("C:\\A\\VICTIM.TXT"), dosPathNotFound);
  EXPECT_EQ(::access((t.root() + "/elsewhere/victim.txt").c_str(), W_OK), 0);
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
