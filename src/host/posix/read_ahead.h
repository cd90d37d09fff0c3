// ReadAhead: worker threads that read the directories the walk queued ahead
// of it, in queue order, through a ring of slots. Find First takes each
// finished listing in the same order, so the walk itself stays
// single-threaded and reads each directory once: only the reading (and, for
// the names the walk will complete, their lstat and attribute file) moves
// to the workers. A walk that finds its next directory still being read
// reads a later one meanwhile, as a worker would.
//
//   queued:  seq 7     8        9        10     11 ...  (the walk's order)
//   ring:   [7 ready][8 reading][9 reading][10 waiting]  slot = seq % size
//            ^ taken by the next Find First, then refilled with seq 11
//
// The walk alone fills and empties slots (the backlog and the sequence
// numbers are its own); a worker claims the next sequence number and turns
// its slot from waiting to reading and then to ready. Each slot's state is
// an atomic: a handoff costs no lock, and a thread sleeps (on the state, or
// on `wakeups_` for an idle worker) only when it has nothing else to do.
// A worker is woken for a batch of waiting slots, not for each.
//
// Workers block every signal, so that the terminal's handlers run on the
// main thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/posix/host_directory.h"
#include "host/posix/host_finds.h"
#include "host/posix/unique_fd.h"
#include "platform/dos_services.h"

// A queued directory, as the worker needs it.
struct ReadAheadRequest {
  std::string dos;                    // the TreeBuffer string
  bool read = false;                  // false: left for Find First to read itself
  int drive = -1;                     // 0 for A:
  int rootFd = -1;                    // the drive's root (the resolver keeps it open)
  const std::string* root = nullptr;  // its host path (the resolver's)
  std::string relative;               // beneath the root
  std::string host;                   // the full host path, made when it gets a slot
  uint32_t droppedBefore = 0;         // directories queued just before it and not kept
};

class ReadAhead final : public PreparedSource {
 public:
  struct Slot {
    // Free: the walk's; Waiting: queued, no worker yet; Reading: a worker's
    // (or the walk's own) read; Ready: read, the walk's again.
    enum State : uint32_t { Free, Waiting, Reading, Ready };
    std::atomic<uint32_t> state{Free};
    ReadAheadRequest request;
    bool opened = false;  // else the directory could not be opened
    int openError = 0;    // the errno of that failure
    DirectoryListing listing;
    std::vector<PreparedDetails> prepared;
  };

  // The workers DELVER_THREADS asks for (a number, 0 for none), else
  // none on one core, else min(4, max(2, cores - 1)): on two cores, two
  // workers beside the walk list faster than one, and select as fast.
  static unsigned defaultWorkers();

  // What the requests waiting for a slot may hold at most.
  static constexpr size_t defaultBacklogLimit = size_t(16) << 20;

  explicit ReadAhead(unsigned workers, size_t backlogLimit = defaultBacklogLimit)
      : workers_(workers), backlogLimit_(backlogLimit) {}
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The walk's plan: the workers start when it allows reading ahead.
  void plan(const WalkPlan& plan);
  // The walk is over: the workers stop and are joined, what they read is
  // dropped, and the plan's callbacks are never used again.
  void end();
  bool active() const { return !threads_.empty(); }
  // A directory the walk queued (main thread).
  void queued(ReadAheadRequest request);
  // The slot of `dos` once it is read, or nullptr when it is not read ahead
  // (Find First reads it itself). Queued directories before it that never
  // came to Find First are dropped.
  Slot* take(std::string_view dos);
  // The slot taken is done with; it takes the next request.
  void release(Slot* slot);
  // The details of a large directory the walk opened itself, the scan's,
  // read by the workers (and the walk) in chunks of consecutive entries
  // while the walk goes through them (main thread). Nothing for a small
  // directory or a run that reads no details.
  void prepareDetails(DirectoryScan& scan);
  void await(size_t index) override;
  void finish() override;
  // Entries of a directory whose details are read in chunks, and of a chunk.
  static constexpr size_t chunkedDirectory = 2048;
  static constexpr size_t chunkEntries = 1024;

 private:
  void work();
  // Claims the next published request and reads it if it still waits;
  // false when there is none to claim.
  bool readNext(EntryDetailsReader& reader);
  // Until the head slot (in `state`) is no longer being read (main thread).
  void awaitRead(Slot& head, uint32_t state);
  // Claims the next chunk of the large directory and reads it; false when
  // there is none to claim.
  bool readChunk(EntryDetailsReader& reader);
  void fillChunk(size_t chunk, EntryDetailsReader& reader);
  // A chunk of the large directory is left to claim (a worker about to sleep).
  bool chunkUnclaimed();
  // The details of the entries [begin, end) the walk will complete.
  void prepareEntries(const DirectoryListing& listing, size_t begin, size_t end, PreparedDetails* prepared,
                      EntryDetailsReader& reader);
  void fill(Slot& slot, EntryDetailsReader& reader);
  Slot& slotOf(uint64_t seq) { return ring_[seq % ringSize_]; }
  // Moves backlog requests into free slots, in order, and publishes them.
  void assignSlots();
  // Wakes an idle worker when a batch of slots waits for one.
  void wakeWorker();
  // The slot taken by the walk is emptied and the ring moves on.
  void freeHead(Slot& head);

  unsigned workers_;
  WalkPlan plan_;
  EntryDetailsReader reader_;  // the walk's own, for a slot no worker took yet
  std::unique_ptr<Slot[]> ring_;
  size_t ringSize_ = 0;
  size_t wakeBatch_ = 1;
  // The walk's own.
  std::deque<ReadAheadRequest> backlog_;  // queued, waiting for a slot
  size_t backlogBytes_ = 0;               // the requests and paths the backlog holds
  size_t backlogLimit_;
  uint32_t dropped_ = 0;      // queued since the last request kept, and not kept
  uint64_t takeSeq_ = 0;      // the next request Find First takes
  uint64_t assignedSeq_ = 0;  // the next request to get a slot
  // Shared with the workers.
  std::atomic<uint64_t> published_{0};  // requests below it are in their slots
  std::atomic<uint64_t> claimed_{0};    // the next request a worker claims
  std::atomic<uint32_t> idleWorkers_{0};
  std::atomic<uint32_t> wakeups_{0};  // bumped to wake idle workers
  std::atomic<bool> stop_{false};
  // The large directory whose details are read in chunks: set by the walk
  // while no worker looks (chunkHelpers_ 0, or chunksLive_ false), read by
  // the workers once chunksLive_ is true. Each chunk's state is a Slot::State.
  struct Chunks {
    int dirFd = -1;
    const std::string* host = nullptr;
    const DirectoryListing* listing = nullptr;
    PreparedDetails* prepared = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> states;
    std::atomic<size_t> next{0};  // the next chunk a worker claims
  };
  Chunks chunks_;
  bool chunksOpen_ = false;  // the walk's own
  std::atomic<bool> chunksLive_{false};
  std::atomic<uint32_t> chunkHelpers_{0};  // workers looking at chunks_
  std::vector<std::thread> threads_;
};
