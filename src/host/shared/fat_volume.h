// FatVolume: a FAT12, FAT16 or FAT32 volume read from a ByteSource, bare or
// as a partition of an MBR disk image. Never trusted: every number of the
// image is checked before it leads to a read. It only reads; it tells a
// writer (FatWriter) where the FAT copies, the root and the clusters lie.
//
//   image:  [MBR: 446 code | 4 x 16 partition entries | 55h AAh]  (optional)
//   volume: boot sector with BPB | reserved | FAT x n | root (FAT12/16) | data
//
//   boot sector: 11 bytes/sector  13 sectors/cluster  14 reserved sectors
//                16 FATs  17 root entries  19 sectors (16-bit)  21 media
//                22 sectors/FAT (16-bit; 0 on FAT32)  32 sectors (32-bit)
//     FAT32:     36 sectors/FAT  40 flags (bit 7: one active FAT, bits 0-3)
//                44 root cluster
//   partition entry: 0 status (00h/80h)  4 type  8 first sector  12 sectors
//
// The FAT is read on demand in blocks through a small cache of fixed size,
// however large the table; directories are read in runs of whole clusters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "host/shared/byte_source.h"
#include "host/shared/fat_directory.h"

enum class FatKind : uint8_t { fat12, fat16, fat32 };

// What opening an image found; --drives names each failure in a word.
enum class VolumeStatus : uint8_t {
  ok,
  notFat,          // no BPB and no MBR partition table
  noFatPartition,  // an MBR whose chosen (or every) entry holds no FAT volume
  unreadable,      // the image could not be read
};

class FatVolume {
 public:
  // `partition` 0: a bare volume, or the first FAT partition of an MBR
  // image; 1-4: that entry of the MBR. The source must outlive the volume.
  VolumeStatus open(ByteSource& source, int partition);

  FatKind kind() const { return kind_; }
  uint32_t clusterCount() const { return clusterCount_; }
  uint32_t clusterBytes() const { return clusterBytes_; }
  uint32_t rootCluster() const { return rootCluster_; }  // FAT32

  // Reads the root directory, or the directory whose first cluster is
  // `cluster`, into `out`, in stored order up to its end mark; `out.fault`
  // tells why it stopped short.
  void readRoot(FatDirectory& out);
  void readDirectory(uint32_t cluster, FatDirectory& out);

  // The FAT entry of `cluster` (masked to 28 bits on FAT32); false when the
  // table cannot be read there.
  bool fatEntry(uint32_t cluster, uint32_t& value);
  // The chain's next cluster after `cluster`: 0 at its end, or a fault.
  FatFault nextCluster(uint32_t cluster, uint32_t& next);

  // Where a writer works (offsets from the image's start). The FAT read is
  // copy activeFat(); all copies are kept alike unless FAT32 mirroring is
  // off (flags bit 7), where only the active one counts.
  ByteSource* source() const { return source_; }
  uint32_t bytesPerSector() const { return bytesPerSector_; }
  uint32_t fatCopies() const { return fatCopies_; }
  uint32_t activeFat() const { return activeFat_; }
  bool mirrored() const { return mirrored_; }
  uint64_t fatBytes() const { return fatBytes_; }
  uint64_t fatCopyOffset(uint32_t copy) const { return firstFatOffset_ + copy * fatBytes_; }
  uint64_t rootOffset() const { return rootOffset_; }  // FAT12/16
  uint32_t rootBytes() const { return rootBytes_; }
  uint64_t clusterOffset(uint32_t cluster) const { return dataOffset_ + uint64_t(cluster - 2) * clusterBytes_; }
  uint64_t fsInfoOffset() const { return fsInfoOffset_; }  // FAT32; 0: none
  // The FAT values of a chain's end (this and above) and of a bad cluster.
  uint32_t endMark() const { return kind_ == FatKind::fat12 ? 0xFF8 : kind_ == FatKind::fat16 ? 0xFFF8 : 0x0FFFFFF8; }
  uint32_t badMark() const { return endMark() - 1; }
  // The FAT was written: what the cache holds is read again.
  void forgetFatCache();

 private:
  VolumeStatus openVolume(uint64_t offset);
  bool readFat(uint64_t offset, uint8_t* out, size_t length);
  // Reads `bytes` of directory at `offset` and feeds them; false when the
  // directory ends here (end mark or fault).
  bool readRun(uint64_t offset, size_t bytes, FatDirectory& out);
  void readChain(uint32_t cluster, FatDirectory& out);

  ByteSource* source_ = nullptr;
  FatKind kind_ = FatKind::fat12;
  uint32_t clusterBytes_ = 0;
  uint32_t clusterCount_ = 0;  // data clusters: numbers 2 .. clusterCount_ + 1
  uint32_t rootCluster_ = 0;   // FAT32
  uint64_t fatOffset_ = 0;     // the FAT in use, from the image's start
  uint64_t fatBytes_ = 0;
  uint64_t rootOffset_ = 0;  // FAT12/16: the fixed root area
  uint32_t rootBytes_ = 0;
  uint64_t dataOffset_ = 0;  // cluster 2
  uint32_t bytesPerSector_ = 512;
  uint32_t fatCopies_ = 1;
  uint32_t activeFat_ = 0;
  bool mirrored_ = true;
  uint64_t firstFatOffset_ = 0;
  uint64_t fsInfoOffset_ = 0;

  // FAT cache: a few blocks, least recently used goes.
  static constexpr size_t cacheBlockBytes = 16 * 1024;
  static constexpr size_t cacheBlocks = 16;
  struct CacheBlock {
    uint64_t index = UINT64_MAX;
    uint64_t lastUse = 0;
    uint32_t length = 0;
    std::vector<uint8_t> bytes;
  };
  CacheBlock cache_[cacheBlocks];
  uint64_t useClock_ = 0;

  std::vector<uint8_t> buffer_;           // one run of directory clusters
  std::unordered_set<uint32_t> visited_;  // clusters of the chain being read
};
