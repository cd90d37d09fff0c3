#include "host/posix/read_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "host/posix/host_files.h"

unsigned ReadAhead::defaultWorkers() {
  const char* asked = std::getenv("DELVER_THREADS");
  if (asked != nullptr && asked[0] != '\0' && std::strlen(asked) <= 3 &&
      std::strspn(asked, "0123456789") == std::strlen(asked)) {
    return std::min(unsigned(std::atoi(asked)), 64u);
  }
  cpu_set_t cpus;
  long cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return cores <= 1 ? 0 : unsigned(std::min(4L, std::max(2L, cores - 1)));
}

ReadAhead::~ReadAhead() { end(); }

void ReadAhead::end() {
  finish();
  stop_.store(true);
  wakeups_.fetch_add(1);
  wakeups_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  plan_ = WalkPlan{};
  ring_.reset();
  ringSize_ = 0;
  backlog_.clear();
  backlogBytes_ = 0;
  dropped_ = 0;
  takeSeq_ = assignedSeq_ = 0;
  published_.store(0);
  claimed_.store(0);
}

void ReadAhead::plan(const WalkPlan& plan) {
  if (active() || !plan.readAhead || workers_ == 0) return;
  plan_ = plan;
  stop_.store(false);
  // Far enough ahead that the workers rarely meet the walk, and woken a
  // quarter of the ring at a time.
  ringSize_ = std::max<size_t>(16, 16 * size_t(workers_));
  wakeBatch_ = ringSize_ / 4;
  ring_ = std::make_unique<Slot[]>(ringSize_);
  // The workers start with every signal blocked, and keep it so.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer workers than asked (or none): the walk reads the rest itself.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ReadAhead::queued(ReadAheadRequest request) {
  // What waits for a slot is bounded: a directory queued beyond it is read
  // by Find First itself, so the host keeps no path per queued directory
  // however long the queue grows.
  size_t bytes = sizeof(request) + request.dos.size() + request.relative.size();
  if (!backlog_.empty() && backlogBytes_ + bytes > backlogLimit_) {
    // Counted, so that Find First knows it without looking for it.
    ++dropped_;
    return;
  }
  backlogBytes_ += bytes;
  request.droppedBefore = dropped_;
  dropped_ = 0;
  backlog_.push_back(std::move(request));
  assignSlots();
}

void ReadAhead::assignSlots() {
  bool assigned = false;
  while (!backlog_.empty() && assignedSeq_ < takeSeq_ + ringSize_) {
    Slot& slot = slotOf(assignedSeq_++);
    slot.request = std::move(backlog_.front());
    backlog_.pop_front();
    backlogBytes_ -= sizeof(slot.request) + slot.request.dos.size() + slot.request.relative.size();
    if (slot.request.read && slot.request.root != nullptr) {
      const std::string& root = *slot.request.root;
      slot.request.host = slot.request.relative.empty() ? root : joinHost(root, slot.request.relative);
    }
    // A directory the walk reads itself needs no worker.
    slot.state.store(slot.request.read ? Slot::Waiting : Slot::Ready, std::memory_order_release);
    assigned = true;
  }
  if (!assigned) return;
  published_.store(assignedSeq_);
  wakeWorker();
}

void ReadAhead::wakeWorker() {
  // The claim count and the idle count are read after publishing (both
  // sequentially consistent), so a worker going idle either sees the new
  // slots or is seen here.
  if (idleWorkers_.load() == 0) return;
  uint64_t claimed = std::max(claimed_.load(), takeSeq_);
  if (assignedSeq_ < claimed + wakeBatch_) return;
  wakeups_.fetch_add(1);
  wakeups_.notify_one();
}

ReadAhead::Slot* ReadAhead::take(std::string_view dos) {
  while (takeSeq_ < assignedSeq_) {
    Slot& head = slotOf(takeSeq_);
    if (head.request.dos == dos) {
      uint32_t state = Slot::Waiting;
      if (head.state.compare_exchange_strong(state, Slot::Reading)) {
        // No worker has come to it yet (they are busy further on, or
        // asleep): the walk reads it itself rather than wait.
        fill(head, reader_);
        head.state.store(Slot::Ready);
      } else {
        awaitRead(head, state);
      }
      if (head.request.read) return &head;
      freeHead(head);
      return nullptr;
    }
    // A directory queued before the head and not kept: read by Find First.
    if (head.request.droppedBefore > 0) {
      --head.request.droppedBefore;
      return nullptr;
    }
    // A directory queued later (the ones before it never came to Find
    // First), or one never queued at all.
    bool later = false;
    for (uint64_t seq = takeSeq_ + 1; seq < assignedSeq_ && !later; ++seq) later = slotOf(seq).request.dos == dos;
    for (size_t i = 0; i < backlog_.size() && !later; ++i) later = backlog_[i].dos == dos;
    if (!later) return nullptr;
    uint32_t state = Slot::Waiting;
    if (!head.state.compare_exchange_strong(state, Slot::Free)) awaitRead(head, state);
    freeHead(head);
  }
  return nullptr;
}

void ReadAhead::awaitRead(Slot& head, uint32_t state) {
  while (state == Slot::Reading) {
    // While a worker reads the head, the walk reads a later directory no
    // worker has come to, rather than sleep: with few workers the walk is
    // one more reader, and with many it rarely waits at all.
    if (!readNext(reader_)) head.state.wait(Slot::Reading);
    state = head.state.load(std::memory_order_acquire);
  }
}

bool ReadAhead::readNext(EntryDetailsReader& reader) {
  uint64_t seq = claimed_.load();
  while (seq < published_.load()) {
    if (!claimed_.compare_exchange_weak(seq, seq + 1)) continue;
    // The slot holds request `seq`, or (the walk having read it itself and
    // moved on) a later one: whatever waits in it is read.
    Slot& slot = slotOf(seq);
    uint32_t state = Slot::Waiting;
    if (!slot.state.compare_exchange_strong(state, Slot::Reading, std::memory_order_acquire)) return true;
    fill(slot, reader);
    slot.state.store(Slot::Ready, std::memory_order_release);
    slot.state.notify_one();  // only the walk ever waits on it
    return true;
  }
  return false;
}

void ReadAhead::release(Slot* slot) { freeHead(*slot); }

void ReadAhead::freeHead(Slot& head) {
  head.prepared.clear();
  head.state.store(Slot::Free, std::memory_order_release);
  ++takeSeq_;
  assignSlots();
}

void ReadAhead::work() {
  EntryDetailsReader reader;
  while (!stop_.load(std::memory_order_relaxed)) {
    // The walk is going through the large directory now: its chunks first.
    if (readChunk(reader)) continue;
    if (readNext(reader)) continue;
    // Nothing to claim: sleep until the walk publishes a batch or chunks,
    // or stops.
    uint32_t seen = wakeups_.load();
    idleWorkers_.fetch_add(1);
    if (claimed_.load() >= published_.load() && !chunkUnclaimed() && !stop_.load()) wakeups_.wait(seen);
    idleWorkers_.fetch_sub(1);
  }
}

void ReadAhead::prepareDetails(DirectoryScan& scan) {
  const DirectoryListing& listing = scan.listing();
  if (!active() || plan_.details == 0 || plan_.wanted == nullptr || listing.size() < chunkedDirectory ||
      scan.descriptor() < 0) {
    return;
  }
  finish();
  size_t count = (listing.size() + chunkEntries - 1) / chunkEntries;
  if (count > chunks_.capacity) {
    chunks_.states = std::make_unique<std::atomic<uint32_t>[]>(count);
    chunks_.capacity = count;
  }
  for (size_t k = 0; k < count; ++k) chunks_.states[k].store(Slot::Waiting, std::memory_order_relaxed);
  chunks_.dirFd = scan.descriptor();
  chunks_.host = &scan.hostDirectory();
  chunks_.listing = &listing;
  chunks_.prepared = scan.prepareBy(this, plan_.details);
  chunks_.count = count;
  chunks_.next.store(0);
  chunksOpen_ = true;
  chunksLive_.store(true);
  wakeups_.fetch_add(1);
  wakeups_.notify_all();
}

bool ReadAhead::chunkUnclaimed() {
  chunkHelpers_.fetch_add(1);
  bool unclaimed = chunksLive_.load() && chunks_.next.load() < chunks_.count;
  chunkHelpers_.fetch_sub(1);
  return unclaimed;
}

bool ReadAhead::readChunk(EntryDetailsReader& reader) {
  bool claimed = false;
  chunkHelpers_.fetch_add(1);
  if (chunksLive_.load()) {
    size_t k = chunks_.next.fetch_add(1);
    if (k < chunks_.count) {
      claimed = true;
      uint32_t state = Slot::Waiting;
      if (chunks_.states[k].compare_exchange_strong(state, Slot::Reading)) {
        fillChunk(k, reader);
        chunks_.states[k].store(Slot::Ready, std::memory_order_release);
        chunks_.states[k].notify_one();  // only the walk ever waits on it
      }
    }
  }
  chunkHelpers_.fetch_sub(1);
  return claimed;
}

void ReadAhead::await(size_t index) {
  if (!chunksOpen_ || index / chunkEntries >= chunks_.count) return;
  std::atomic<uint32_t>& chunk = chunks_.states[index / chunkEntries];
  uint32_t state = Slot::Waiting;
  if (chunk.compare_exchange_strong(state, Slot::Reading)) {
    // No worker has come to it yet: the walk reads it itself.
    fillChunk(index / chunkEntries, reader_);
    chunk.store(Slot::Ready, std::memory_order_release);
    return;
  }
  while (state == Slot::Reading) {
    chunk.wait(Slot::Reading);
    state = chunk.load(std::memory_order_acquire);
  }
}

void ReadAhead::finish() {
  if (!chunksOpen_) return;
  chunksLive_.store(false);
  // Chunks nobody claimed are never read; the ones being read are waited for.
  for (size_t k = 0; k < chunks_.count; ++k) {
    uint32_t state = Slot::Waiting;
    if (chunks_.states[k].compare_exchange_strong(state, Slot::Ready)) continue;
    while (state == Slot::Reading) {
      chunks_.states[k].wait(Slot::Reading);
      state = chunks_.states[k].load(std::memory_order_acquire);
    }
  }
  // A worker may still be looking at chunks_ (to find nothing left).
  while (chunkHelpers_.load() != 0) std::this_thread::yield();
  chunksOpen_ = false;
}

void ReadAhead::fillChunk(size_t chunk, EntryDetailsReader& reader) {
  const DirectoryListing& listing = *chunks_.listing;
  size_t begin = chunk * chunkEntries;
  size_t end = std::min(begin + chunkEntries, listing.size());
  try {
    reader.startDirectory(chunks_.dirFd, *chunks_.host);
    prepareEntries(listing, begin, end, chunks_.prepared, reader);
  } catch (const std::bad_alloc&) {
    // What is not read here the walk reads itself.
  }
}

void ReadAhead::prepareEntries(const DirectoryListing& listing, size_t begin, size_t end, PreparedDetails* prepared,
                               EntryDetailsReader& reader) {
  for (size_t i = begin; i < end; ++i) {
    const HostEntry& e = listing[i];
    if (e.shortName.text[0] == '\0' || !plan_.wanted(plan_.context, e.shortName.text)) continue;
    FindEntry found = {};
    found.attribute = e.directory ? attrDirectory : 0;
    reader.read(e, listing.hostName(e).data(), plan_.details, found);
    prepared[i] = PreparedDetails{true, found.attribute, found.time, found.date, found.size};
  }
}

void ReadAhead::fill(Slot& slot, EntryDetailsReader& reader) {
  try {
    slot.prepared.clear();
    // The descriptor is closed here when the reading is done, so that
    // closing it (and the kernel's freeing of what it read) costs the walk
    // nothing; the walk opens it again only for an entry not read here.
    UniqueFd fd = openDirectoryBeneath(slot.request.rootFd, slot.request.relative);
    slot.opened = fd.valid();
    slot.openError = slot.opened ? 0 : errno;
    if (!slot.opened) {
      slot.listing.clear();
      return;
    }
    slot.listing.read(fd.get());
    if (plan_.details == 0 || plan_.wanted == nullptr) return;
    // The details of the names the walk will complete.
    reader.startDirectory(fd.get(), slot.request.host);
    slot.prepared.assign(slot.listing.size(), PreparedDetails{});
    prepareEntries(slot.listing, 0, slot.listing.size(), slot.prepared.data(), reader);
  } catch (const std::bad_alloc&) {
    // The walk reads this one itself, and meets the shortage there.
    slot.opened = false;
    slot.openError = 0;
    slot.prepared.clear();
    slot.request.read = false;
  }
}
