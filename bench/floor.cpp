// The floor of a walk: open and read every directory of a tree breadth-first
// (getdents64 into a 64 KiB buffer, nothing else), on 1..N threads. What a
// finder costs beyond this is its own work: names, sorting, details, output.
// Not part of delver; bench/compare builds it.
//
//   floor TREE [max-threads] [rounds]   a table: 1..max threads, best of rounds
//   floor --threads N TREE              one walk on N threads (for timing from
//                                       outside, as bench/compare does)
//
// Prints one line per thread count: the best wall time of the rounds, the
// directories and entries read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LinuxDirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

constexpr size_t kBufferBytes = 64 * 1024;

// The queue of directories still to read, in the order they were found. A
// worker that finds the queue empty waits until every other worker is idle
// too: then the walk is over.
struct Walk {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::string> queue;
  int busy = 0;
  bool done = false;
  std::atomic<long> directories{0};
  std::atomic<long> entries{0};
};

// Reads one directory; appends its subdirectories to `found`.
void readDirectory(const std::string& path, std::vector<char>& buffer, std::vector<std::string>& found, long& entries) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      auto* entry = reinterpret_cast<LinuxDirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      ++entries;
      if (entry->d_type == DT_DIR) found.push_back(path + "/" + name);
    }
  }
  close(fd);
}

void worker(Walk& walk) {
  std::vector<char> buffer(kBufferBytes);
  std::vector<std::string> found;
  long entries = 0, directories = 0;
  std::unique_lock<std::mutex> hold(walk.lock);
  for (;;) {
    walk.wake.wait(hold, [&] { return walk.done || !walk.queue.empty(); });
    if (walk.queue.empty()) break;
    std::string path = std::move(walk.queue.front());
    walk.queue.pop_front();
    ++walk.busy;
    hold.unlock();
    found.clear();
    readDirectory(path, buffer, found, entries);
    ++directories;
    hold.lock();
    --walk.busy;
    for (auto& child : found) walk.queue.push_back(std::move(child));
    if (!found.empty()) {
      walk.wake.notify_all();
    } else if (walk.queue.empty() && walk.busy == 0) {
      walk.done = true;
      walk.wake.notify_all();
    }
  }
  walk.directories += directories;
  walk.entries += entries;
}

// One walk of the tree on `threads` threads; the wall time in seconds.
double walkOnce(const std::string& root, int threads, long& directories, long& entries) {
  Walk walk;
  walk.queue.push_back(root);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker, std::ref(walk));
  worker(walk);
  for (auto& t : pool) t.join();
  auto end = std::chrono::steady_clock::now();
  directories = walk.directories;
  entries = walk.entries;
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor TREE [max-threads] [rounds] | floor --threads N TREE\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--threads") == 0 && argc == 4) {
    long directories = 0, entries = 0;
    double wall = walkOnce(argv[3], std::max(1, std::atoi(argv[2])), directories, entries);
    std::printf("%.4f s  directories %ld  entries %ld\n", wall, directories, entries);
    return 0;
  }
  std::string root = argv[1];
  int maxThreads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  long directories = 0, entries = 0;
  walkOnce(root, 1, directories, entries);  // warms the cache
  for (int threads = 1; threads <= maxThreads; ++threads) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) best = std::min(best, walkOnce(root, threads, directories, entries));
    std::printf("threads %d  best %.4f s  directories %ld  entries %ld\n", threads, best, directories, entries);
  }
  return 0;
}
