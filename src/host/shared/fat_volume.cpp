/*
 * Finds a FAT volume in an image, bare or behind a partition table, and reads its directories.
 * open tries sector 0 as a boot sector and then the table entries; openVolume turns the checked
 * geometry into byte offsets that everything later relies on, so a successful open comes first. A
 * directory read clears its output, follows the cluster chain through nextCluster, fatEntry and
 * the block cache of readFat, and hands the bytes to FatDirectory in order. Faults are left in the
 * output beside the entries already decoded.
 */
#include "host/shared/fat_volume.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t directoryLimit = 65536 * 32;  // the FAT limit of a directory
constexpr size_t runLimit = 256 * 1024;          // bytes of directory read at once
constexpr size_t rootChunk = 64 * 1024;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }

bool isPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The numbers a boot sector gives, checked for sense.
struct Geometry {
  FatKind kind;
  uint32_t bytesPerSector, sectorsPerCluster;
  // Sector numbers in this struct count from the start of the volume in units of bytesPerSector.
  uint64_t fatSector, fatSectors;  // the FAT in use
  uint64_t rootSector;
  uint32_t rootBytes;
  uint64_t dataSector;
  uint32_t clusterCount;
  uint32_t rootCluster;
  uint32_t fats, activeFat;
  bool mirrored;
  uint64_t firstFatSector;
  uint64_t fsInfoSector;  // 0: none
};

bool parseBootSector(const uint8_t* s, Geometry& g) {
  uint32_t bps = le16(s + 11);
  uint32_t spc = s[13];
  uint32_t reserved = le16(s + 14);
  uint32_t fats = s[16];
  uint32_t rootEntries = le16(s + 17);
  uint32_t media = s[21];
  uint32_t fatSize16 = le16(s + 22);
  // These tests also decide whether sector 0 is a bare volume or may be a partition table, since
  // open tries this parser first.
  if ((bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) || !isPowerOfTwo(spc) || spc > 128 || reserved == 0 ||
      fats == 0 || (media != 0xF0 && media < 0xF8)) {
    return false;
  }
  // A zero in a 16-bit field sends the reader to its 32-bit counterpart; for the FAT size, that
  // zero is also what marks FAT32 below.
  uint64_t fatSectors = fatSize16 != 0 ? fatSize16 : le32(s + 36);
  uint64_t total = le16(s + 19) != 0 ? le16(s + 19) : le32(s + 32);
  if (fatSectors == 0 || total == 0) return false;
  bool fat32 = fatSize16 == 0;
  uint32_t activeFat = 0;
  g.mirrored = true;
  g.fsInfoSector = 0;
  if (fat32) {
    if (rootEntries != 0) return false;
    uint16_t flags = le16(s + 40);
    // Bit 7 turns mirroring off, and only then do the low four bits name the one active FAT.
    if (flags & 0x80) {
      activeFat = flags & 0x0F;
      g.mirrored = false;
    }
    if (activeFat >= fats) return false;
    g.rootCluster = le32(s + 44) & 0x0FFFFFFF;
    uint32_t fsInfo = le16(s + 48);
    if (fsInfo != 0 && fsInfo < reserved) g.fsInfoSector = fsInfo;
  } else {
    if (rootEntries == 0) return false;
    g.rootCluster = 0;
  }
  uint32_t rootSectors = (rootEntries * 32 + bps - 1) / bps;
  // With 1 reserved sector, 2 FATs of 9 and 224 root entries in 512-byte sectors, the root takes
  // 14 sectors and data starts at 1 + 18 + 14 = 33. Of 2,880 sectors 2,847 are left, which at one
  // per cluster makes it FAT12.
  uint64_t firstData = reserved + fats * fatSectors + rootSectors;
  if (firstData >= total) return false;
  uint64_t clusters = (total - firstData) / spc;
  if (clusters == 0) return false;
  // The kind follows from the count before it is capped below; a capped count could pick the wrong
  // entry width.
  FatKind kind = fat32 ? FatKind::fat32 : clusters < 4085 ? FatKind::fat12 : FatKind::fat16;
  // No more clusters than the table can name, nor than the kind can number
  // below its bad-cluster mark.
  uint64_t bits = kind == FatKind::fat12 ? 12 : kind == FatKind::fat16 ? 16 : 32;
  uint64_t highest = kind == FatKind::fat12 ? 0xFF6 : kind == FatKind::fat16 ? 0xFFF6 : 0x0FFFFFF6;
  uint64_t named = fatSectors * bps * 8 / bits;
  if (named < 3) return false;
  // Clusters are numbered from 2, hence the 2 and the 1 taken off. A 9-sector FAT12 table of
  // 512-byte sectors has 3,072 entries and so names 3,070 clusters. The cap keeps the highest
  // valid number, count + 1, inside the table and below the bad-cluster mark.
  clusters = std::min({clusters, named - 2, highest - 1});
  g.kind = kind;
  g.bytesPerSector = bps;
  g.sectorsPerCluster = spc;
  g.fatSector = reserved + activeFat * fatSectors;
  g.fats = fats;
  g.activeFat = activeFat;
  g.firstFatSector = reserved;
  g.fatSectors = fatSectors;
  g.rootSector = reserved + fats * fatSectors;
  g.rootBytes = rootEntries * 32;
  g.dataSector = firstData;
  g.clusterCount = uint32_t(clusters);
  return true;
}

bool isExtendedPartition(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

}  // namespace

VolumeStatus FatVolume::open(ByteSource& source, int partition) {
  source_ = &source;
  uint8_t sector[512];
  int64_t n = source.readAt(0, sector, sizeof(sector));
  if (n < 0) return VolumeStatus::unreadable;
  if (n < int64_t(sizeof(sector))) return VolumeStatus::notFat;
  Geometry bare;
  if (parseBootSector(sector, bare)) {
    // A bare volume has no partitions to choose from.
    return partition == 0 ? openVolume(0) : VolumeStatus::noFatPartition;
  }
  if (sector[510] != 0x55 || sector[511] != 0xAA) return VolumeStatus::notFat;
  for (int i = 0; i < 4; ++i) {
    uint8_t status = sector[446 + 16 * i];
    if (status != 0x00 && status != 0x80) return VolumeStatus::notFat;
  }
  // A table without a single entry that makes sense is no table.
  bool anyEntry = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = sector + 446 + 16 * i;
    anyEntry = anyEntry || (entry[4] != 0 && le32(entry + 8) != 0 && le32(entry + 12) != 0);
  }
  if (!anyEntry) return VolumeStatus::notFat;
  for (int i = 0; i < 4; ++i) {
    // `partition` counts from 1 and the table from 0; with 0 the entries are tried in order.
    if (partition != 0 && i != partition - 1) continue;
    const uint8_t* entry = sector + 446 + 16 * i;
    uint32_t first = le32(entry + 8);
    if (entry[4] == 0 || isExtendedPartition(entry[4]) || first == 0) continue;
    // Table entries count 512-byte sectors here, whatever sector size the volume itself uses.
    // Widening first keeps the product from overflowing 32 bits.
    VolumeStatus status = openVolume(uint64_t(first) * 512);
    // Only "not FAT" moves on to the next entry; a read error ends the search.
    if (status != VolumeStatus::notFat) return status;
  }
  return VolumeStatus::noFatPartition;
}

VolumeStatus FatVolume::openVolume(uint64_t offset) {
  uint8_t sector[512];
  int64_t n = source_->readAt(offset, sector, sizeof(sector));
  if (n < 0) return VolumeStatus::unreadable;
  Geometry g;
  if (n < int64_t(sizeof(sector)) || !parseBootSector(sector, g)) return VolumeStatus::notFat;
  kind_ = g.kind;
  clusterBytes_ = g.bytesPerSector * g.sectorsPerCluster;
  clusterCount_ = g.clusterCount;
  rootCluster_ = g.rootCluster;
  fatOffset_ = offset + g.fatSector * g.bytesPerSector;
  fatBytes_ = g.fatSectors * g.bytesPerSector;
  rootOffset_ = offset + g.rootSector * g.bytesPerSector;
  rootBytes_ = g.rootBytes;
  dataOffset_ = offset + g.dataSector * g.bytesPerSector;
  bytesPerSector_ = g.bytesPerSector;
  fatCopies_ = g.fats;
  activeFat_ = g.activeFat;
  mirrored_ = g.mirrored;
  firstFatOffset_ = offset + g.firstFatSector * g.bytesPerSector;
  fsInfoOffset_ = g.fsInfoSector != 0 ? offset + g.fsInfoSector * g.bytesPerSector : 0;
  // Blocks are keyed by their position in the FAT alone, so those of an earlier volume would
  // otherwise match this one.
  forgetFatCache();
  return VolumeStatus::ok;
}

void FatVolume::forgetFatCache() {
  for (CacheBlock& block : cache_) block.index = UINT64_MAX;
}

bool FatVolume::readFat(uint64_t offset, uint8_t* out, size_t length) {
  if (offset + length > fatBytes_) return false;
  // Takes one piece per cache block, so an entry that straddles two blocks is put together from
  // both.
  while (length > 0) {
    uint64_t index = offset / cacheBlockBytes;
    CacheBlock* block = nullptr;
    for (CacheBlock& b : cache_) {
      if (b.index == index) block = &b;
    }
    if (block == nullptr) {
      // Reuses the block with the oldest lastUse.
      block = &cache_[0];
      for (CacheBlock& b : cache_) {
        if (b.lastUse < block->lastUse) block = &b;
      }
      block->bytes.resize(cacheBlockBytes);
      uint64_t start = index * cacheBlockBytes;
      size_t want = size_t(std::min<uint64_t>(cacheBlockBytes, fatBytes_ - start));
      int64_t n = source_->readAt(fatOffset_ + start, block->bytes.data(), want);
      if (n < 0) {
        // The failed read may have changed the bytes, so the block must no longer match its old
        // index.
        block->index = UINT64_MAX;
        return false;
      }
      block->index = index;
      block->length = uint32_t(n);  // short where the image ends
    }
    block->lastUse = ++useClock_;
    size_t within = size_t(offset % cacheBlockBytes);
    size_t take = std::min(length, cacheBlockBytes - within);
    // A block cut short by the image's end stays cached, and only the bytes really read are served
    // from it.
    if (within + take > block->length) return false;
    std::memcpy(out, block->bytes.data() + within, take);
    out += take;
    offset += take;
    length -= take;
  }
  return true;
}

bool FatVolume::fatEntry(uint32_t cluster, uint32_t& value) {
  uint8_t b[4];
  switch (kind_) {
    case FatKind::fat12:
      // Entries take 12 bits, so cluster n starts at byte n * 1.5 rounded down. Clusters 4 and 5
      // start at bytes 6 and 7; the even one takes the low 12 bits, the odd one the high 12.
      if (!readFat(uint64_t(cluster) + cluster / 2, b, 2)) return false;
      value = le16(b);
      value = (cluster & 1) ? value >> 4 : value & 0x0FFF;
      return true;
    case FatKind::fat16:
      if (!readFat(uint64_t(cluster) * 2, b, 2)) return false;
      value = le16(b);
      return true;
    case FatKind::fat32:
      if (!readFat(uint64_t(cluster) * 4, b, 4)) return false;
      // The top four bits are not part of the cluster number.
      value = le32(b) & 0x0FFFFFFF;
      return true;
  }
  return false;
}

FatFault FatVolume::nextCluster(uint32_t cluster, uint32_t& next) {
  uint32_t value;
  if (!fatEntry(cluster, value)) {
    return fatOffset_ + fatBytes_ > source_->size() ? FatFault::pastEnd : FatFault::readError;
  }
  uint32_t endMark = kind_ == FatKind::fat12 ? 0xFF8 : kind_ == FatKind::fat16 ? 0xFFF8 : 0x0FFFFFF8;
  if (value >= endMark) {
    // 0 can signal the end because data clusters start at 2.
    next = 0;
    return FatFault::none;
  }
  // Refuses free entries (0), 1 and the bad-cluster mark as well, as clusterCount_ + 1 is kept
  // below that mark.
  if (value < 2 || value > clusterCount_ + 1) return FatFault::clusterOutOfRange;
  next = value;
  return FatFault::none;
}

bool FatVolume::readRun(uint64_t offset, size_t bytes, FatDirectory& out) {
  buffer_.resize(bytes);
  int64_t n = source_->readAt(offset, buffer_.data(), bytes);
  if (n < 0) {
    out.fault = FatFault::readError;
    return false;
  }
  // Decoded before the length check, so entries ahead of the cut are kept, and an end mark among
  // them means no fault. False tells the caller to stop, with or without a fault.
  if (!out.feed(buffer_.data(), size_t(n))) return false;
  if (size_t(n) < bytes) {
    out.fault = FatFault::pastEnd;
    return false;
  }
  return true;
}

void FatVolume::readRoot(FatDirectory& out) {
  out.clear(kind_ == FatKind::fat32);
  if (source_ == nullptr) {
    out.fault = FatFault::readError;
  } else if (kind_ == FatKind::fat32) {
    readChain(rootCluster_, out);
  } else {
    // The chunk size is a multiple of 32, so no entry is split between two reads. A full root
    // without an end mark simply ends here.
    for (uint32_t at = 0; at < rootBytes_; at += rootChunk) {
      if (!readRun(rootOffset_ + at, std::min<size_t>(rootChunk, rootBytes_ - at), out)) return;
    }
  }
}

void FatVolume::readDirectory(uint32_t cluster, FatDirectory& out) {
  out.clear(kind_ == FatKind::fat32);
  if (source_ == nullptr) {
    out.fault = FatFault::readError;
    return;
  }
  readChain(cluster, out);
}

void FatVolume::readChain(uint32_t cluster, FatDirectory& out) {
  // A ".." entry that stands for the root holds cluster 0 and is refused here; the root is read
  // through readRoot.
  if (cluster < 2 || cluster > clusterCount_ + 1) {
    out.fault = FatFault::clusterOutOfRange;
    return;
  }
  visited_.clear();
  // A cluster can be as large as 512 KiB, above runLimit, and one must fit all the same.
  const size_t runBytes = std::max<size_t>(runLimit, clusterBytes_);
  uint64_t total = 0;
  uint32_t current = cluster;
  while (true) {
    // A run of clusters that follow one another on the image: one read.
    uint32_t runStart = current;
    size_t runLength = 1;
    visited_.insert(current);
    uint32_t next = 0;
    FatFault fault = nextCluster(current, next);
    // A chain 5, 6, 7, 20 reads 5 to 7 at once and then 20. The insert stands last so that a
    // cluster is marked only when it joins the run; marked earlier, one left for the next round
    // would look like a loop below.
    while (fault == FatFault::none && next == current + 1 && (runLength + 1) * clusterBytes_ <= runBytes &&
           total + (runLength + 1) * clusterBytes_ <= directoryLimit && visited_.insert(next).second) {
      current = next;
      ++runLength;
      fault = nextCluster(current, next);
    }
    uint64_t offset = dataOffset_ + uint64_t(runStart - 2) * clusterBytes_;
    if (!readRun(offset, runLength * clusterBytes_, out)) return;
    total += runLength * clusterBytes_;
    // Looked at only after the run is read, so entries before the break are kept, and an end mark
    // there hides the fault.
    if (fault != FatFault::none) {
      out.fault = fault;
      return;
    }
    if (next == 0) return;
    // Reaching the limit is a fault only if the chain goes on; a directory of exactly 2 MiB has
    // already returned.
    if (total >= directoryLimit) {
      out.fault = FatFault::tooManyEntries;
      return;
    }
    if (visited_.count(next) != 0) {
      out.fault = FatFault::chainLoops;
      return;
    }
    current = next;
  }
}
