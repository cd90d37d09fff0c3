// ImageDrive: a disk image as a drive. The host opens the image file and
// hands over its bytes: read-only, or for writing when the drive says so
// (then files and empty directories can be deleted, through FatWriter). Its
// directories are found by their first cluster (0 stands for the root) and
// the 8.3 names as stored.
//
//   "A:\DOS\SUB\" --queued--> cluster 1234          (directories found by a scan)
//       miss: the root, then each component by its 8.3 name in its parent
//
// A FAT directory belongs to exactly one entry. A directory entry that
// leads to a directory already reached through another entry (one of its
// own ancestors, the root, or a cross-link) is never followed, so a
// damaged image cannot make the walk loop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/shared/byte_source.h"
#include "host/shared/fat_directory.h"
#include "host/shared/fat_volume.h"
#include "host/shared/fat_writer.h"

// The word --drives shows for a status other than ok: "(not FAT)".
const char* imageStatusWord(VolumeStatus status);

class ImageDrive {
 public:
  // Opens the image whose bytes `source` holds (nullptr: the file could not
  // be opened); `partition` as FatVolume::open takes it. A source that takes
  // writes makes the drive writable.
  VolumeStatus open(std::unique_ptr<ByteSource> source, int partition);
  VolumeStatus status() const { return status_; }
  // Opened for writing: deletions are made.
  bool writable() const { return status_ == VolumeStatus::ok && source_ != nullptr && source_->writable(); }

  // 41h (`directory` false) or 3Ah on the item the 8.3 components name:
  // dosOk; dosFileNotFound or dosPathNotFound; dosAccessDenied on a
  // read-only image, for the other kind of entry, for a directory that is
  // not empty; 31 (general failure) with `fault` saying why the image was
  // not changed, or could not be.
  uint16_t deleteItem(const std::vector<std::string>& components, bool directory, WriteFault& fault);
  // Deletions are finished together by commit() (see FatWriter), which the
  // host calls before anything reports them.
  void setBatching(bool batching) {
    if (writer_ != nullptr) writer_->setBatching(batching);
  }
  WriteFault commit() { return writer_ != nullptr ? writer_->commit() : WriteFault::none; }
  bool pending() const { return writer_ != nullptr && writer_->pending(); }

  // Resolves 8.3 components from the root: the directory's first cluster
  // (or the parent directory's, for a file) in `cluster`, whether the last
  // is a directory, and the long names (or 8.3 names) along the way when
  // `longNames` is given. dosOk, dosFileNotFound or dosPathNotFound.
  uint16_t resolve(const std::vector<std::string>& components, uint32_t& cluster, bool& directory,
                   std::vector<std::string>* longNames = nullptr);

  // Reads a directory (0: the root) for a scan.
  void read(uint32_t directory, FatDirectory& out);
  // The entry in slot `slot` of `parent` leads to the directory at
  // `cluster`: true when that is the one entry that may lead there (the
  // slot, unlike the entry's place in a listing, stays when entries
  // before it are deleted).
  bool claim(uint32_t cluster, uint32_t parent, uint32_t slot);

  // A directory a scan listed, which the walk may queue, by the DOS path
  // the program will give it; a queued directory is scanned once.
  void rememberDirectory(std::string dosDirectory, uint32_t cluster);
  bool queuedDirectory(std::string_view dosDirectory, uint32_t& cluster) const;
  void forgetDirectory(std::string_view dosDirectory);
  void forgetDirectories() { queued_.clear(); }

 private:
  const FatDirectory* listingOf(uint32_t directory);

  std::unique_ptr<ByteSource> source_;
  FatVolume volume_;
  std::unique_ptr<FatWriter> writer_;
  VolumeStatus status_ = VolumeStatus::unreadable;
  // The entry (parent cluster << 16 | slot) that leads to each directory.
  std::unordered_map<uint32_t, uint64_t> claims_;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> queued_;
  // A few directories read for resolution, reused round-robin.
  struct CachedListing {
    bool valid = false;
    uint32_t directory = 0;
    FatDirectory listing;
  };
  std::vector<CachedListing> listings_;
  size_t nextListing_ = 0;
};
