/*
 * Deletes entries of a FAT volume by marking their directory slots E5h in memory, writing those
 * sectors, and then zeroing the cluster chain in the FAT. deleteEntry() drives it: prepare() vets
 * the volume, checkedChain() walks the chain, markDeleted() changes the cached sectors, and the
 * chain waits in pendingChains_ for commit(). A refusal comes before any slot of the entry is
 * marked. directorySectors_ holds sectors of one directory at a time, the one named by sectorsOf_.
 * Directory sectors must reach the image before the FAT changes, since a live entry over freed
 * clusters could lose its data to a later allocation.
 */
#include "host/shared/fat_writer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_set>

namespace {

// 65536 slots of 32 bytes make 2 MiB; with clusters of 4096 bytes, directoryClusters() stops after
// 512 clusters.
constexpr uint64_t directoryLimit = 65536 * 32;  // the FAT limit of a directory
constexpr size_t compareChunk = 64 * 1024;
constexpr size_t batchClusters = 1 << 20;  // a batch frees at most about this many clusters

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// All 11 bytes are compared, padding included, so a longer name that merely begins with a dot does
// not match.
bool isDotSlot(const uint8_t* raw) {
  return std::memcmp(raw, ".          ", 11) == 0 || std::memcmp(raw, "..         ", 11) == 0;
}

// Sectors of one region read once, changed in place and written back whole.
class SectorSet {
 public:
  SectorSet(ByteSource& source, uint64_t base, uint32_t sectorBytes)
      : source_(source), base_(base), sectorBytes_(sectorBytes) {}
  // The byte at `offset` from the region's base; nullptr when its sector
  // cannot be read.
  uint8_t* byte(uint64_t offset) {
    uint64_t index = offset / sectorBytes_;
    auto found = sectors_.find(index);
    if (found == sectors_.end()) {
      std::vector<uint8_t> bytes(sectorBytes_);
      if (!source_.readExactly(base_ + index * sectorBytes_, bytes.data(), bytes.size())) return nullptr;
      found = sectors_.emplace(index, std::move(bytes)).first;
    }
    // The pointer stays good while further sectors are added: map nodes do not move and the
    // vectors are not resized. freeChain() relies on this when the two bytes of a FAT12 entry lie
    // in different sectors.
    return &found->second[size_t(offset % sectorBytes_)];
  }
  // Every sector read, written at `base` (this region or a copy of it).
  bool writeTo(uint64_t base) {
    // Stops at the first failed write, so the sectors before it, in ascending order, may already
    // be on the image.
    for (const auto& [index, bytes] : sectors_) {
      if (!source_.writeAt(base + index * sectorBytes_, bytes.data(), bytes.size())) return false;
    }
    return true;
  }

 private:
  ByteSource& source_;
  uint64_t base_;
  uint32_t sectorBytes_;
  std::map<uint64_t, std::vector<uint8_t>> sectors_;
};

}  // namespace

const char* writeFaultText(WriteFault fault) {
  switch (fault) {
    case WriteFault::none: return "no fault";
    case WriteFault::notEmpty: return "directory not empty";
    case WriteFault::clusterOutOfRange: return "cluster number out of range";
    case WriteFault::clusterBad: return "cluster chain reaches a bad cluster";
    case WriteFault::clusterFree: return "cluster chain reaches a free cluster";
    case WriteFault::chainLoops: return "cluster chain loops";
    case WriteFault::crossLinked: return "cluster chain cross-linked with another entry";
    case WriteFault::chainTooLong: return "cluster chain longer than the size";
    case WriteFault::directoryDamaged: return "directory entry not where it was read";
    case WriteFault::copiesDiffer: return "the FAT copies differ; nothing written (run fsck.fat on the image first)";
    case WriteFault::writeFailed: return "image cannot be written";
  }
  return "fault";
}

bool FatWriter::prepare() {
  if (prepared_) return volumeFault_ == WriteFault::none;
  // Set before the checks run, so their outcome is final for this writer: a volume once refused is
  // refused on later calls without being read again.
  prepared_ = true;
  ByteSource* source = volume_.source();
  if (source == nullptr || !source->writable()) {
    volumeFault_ = WriteFault::writeFailed;
    return false;
  }
  if (!copiesAgree()) {
    // copiesAgree() sets a fault itself when a read fails; a plain false with no fault set means
    // that the bytes differ.
    if (volumeFault_ == WriteFault::none) volumeFault_ = WriteFault::copiesDiffer;
    return false;
  }
  mapOwners();
  return true;
}

bool FatWriter::copiesAgree() {
  if (!volume_.mirrored() || volume_.fatCopies() < 2) return true;
  ByteSource& source = *volume_.source();
  std::vector<uint8_t> first(compareChunk), other(compareChunk);
  // The last round may be shorter: a FAT of 100000 bytes is compared as 65536 and then 34464
  // bytes.
  for (uint64_t at = 0; at < volume_.fatBytes(); at += compareChunk) {
    size_t length = size_t(std::min<uint64_t>(compareChunk, volume_.fatBytes() - at));
    if (!source.readExactly(volume_.fatCopyOffset(0) + at, first.data(), length)) {
      volumeFault_ = WriteFault::writeFailed;
      return false;
    }
    for (uint32_t copy = 1; copy < volume_.fatCopies(); ++copy) {
      if (!source.readExactly(volume_.fatCopyOffset(copy) + at, other.data(), length)) {
        volumeFault_ = WriteFault::writeFailed;
        return false;
      }
      if (std::memcmp(first.data(), other.data(), length) != 0) return false;
    }
  }
  return true;
}

// Stopping at an owned cluster loses nothing. With chains 5, 6, 7 and 9, 6, 7, the second marks 6
// as shared and leaves 7 alone, yet checkedChain() refuses both, as each passes through 6. The
// loop condition also ends the walk at a free entry (0), at 1, and at numbers beyond the map.
void FatWriter::markChain(uint32_t cluster) {
  // Each cluster is marked once: the whole map costs one step a cluster.
  while (cluster >= 2 && cluster < owned_.size()) {
    if (owned_[cluster]) {
      shared_[cluster] = true;  // a second owner, or the chain came back
      return;
    }
    owned_[cluster] = true;
    uint32_t value = 0;
    if (!volume_.fatEntry(cluster, value) || value >= volume_.endMark()) return;
    cluster = value;
  }
}

bool FatWriter::directoryClusters(uint32_t directory, std::vector<uint32_t>& clusters) {
  clusters.clear();
  if (directory == 0 && volume_.kind() != FatKind::fat32) return true;  // the fixed root area
  uint32_t cluster = directory == 0 ? volume_.rootCluster() : directory;
  if (cluster < 2 || cluster > volume_.clusterCount() + 1) return false;
  std::unordered_set<uint32_t> seen;
  while (cluster != 0) {
    // The size is tested with the next cluster included, so the list never grows past the limit.
    // The set of seen clusters ends a loop after one pass.
    if (!seen.insert(cluster).second || uint64_t(clusters.size() + 1) * volume_.clusterBytes() > directoryLimit) {
      return !clusters.empty();  // what can be read of it
    }
    clusters.push_back(cluster);
    uint32_t next = 0;
    // A fault further along still returns true with the clusters gathered so far; only a first
    // cluster out of range gives false.
    if (volume_.nextCluster(cluster, next) != FatFault::none) return true;
    cluster = next;
  }
  return true;
}

uint64_t FatWriter::slotOffset(uint32_t directory, const std::vector<uint32_t>& clusters, uint32_t slot) const {
  uint64_t at = uint64_t(slot) * 32;
  if (directory == 0 && volume_.kind() != FatKind::fat32) {
    return at + 32 <= volume_.rootBytes() ? volume_.rootOffset() + at : 0;
  }
  // With clusters of 2048 bytes, slot 70 starts at byte 2240: index 1, so the chain's second
  // cluster, 192 bytes in.
  uint64_t index = at / volume_.clusterBytes();
  if (index >= clusters.size()) return 0;
  return volume_.clusterOffset(clusters[size_t(index)]) + at % volume_.clusterBytes();
}

void FatWriter::mapOwners() {
  // No more clusters than the image holds FAT entries for: the others can
  // never be read, and a damaged boot sector cannot make the map large.
  ByteSource& source = *volume_.source();
  uint64_t bits = volume_.kind() == FatKind::fat12 ? 12 : volume_.kind() == FatKind::fat16 ? 16 : 32;
  uint64_t fatStart = volume_.fatCopyOffset(volume_.activeFat());
  // A FAT12 table of 4608 bytes wholly inside the image holds 4608 * 8 / 12 = 3072 entries; with
  // 2847 data clusters the map gets the smaller number, 2849, which includes the unused numbers 0
  // and 1. A FAT that starts past the image's end gives an empty map, and checkedChain() then
  // refuses every nonzero cluster.
  uint64_t inImage = source.size() > fatStart ? std::min(source.size() - fatStart, volume_.fatBytes()) * 8 / bits : 0;
  size_t mapped = size_t(std::min<uint64_t>(uint64_t(volume_.clusterCount()) + 2, inImage));
  owned_.assign(mapped, false);
  shared_.assign(mapped, false);
  bool fat32 = volume_.kind() == FatKind::fat32;
  // The FAT32 root has no directory entry that names it, so its chain is marked here; an entry
  // that points into it then counts as a second owner.
  if (fat32) markChain(volume_.rootCluster());
  // Every directory is read once by its first cluster, its whole chain
  // (also the part another chain reached first, so that no entry of a
  // cross-linked directory goes unmapped).
  std::deque<uint32_t> queue{0};
  std::unordered_set<uint32_t> listed;
  std::vector<uint32_t> clusters;
  std::vector<uint8_t> bytes;
  while (!queue.empty()) {
    uint32_t directory = queue.front();
    queue.pop_front();
    if (!directoryClusters(directory, clusters)) continue;
    bool fixedRoot = directory == 0 && !fat32;
    uint64_t length = fixedRoot ? volume_.rootBytes() : uint64_t(clusters.size()) * volume_.clusterBytes();
    bytes.resize(size_t(length));
    if (fixedRoot) {
      if (!source.readExactly(volume_.rootOffset(), bytes.data(), bytes.size())) continue;
    } else {
      for (size_t i = 0; i < clusters.size(); ++i) {
        if (!source.readExactly(volume_.clusterOffset(clusters[i]), bytes.data() + i * volume_.clusterBytes(),
                                volume_.clusterBytes())) {
          // Only the clusters read before the failure are scanned, so stale bytes from the
          // previous directory in this reused buffer are not taken for entries.
          bytes.resize(i * volume_.clusterBytes());
          break;
        }
      }
    }
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      const uint8_t* raw = bytes.data() + at;
      if (raw[0] == 0x00) break;
      uint8_t attribute = raw[11];
      // Long-name slots and volume labels own no clusters. The dot slots name this directory and
      // its parent again, and following them would mark both chains as shared.
      if (raw[0] == 0xE5 || (attribute & 0x3F) == 0x0F || (attribute & 0x08) || isDotSlot(raw)) continue;
      // The high half of the number, at byte 20, counts on FAT32 only.
      uint32_t cluster = le16(raw + 26) | (fat32 ? uint32_t(le16(raw + 20)) << 16 : 0);
      markChain(cluster);
      // The insert into `listed` keeps directories that point at each other from being queued
      // without end.
      if ((attribute & 0x10) && cluster >= 2 && listed.insert(cluster).second) queue.push_back(cluster);
    }
  }
}

// On a fault `chain` may hold the part walked so far, so callers must use it only when none is
// returned.
WriteFault FatWriter::checkedChain(uint32_t cluster, std::vector<uint32_t>& chain) {
  chain.clear();
  if (cluster == 0) return WriteFault::none;
  uint32_t highest = volume_.clusterCount() + 1;
  std::unordered_set<uint32_t> seen;
  while (true) {
    // The test against the map's size also keeps the index into shared_ below in range when the
    // image is cut short and the map is smaller than the cluster count.
    if (cluster < 2 || cluster > highest || cluster >= owned_.size()) return WriteFault::clusterOutOfRange;
    if (!seen.insert(cluster).second) return WriteFault::chainLoops;
    uint32_t value = 0;
    if (!volume_.fatEntry(cluster, value)) return WriteFault::clusterOutOfRange;
    if (value == 0) return WriteFault::clusterFree;
    if (value == volume_.badMark()) return WriteFault::clusterBad;
    chain.push_back(cluster);
    if (value >= volume_.endMark()) break;
    cluster = value;
  }
  // Looked at only after the walk: markChain() also marks a chain that runs back into itself as
  // shared, and such a chain is to be reported as a loop instead.
  for (uint32_t c : chain) {
    if (shared_[c]) return WriteFault::crossLinked;
  }
  return WriteFault::none;
}

WriteFault FatWriter::isEmptyDirectory(const std::vector<uint32_t>& chain) {
  // The check reads the image and not directorySectors_, so deletions that exist only in memory
  // must be written first or their entries would still count.
  if (!writeDirectorySectors()) return WriteFault::writeFailed;
  std::vector<uint8_t> bytes(volume_.clusterBytes());
  for (uint32_t c : chain) {
    if (!volume_.source()->readExactly(volume_.clusterOffset(c), bytes.data(), bytes.size())) {
      return WriteFault::writeFailed;
    }
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      const uint8_t* raw = bytes.data() + at;
      if (raw[0] == 0x00) return WriteFault::none;
      // Any other live slot counts, also a volume label or a long-name slot left without its
      // entry.
      if (raw[0] != 0xE5 && !isDotSlot(raw)) return WriteFault::notEmpty;
    }
  }
  return WriteFault::none;
}

WriteFault FatWriter::markDeleted(uint32_t directory, const FatEntry& e) {
  constexpr WriteFault damaged = WriteFault::directoryDamaged;
  std::vector<uint32_t> clusters;
  if (!directoryClusters(directory, clusters)) return damaged;
  ByteSource& source = *volume_.source();
  // Sectors are counted from the start of the area the directory lies in.
  bool fixedRoot = directory == 0 && volume_.kind() != FatKind::fat32;
  // With sectors of 512 bytes, a slot 1300 bytes past this base lies in the sector that starts at
  // base + 1024. The start serves as the key in directorySectors_, so it must be derived the same
  // way for every slot.
  uint64_t base = fixedRoot ? volume_.rootOffset() : volume_.clusterOffset(2);
  const uint32_t sectorBytes = volume_.bytesPerSector();
  bool fat32 = volume_.kind() == FatKind::fat32;
  // Every slot checked first, then all marked: a mismatch writes nothing.
  std::vector<uint8_t*> marks;
  std::vector<uint64_t> touched;
  for (uint32_t slot = e.firstSlot; slot <= e.slot; ++slot) {
    uint64_t offset = slotOffset(directory, clusters, slot);
    if (offset == 0 || offset < base) return damaged;
    uint64_t sectorStart = base + (offset - base) / sectorBytes * sectorBytes;
    auto found = directorySectors_.find(sectorStart);
    if (found == directorySectors_.end()) {
      std::vector<uint8_t> bytes(sectorBytes);
      if (!source.readExactly(sectorStart, bytes.data(), bytes.size())) return damaged;
      found = directorySectors_.emplace(sectorStart, std::move(bytes)).first;
    }
    uint8_t* raw = found->second.data() + (offset - sectorStart);
    // The entry must still be the one the listing showed.
    if (raw[0] == 0x00 || raw[0] == 0xE5) return damaged;
    if (slot == e.slot) {
      uint32_t cluster = le16(raw + 26) | (fat32 ? uint32_t(le16(raw + 20)) << 16 : 0);
      // Attribute, first cluster and size must all match, so a stale listing cannot delete
      // whatever now occupies the slot. Every slot before the last must be a long-name slot.
      if (raw[11] != e.attribute || cluster != e.cluster || le32(raw + 28) != e.size) return damaged;
    } else if ((raw[11] & 0x3F) != 0x0F) {
      return damaged;
    }
    marks.push_back(raw);
    if (touched.empty() || touched.back() != sectorStart) touched.push_back(sectorStart);
  }
  for (uint8_t* raw : marks) raw[0] = 0xE5;
  // Written in the order first changed: an entry's long-name sectors before
  // its own, so that a stop between them never leaves a long name alone.
  for (uint64_t sectorStart : touched) {
    if (std::find(dirtySectors_.begin(), dirtySectors_.end(), sectorStart) == dirtySectors_.end()) {
      dirtySectors_.push_back(sectorStart);
    }
  }
  return WriteFault::none;
}

// After success the sectors stay cached, so further deletions in the same directory need not read
// them again; only the dirty list is emptied. After a failed write the remaining sectors are not
// tried.
bool FatWriter::writeDirectorySectors() {
  bool written = true;
  for (uint64_t sectorStart : dirtySectors_) {
    written = written &&
              volume_.source()->writeAt(sectorStart, directorySectors_[sectorStart].data(), volume_.bytesPerSector());
  }
  dirtySectors_.clear();
  if (!written) {
    // Chains whose entries may still be live are never freed: at worst
    // they stay allocated, and commit() reports the failure.
    directorySectors_.clear();
    sectorsOf_ = noDirectory;
    pendingChains_.clear();
    unwritten_ = true;
  }
  return written;
}

bool FatWriter::freeChain(const std::vector<uint32_t>& chain) {
  if (chain.empty()) return true;
  ByteSource& source = *volume_.source();
  uint32_t active = volume_.activeFat();
  // Sectors are gathered and changed in memory first, so a failed read returns before the FAT is
  // touched. The other copies later receive these same sectors, which is right only because
  // copiesAgree() found them equal.
  SectorSet sectors(source, volume_.fatCopyOffset(active), volume_.bytesPerSector());
  for (uint32_t c : chain) {
    switch (volume_.kind()) {
      case FatKind::fat12: {
        // An entry takes 12 bits, so neighbours share a byte. Cluster 3 starts at byte 4 and owns
        // its high half and all of byte 5; cluster 2 starts at byte 3 and owns it and the low half
        // of byte 4.
        uint64_t at = uint64_t(c) + c / 2;
        uint8_t* low = sectors.byte(at);
        uint8_t* high = low != nullptr ? sectors.byte(at + 1) : nullptr;
        if (high == nullptr) return false;
        if (c & 1) {
          *low &= 0x0F;
          *high = 0;
        } else {
          *low = 0;
          *high &= 0xF0;
        }
        break;
      }
      case FatKind::fat16:
        for (uint64_t i = 0; i < 2; ++i) {
          uint8_t* b = sectors.byte(uint64_t(c) * 2 + i);
          if (b == nullptr) return false;
          *b = 0;
        }
        break;
      case FatKind::fat32:
        for (uint64_t i = 0; i < 4; ++i) {
          uint8_t* b = sectors.byte(uint64_t(c) * 4 + i);
          if (b == nullptr) return false;
          *b = i == 3 ? uint8_t(*b & 0xF0) : 0;  // the top four bits are kept
        }
        break;
    }
  }
  bool written = sectors.writeTo(volume_.fatCopyOffset(active));
  for (uint32_t copy = 0; written && volume_.mirrored() && copy < volume_.fatCopies(); ++copy) {
    if (copy != active) written = sectors.writeTo(volume_.fatCopyOffset(copy));
  }
  // Done even after a failed write, because some sectors may have changed and a later chain walk
  // must not see the old entries.
  volume_.forgetFatCache();
  return written && source.sync();
}

bool FatWriter::updateFsInfo(const std::vector<uint32_t>& chain) {
  if (volume_.kind() != FatKind::fat32 || volume_.fsInfoOffset() == 0 || chain.empty()) return true;
  ByteSource& source = *volume_.source();
  std::vector<uint8_t> sector(volume_.bytesPerSector());
  // The sector holds only hints, so one that cannot be read does not fail the deletion; a failed
  // write of it does.
  if (sector.size() < 512 || !source.readExactly(volume_.fsInfoOffset(), sector.data(), sector.size())) return true;
  // A sector without its signatures is no FSInfo: left alone.
  if (le32(sector.data()) != 0x41615252 || le32(sector.data() + 484) != 0x61417272) return true;
  uint32_t free = le32(sector.data() + 488);
  uint32_t hint = le32(sector.data() + 492);
  uint64_t freed = chain.size();
  // A count of 1000 with 12 clusters freed becomes 1012. An unknown count stays unknown, and a sum
  // above the cluster count proves the old value wrong and becomes unknown too. The sum is taken
  // in 64 bits and cannot wrap.
  free = free == 0xFFFFFFFF || free + freed > volume_.clusterCount() ? 0xFFFFFFFF : uint32_t(free + freed);
  uint32_t lowest = *std::min_element(chain.begin(), chain.end());
  // The hint only moves down: 500 with clusters 120 and 121 freed becomes 120.
  if (hint == 0xFFFFFFFF || hint < 2 || lowest < hint) hint = lowest;
  put32(sector.data() + 488, free);
  put32(sector.data() + 492, hint);
  return source.writeAt(volume_.fsInfoOffset(), sector.data(), sector.size()) && source.sync();
}

WriteFault FatWriter::commit() {
  if (!pending()) return WriteFault::none;
  // Cleared before the work, as are the chains below, so a failed commit is not repeated by the
  // next call.
  pending_ = false;
  bool written = writeDirectorySectors() && !unwritten_;
  unwritten_ = false;
  sectorsOf_ = noDirectory;
  directorySectors_.clear();
  std::vector<uint32_t> chains;
  chains.swap(pendingChains_);
  // The order of these calls is the order on disk, and the first failure skips the rest: if the
  // directory sectors are not synced, no cluster is freed.
  if (!written || !volume_.source()->sync() || !freeChain(chains) || !updateFsInfo(chains)) {
    return WriteFault::writeFailed;
  }
  for (uint32_t c : chains) owned_[c] = false;
  return WriteFault::none;
}

WriteFault FatWriter::deleteEntry(uint32_t directory, const FatEntry& e) {
  if (!prepare()) return volumeFault_;
  // Moving to another directory writes out the sectors of the previous one before dropping them
  // from memory.
  if (sectorsOf_ != directory) {
    if (!writeDirectorySectors()) return WriteFault::writeFailed;
    directorySectors_.clear();
    sectorsOf_ = directory;
  }
  bool isDirectory = (e.attribute & 0x10) != 0;
  std::vector<uint32_t> chain;
  WriteFault fault = checkedChain(e.cluster, chain);
  if (fault != WriteFault::none) return fault;
  if (isDirectory) {
    fault = isEmptyDirectory(chain);
    if (fault != WriteFault::none) return fault;
  } else {
    // Rounded up: 5000 bytes in clusters of 2048 need 3. A file of size 0 needs none, so any chain
    // on it is refused, while a chain shorter than needed passes. Directories skip this test
    // because their entries carry no useful size.
    uint64_t needed = (uint64_t(e.size) + volume_.clusterBytes() - 1) / volume_.clusterBytes();
    if (chain.size() > needed) return WriteFault::chainTooLong;
  }
  fault = markDeleted(directory, e);
  if (fault != WriteFault::none) return fault;
  pending_ = true;
  pendingChains_.insert(pendingChains_.end(), chain.begin(), chain.end());
  // The size is tested after the chain is added, so a batch may pass the limit by the length of
  // its last chain.
  return batching_ && pendingChains_.size() < batchClusters ? WriteFault::none : commit();
}
