// ImageScan: the one Find First / Find Next search in a directory of a disk
// image. The directory is read once when the search starts; its entries
// come back in their stored order, complete (attribute, date, time and size
// as stored). What the image got wrong is gathered for one report at the
// end of the directory:
//
//   Disk image fault in A:\DOS\: cluster chain loops; rest of the directory skipped
//   Disk image fault in A:\DOS\: 2 entries with invalid names skipped
//   Disk image fault in A:\DOS\: 1 directory that loops or is cross-linked skipped
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/shared/fat_directory.h"
#include "platform/find_entry.h"

class ImageDrive;

class ImageScan {
 public:
  // Starts a search of the directory at `cluster` (0: the root) of `image`,
  // which the program named `dosDirectory`. Every subdirectory that may be
  // followed is remembered with the image for the walk's queue.
  void open(ImageDrive& image, std::string_view dosDirectory, uint32_t cluster, const char pattern[11],
            uint8_t attributes);
  void close();
  bool active() const { return image_ != nullptr; }
  std::string_view dosDirectory() const { return dos_; }

  // 4Fh: the next matching entry, complete; dosOk or dosNoMoreFiles.
  uint16_t next(FindEntry& entry);
  // The report lines of the directory once its last entry has been
  // returned (each ends in CR LF), then nothing; empty when all was well.
  std::string takeReport();
  // The long name (or 8.3 name) of the entry of this directory that
  // `dosPath` names, the last one returned looked at first; false when it
  // names none.
  bool longNameOf(std::string_view dosPath, std::string& name) const;
  // The long path of this directory, once the caller has worked it out:
  // nullptr when it has none (or it is not known yet).
  bool longDirectoryKnown() const { return longDirectoryKnown_; }
  const std::string* longDirectory() const { return longDirectoryFound_ ? &longDirectory_ : nullptr; }
  void setLongDirectory(bool found, std::string path);

 private:
  ImageDrive* image_ = nullptr;
  std::string dos_;
  FatDirectory listing_;
  std::vector<bool> unfollowed_;  // a subdirectory entry that may not be followed
  uint32_t unfollowedCount_ = 0;
  size_t next_ = 0;
  size_t current_ = SIZE_MAX;
  bool longDirectoryKnown_ = false;
  bool longDirectoryFound_ = false;
  std::string longDirectory_;
  bool finished_ = false;
  bool reported_ = false;
  char pattern_[11] = {};
  uint8_t attributes_ = 0;
};
