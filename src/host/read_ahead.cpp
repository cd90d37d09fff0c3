#include "host/read_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "host/host_files.h"

unsigned ReadAhead::defaultWorkers() {
  const char* asked = std::getenv("DELVER_THREADS");
  if (asked != nullptr && asked[0] != '\0' && std::strlen(asked) <= 3 &&
      std::strspn(asked, "0123456789") == std::strlen(asked)) {
    return std::min(unsigned(std::atoi(asked)), 64u);
  }
  cpu_set_t cpus;
  long cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return cores <= 1 ? 0 : unsigned(std::min(4L, cores - 1));
}

ReadAhead::~ReadAhead() { end(); }

void ReadAhead::end() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  plan_ = WalkPlan{};
  ring_.clear();
  backlog_.clear();
  backlogBytes_ = 0;
  takeSeq_ = assignedSeq_ = 0;
  waiting_ = 0;
}

void ReadAhead::plan(const WalkPlan& plan) {
  if (active() || !plan.readAhead || workers_ == 0) return;
  plan_ = plan;
  stop_ = false;
  ring_.resize(std::max(4u, 4 * workers_));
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
  std::lock_guard<std::mutex> lock(mutex_);
  // What waits for a slot is bounded: a directory queued beyond it is read
  // by Find First itself, so the host keeps no path per queued directory
  // however long the queue grows.
  size_t bytes = request.dos.size() + request.relative.size() + request.host.size();
  if (!backlog_.empty() && backlogBytes_ + bytes > backlogByteLimit) return;
  backlogBytes_ += bytes;
  backlog_.push_back(std::move(request));
  assignSlots();
  wakeWorker();
}

void ReadAhead::wakeWorker() {
  // A sleeping worker is woken for a few directories at a time, not for
  // each: it reads every waiting one before it sleeps again.
  if (idleWorkers_ > 0 && waiting_ >= wakeBatch) work_.notify_one();
}

void ReadAhead::assignSlots() {
  while (!backlog_.empty() && assignedSeq_ < takeSeq_ + ring_.size()) {
    Slot& slot = slotOf(assignedSeq_++);
    slot.request = std::move(backlog_.front());
    backlog_.pop_front();
    backlogBytes_ -= slot.request.dos.size() + slot.request.relative.size() + slot.request.host.size();
    // A directory the walk reads itself needs no worker.
    slot.state = slot.request.read ? Slot::State::Waiting : Slot::State::Ready;
    if (slot.request.read) ++waiting_;
  }
}

ReadAhead::Slot* ReadAhead::take(std::string_view dos) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (takeSeq_ < assignedSeq_) {
    Slot& head = slotOf(takeSeq_);
    if (head.request.dos == dos) {
      if (head.state == Slot::State::Waiting) {
        // No worker has come to it yet (they are busy further on, or not
        // running): the walk reads it itself rather than wait.
        head.state = Slot::State::Reading;
        --waiting_;
        if (waiting_ > 0 && idleWorkers_ > 0) work_.notify_one();
        lock.unlock();
        fill(head, reader_);
        lock.lock();
        head.state = Slot::State::Ready;
      }
      ready_.wait(lock, [&] { return head.state == Slot::State::Ready; });
      if (head.request.read) return &head;
      lock.unlock();
      release(&head);
      return nullptr;
    }
    // A directory queued later (the ones before it never came to Find
    // First), or one never queued at all.
    bool later = false;
    for (uint64_t seq = takeSeq_ + 1; seq < assignedSeq_ && !later; ++seq) later = slotOf(seq).request.dos == dos;
    for (size_t i = 0; i < backlog_.size() && !later; ++i) later = backlog_[i].dos == dos;
    if (!later) return nullptr;
    ready_.wait(lock, [&] { return head.state != Slot::State::Reading; });
    if (head.state == Slot::State::Waiting) --waiting_;
    head.fd.reset();
    head.state = Slot::State::Free;
    ++takeSeq_;
    assignSlots();
    wakeWorker();
  }
  return nullptr;
}

void ReadAhead::release(Slot* slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  slot->fd.reset();
  slot->prepared.clear();
  slot->state = Slot::State::Free;
  ++takeSeq_;
  assignSlots();
  wakeWorker();
}

void ReadAhead::work() {
  EntryDetailsReader reader;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Slot* next = nullptr;
    auto found = [&] {
      for (uint64_t seq = takeSeq_; seq < assignedSeq_ && next == nullptr && waiting_ > 0; ++seq) {
        if (slotOf(seq).state == Slot::State::Waiting) next = &slotOf(seq);
      }
      return stop_ || next != nullptr;
    };
    if (!found()) {
      ++idleWorkers_;
      work_.wait(lock, found);
      --idleWorkers_;
    }
    if (stop_) return;
    next->state = Slot::State::Reading;
    --waiting_;
    lock.unlock();
    fill(*next, reader);
    lock.lock();
    next->state = Slot::State::Ready;
    ready_.notify_one();  // only the walk waits for it
  }
}

void ReadAhead::fill(Slot& slot, EntryDetailsReader& reader) {
  try {
    slot.prepared.clear();
    slot.fd = openDirectoryBeneath(slot.request.rootFd, slot.request.relative);
    if (!slot.fd.valid()) {
      slot.listing.clear();
      return;
    }
    slot.listing.read(slot.fd.get());
    if (plan_.details == 0 || plan_.wanted == nullptr) return;
    // The details of the names the walk will complete.
    reader.startDirectory(slot.fd.get(), slot.request.host);
    slot.prepared.assign(slot.listing.size(), PreparedDetails{});
    for (size_t i = 0; i < slot.listing.size(); ++i) {
      const HostEntry& e = slot.listing[i];
      if (e.shortName.text[0] == '\0' || !plan_.wanted(plan_.context, e.shortName.text)) continue;
      FindEntry found = {};
      found.attribute = e.directory ? attrDirectory : 0;
      reader.read(e, slot.listing.hostName(e).data(), plan_.details, found);
      slot.prepared[i] = PreparedDetails{true, found.attribute, found.time, found.date, found.size};
    }
  } catch (const std::bad_alloc&) {
    // The walk reads this one itself, and meets the shortage there.
    slot.fd.reset();
    slot.prepared.clear();
    slot.request.read = false;
  }
}
