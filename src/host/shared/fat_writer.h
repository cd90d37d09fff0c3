// FatWriter: deletions on a FAT volume whose source takes writes. Nothing
// is written until the whole volume has been checked once: the mirrored FAT
// copies must agree, and a cluster-owner map (two bits a cluster: owned,
// owned twice) is built from every directory entry. A chain is freed only
// when every cluster of it lies in range, is neither free nor bad, comes
// once, and belongs to this entry alone, and the chain is no longer than
// the file's size needs.
//
// The order of writes, so that a stop at any point leaves a volume that a
// checker repairs without losing another file (at worst lost clusters, or
// copies that differ with the first one right):
//
//   directory sectors (E5h on the entry and its long-name entries)  sync
//   FAT sectors: the active copy, then the other copies             sync
//   FSInfo (FAT32): free count and next-free hint                   sync
//
// Every sector is read and written whole. In batches, deletions share these
// steps: their directory sectors are written when the deletions leave the
// directory (or something reads one), and commit() does the rest for all of
// them at once; the caller commits before anything can report them (output,
// a child, the end of the run). The order holds for the batch as a whole,
// so a stop leaves at most its chains lost.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/shared/fat_directory.h"
#include "host/shared/fat_volume.h"

// Why a deletion was refused or failed; none: done.
enum class WriteFault : uint8_t {
  none,
  notEmpty,           // a directory that holds entries
  clusterOutOfRange,  // the chain names a cluster outside the volume
  clusterBad,         // the chain reaches a cluster marked bad
  clusterFree,        // the chain reaches a cluster marked free
  chainLoops,         // the chain comes back to a cluster it passed
  crossLinked,        // a cluster of the chain belongs to another entry too
  chainTooLong,       // more clusters than the file's size needs
  directoryDamaged,   // the entry's own directory cannot be read where it lies
  copiesDiffer,       // the FAT copies differ: nothing is written at all
  writeFailed,        // the image could not be written or synced
};
// A few words for a message line: "cluster chain loops".
const char* writeFaultText(WriteFault fault);

class FatWriter {
 public:
  // The volume must stay open (over a writable source) while the writer is
  // used.
  explicit FatWriter(FatVolume& volume) : volume_(volume) {}

  // Deletes entry `e` of the directory at `directory` (0: the root): a file,
  // or a directory whose only entries are "." and "..". The first call checks
  // the volume.
  WriteFault deleteEntry(uint32_t directory, const FatEntry& e);
  // Deletions wait for commit() (true) or are finished one by one (false,
  // the default).
  void setBatching(bool batching) { batching_ = batching; }
  // Finishes the pending deletions: sync, their chains freed, sync,
  // FSInfo, sync. none when all is written (or nothing was pending).
  WriteFault commit();
  bool pending() const { return pending_; }
  // Writes the directory sectors changed so far, which wait in memory while
  // deletions stay in one directory; false when that failed. Called before
  // anything reads a directory of the volume.
  bool writeDirectorySectors();

 private:
  bool prepare();
  bool copiesAgree();
  void mapOwners();
  // Marks the chain's clusters as owned, up to one owned before (marked
  // shared).
  void markChain(uint32_t cluster);
  // The clusters of `cluster`'s chain, checked; none for cluster 0.
  WriteFault checkedChain(uint32_t cluster, std::vector<uint32_t>& chain);
  // The clusters of the directory's chain, up to a loop or the FAT limit of
  // a directory (none for the fixed root area of FAT12/16); false when not
  // one can be read.
  bool directoryClusters(uint32_t directory, std::vector<uint32_t>& clusters);
  // Where slot `slot` of the directory lies in the image; 0: nowhere.
  uint64_t slotOffset(uint32_t directory, const std::vector<uint32_t>& clusters, uint32_t slot) const;
  // notEmpty unless the chain holds only ".", ".." and deleted entries.
  WriteFault isEmptyDirectory(const std::vector<uint32_t>& chain);
  WriteFault markDeleted(uint32_t directory, const FatEntry& e);
  bool freeChain(const std::vector<uint32_t>& chain);
  bool updateFsInfo(const std::vector<uint32_t>& chain);

  FatVolume& volume_;
  bool prepared_ = false;
  WriteFault volumeFault_ = WriteFault::none;  // copiesDiffer: nothing is written
  std::vector<bool> owned_;                    // by cluster number
  std::vector<bool> shared_;                   // owned by more than one entry (or twice by one)
  bool batching_ = false;
  bool pending_ = false;                 // deletions wait for commit()
  std::vector<uint32_t> pendingChains_;  // their clusters
  // The sectors of the directory last written in, as written (each is also
  // written as it changes), so that each is read once.
  static constexpr uint64_t noDirectory = UINT64_MAX;
  uint64_t sectorsOf_ = noDirectory;
  std::map<uint64_t, std::vector<uint8_t>> directorySectors_;
  std::vector<uint64_t> dirtySectors_;  // changed, not yet written, in order
  bool unwritten_ = false;              // a batch's directory sectors failed
};
