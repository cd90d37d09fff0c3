#include "host/posix/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

uint64_t hashOf(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return h;
}

}  // namespace

void DirectoryListing::clear() {
  names_.clear();
  entries_.clear();
  indexed_ = false;
}

bool DirectoryListing::read(int dirFd) {
  clear();
  read_.clear();
  buffer_.resize(bufferBytes);
  bool ok = true;
  bool sized = false;
  size_t common = 0;  // the length of the prefix every name has
  while (true) {
    ssize_t n = ::getdents64(dirFd, buffer_.data(), buffer_.size());
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    if (!sized && size_t(n) > buffer_.size() / 2) {
      reserveFor(dirFd);
      sized = true;
    }
    for (ssize_t at = 0; at < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buffer_.data() + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      uint8_t type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) type = uint8_t(IFTODT(st.st_mode));
      }
      size_t length = std::strlen(name);
      if (read_.empty()) {
        common = length;
      } else {
        const char* first = names_.data();
        size_t c = 0;
        size_t limit = std::min(common, length);
        while (c < limit && first[c] == name[c]) ++c;
        common = c;
      }
      read_.push_back(ReadEntry{uint32_t(names_.size()), uint32_t(length), type});
      names_.insert(names_.end(), name, name + length + 1);  // with its NUL
    }
  }
  sortByName(common);
  sorted_.resize(entries_.size());
  shortNames_.resize(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) sorted_[i] = hostName(entries_[i]);
  assigner_.assign(sorted_.data(), sorted_.size(), shortNames_.data());
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i].shortName = shortNames_[i];
  return ok;
}

void DirectoryListing::reserveFor(int dirFd) {
  // A directory's size in bytes bounds its names on the common filesystems
  // (each name sits in a record of its own, longer than the name), and
  // hints at the entries: room for them once, instead of growing by copies,
  // each of which touches memory afresh.
  struct stat st;
  if (::fstat(dirFd, &st) != 0 || st.st_size <= 0) return;
  size_t bytes = std::min(size_t(st.st_size), maxReservedNameBytes);
  size_t entries = bytes / 16;
  try {
    names_.reserve(bytes);
    read_.reserve(entries);
  } catch (const std::bad_alloc&) {
    // Only address space is asked for here (a directory that was once much
    // larger keeps its size): without it, the listing grows as it needs.
  }
}

uint64_t DirectoryListing::chunkAt(const ReadEntry& e, size_t depth) const {
  if (depth >= e.nameLength) return 0;
  const char* at = names_.data() + e.nameOffset + depth;
  size_t left = e.nameLength - depth;
  unsigned char bytes[8] = {};
  if (left >= 8) {
    std::memcpy(bytes, at, 8);
  } else {
    for (size_t i = 0; i < left; ++i) bytes[i] = static_cast<unsigned char>(at[i]);
  }
  // Big-endian, so that comparing chunks compares the bytes in order.
  uint64_t chunk = 0;
  for (unsigned char b : bytes) chunk = (chunk << 8) | b;
  return chunk;
}

void DirectoryListing::sortKeys(size_t begin, size_t end, size_t depth) {
  // Names that all agree in this chunk (a prefix every name shares) need no
  // sort at this depth; otherwise they are sorted by it.
  bool allEqual = true;
  for (size_t k = begin + 1; k < end && allEqual; ++k) allEqual = keys_[k].chunk == keys_[begin].chunk;
  if (!allEqual) sortByChunk(begin, end);
  // Names that agree in this chunk and go on past it are told apart by the
  // next one.
  for (size_t run = begin; run < end;) {
    size_t last = run + 1;
    while (last < end && keys_[last].chunk == keys_[run].chunk) ++last;
    if (last - run > 1 && (keys_[run].chunk & 0xFF) != 0) {
      for (size_t k = run; k < last; ++k) {
        // Entries in sorted order lie scattered: those a few steps ahead are
        // fetched (the entry, then its name) while this one is read.
        if (k + 16 < last) __builtin_prefetch(&read_[keys_[k + 16].entry]);
        if (k + 8 < last) {
          __builtin_prefetch(names_.data() + read_[keys_[k + 8].entry].nameOffset + depth + 8);
        }
        keys_[k].chunk = chunkAt(read_[keys_[k].entry], depth + 8);
      }
      sortKeys(run, last, depth + 8);
    }
    run = last;
  }
}

void DirectoryListing::sortByChunk(size_t begin, size_t end) {
  SortKey* keys = keys_.data() + begin;
  size_t n = end - begin;
  if (n < 256) {
    std::sort(keys, keys + n, [](const SortKey& a, const SortKey& b) { return a.chunk < b.chunk; });
    return;
  }
  // Many keys: by their bytes, the last first (a radix sort), skipping the
  // bytes every key has alike, as the shared parts of long names are.
  scratch_.resize(n);
  SortKey* from = keys;
  SortKey* to = scratch_.data();
  for (int shift = 0; shift < 64; shift += 8) {
    size_t counts[256] = {};
    for (size_t i = 0; i < n; ++i) ++counts[(from[i].chunk >> shift) & 0xFF];
    if (counts[(from[0].chunk >> shift) & 0xFF] == n) continue;
    size_t at = 0;
    for (size_t& c : counts) {
      size_t here = c;
      c = at;
      at += here;
    }
    for (size_t i = 0; i < n; ++i) to[counts[(from[i].chunk >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

void DirectoryListing::sortByName(size_t common) {
  // Names that share a prefix are sorted from its last whole chunk on: the
  // chunks before it are alike in every name.
  size_t depth = common / 8 * 8;
  keys_.resize(read_.size());
  for (size_t i = 0; i < read_.size(); ++i) keys_[i] = SortKey{chunkAt(read_[i], depth), uint32_t(i)};
  sortKeys(0, keys_.size(), depth);
  entries_.resize(read_.size());
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (i + 16 < keys_.size()) __builtin_prefetch(&read_[keys_[i + 16].entry]);
    const ReadEntry& r = read_[keys_[i].entry];
    HostEntry& e = entries_[i];
    e.nameOffset = r.nameOffset;
    e.nameLength = r.nameLength;
    e.type = r.type;
    e.directory = r.type == DT_DIR;
  }
}

const HostEntry* DirectoryListing::findShort(std::string_view shortName) const {
  if (shortName.empty() || shortName.size() > 12 || entries_.empty()) return nullptr;
  size_t mask = 15;
  while (mask + 1 < entries_.size() * 2) mask = mask * 2 + 1;
  if (!indexed_) {
    index_.assign(mask + 1, 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].shortName.text[0] == '\0') continue;
      size_t at = hashOf(entries_[i].shortName.text) & mask;
      while (index_[at] != 0) at = (at + 1) & mask;
      index_[at] = uint32_t(i + 1);
    }
    indexed_ = true;
  }
  for (size_t at = hashOf(shortName) & mask; index_[at] != 0; at = (at + 1) & mask) {
    const HostEntry& e = entries_[index_[at] - 1];
    if (shortName == e.shortName.text) return &e;
  }
  return nullptr;
}

const HostEntry* DirectoryListing::findHost(std::string_view name) const {
  for (const HostEntry& e : entries_) {
    if (hostName(e) == name) return &e;
  }
  return nullptr;
}
