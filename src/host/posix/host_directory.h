// One host directory read in full: its names sorted by their bytes, each with
// its 8.3 alias and whether it is a directory (a symbolic link never is).
// "." and ".." are left out. The storage is kept from read to read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/shared/short_names.h"

struct HostEntry {
  uint32_t nameOffset;  // in the listing's name store
  uint32_t nameLength;
  bool directory;
  uint8_t type;  // DT_REG, DT_DIR, DT_LNK... (DT_UNKNOWN when it cannot be had)
  ShortName shortName;
};

class DirectoryListing {
 public:
  // Reads the directory open as `dirFd` from its start; false when it cannot
  // be read (what was read until then stays).
  bool read(int dirFd);
  size_t size() const { return entries_.size(); }
  const HostEntry& operator[](size_t i) const { return entries_[i]; }
  // The host name; its data() is NUL-terminated.
  std::string_view hostName(const HostEntry& e) const {
    return std::string_view(names_.data() + e.nameOffset, e.nameLength);
  }
  // The entry whose alias is `shortName` (upper case), or nullptr. The
  // first lookup after a read builds a hash index of the aliases.
  const HostEntry* findShort(std::string_view shortName) const;
  // The entry whose host name is `name`, or nullptr.
  const HostEntry* findHost(std::string_view name) const;
  void clear();

 private:
  // Fills entries_ with the entries read into read_, in the order of their
  // names' bytes: by 8-byte chunks of the names held in the sort keys, from
  // the last whole chunk of the `common` bytes every name shares, the next
  // chunk read only where names agree so far, so that long names sharing a
  // long prefix sort on integers instead of comparing the prefix again and
  // again.
  void sortByName(size_t common);
  void sortKeys(size_t begin, size_t end, size_t depth);
  // Sorts keys_[begin, end) by their chunks alone.
  void sortByChunk(size_t begin, size_t end);
  // An entry as the directory gave it, before the sort.
  struct ReadEntry {
    uint32_t nameOffset;
    uint32_t nameLength;
    uint8_t type;
  };
  uint64_t chunkAt(const ReadEntry& e, size_t depth) const;
  // Room for all of a large directory at once, from its size in bytes.
  void reserveFor(int dirFd);

  static constexpr size_t bufferBytes = 64 * 1024;
  static constexpr size_t maxReservedNameBytes = size_t(64) << 20;

  struct SortKey {
    uint64_t chunk;  // the name's bytes at the depth sorted, big-endian, NUL-padded
    uint32_t entry;
  };

  std::vector<char> names_;
  std::vector<HostEntry> entries_;
  std::vector<ReadEntry> read_;
  std::vector<SortKey> keys_;
  std::vector<SortKey> scratch_;
  std::vector<std::string_view> sorted_;
  std::vector<ShortName> shortNames_;
  std::vector<char> buffer_;
  mutable std::vector<uint32_t> index_;  // open addressing: entry + 1, 0 free
  mutable bool indexed_ = false;
  ShortNameAssigner assigner_;
};
