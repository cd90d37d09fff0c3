/*
 * Presents a FAT image as a drive: it resolves paths to clusters, caches directory listings and
 * passes deletions to a FatWriter. open() must come first, as it resets the caches and builds the
 * writer; resolve() then walks from the root through listingOf(), and deleteItem() uses both
 * before it calls the writer. claims_ ties each directory cluster reached to the one entry that
 * leads to it, which keeps damaged images from sending a walk in circles. Directory 0 stands for
 * the root throughout.
 */
#include "host/shared/image_drive.h"

#include "host/shared/cache_slots.h"
#include "host/shared/name_encodings.h"
#include "platform/dos_services.h"
#include "platform/find_entry.h"

namespace {

constexpr size_t listingCacheSize = 8;
// Cannot equal a real claim: a parent number shifted by 16 leaves the top 16 bits zero.
constexpr uint64_t rootClaim = UINT64_MAX;

}  // namespace

const char* imageStatusWord(VolumeStatus status) {
  switch (status) {
    case VolumeStatus::ok: return "";
    case VolumeStatus::notFat: return "(not FAT)";
    case VolumeStatus::noFatPartition: return "(no FAT partition)";
    case VolumeStatus::unreadable: return "(unreadable)";
  }
  return "(unreadable)";
}

VolumeStatus ImageDrive::open(std::unique_ptr<ByteSource> source, int partition) {
  claims_.clear();
  queued_.clear();
  listings_.clear();
  // Room is taken up front, so that growing to this size does not move listings that callers hold
  // pointers to.
  listings_.reserve(listingCacheSize);
  source_ = std::move(source);
  status_ = source_ != nullptr ? volume_.open(*source_, partition) : VolumeStatus::unreadable;
  writer_ = std::make_unique<FatWriter>(volume_);
  if (status_ == VolumeStatus::ok && volume_.kind() == FatKind::fat32) {
    // No entry may lead back to the root.
    claims_[volume_.rootCluster()] = rootClaim;
  }
  return status_;
}

void ImageDrive::read(uint32_t directory, FatDirectory& out) {
  // The result is not needed here: on failure the writer remembers it and the next commit()
  // reports it.
  if (writer_ != nullptr) writer_->writeDirectorySectors();  // what waits to be written is read
  if (directory == 0) {
    volume_.readRoot(out);
  } else {
    volume_.readDirectory(directory, out);
  }
}

bool ImageDrive::claim(uint32_t cluster, uint32_t parent, uint32_t slot) {
  if (cluster == 0) return false;  // the root, or no cluster at all
  // Parent 5 and slot 3 give 5 * 65536 + 3 = 327683. The same entry may claim again on every
  // visit; a different entry naming the same cluster is refused.
  uint64_t entry = (uint64_t(parent) << 16) | slot;
  auto [at, added] = claims_.try_emplace(cluster, entry);
  return added || at->second == entry;
}

void ImageDrive::rememberDirectory(std::string dosDirectory, uint32_t cluster) {
  queued_.insert_or_assign(std::move(dosDirectory), cluster);
}

bool ImageDrive::queuedDirectory(std::string_view dosDirectory, uint32_t& cluster) const {
  auto found = queued_.find(dosDirectory);
  if (found == queued_.end()) return false;
  cluster = found->second;
  return true;
}

void ImageDrive::forgetDirectory(std::string_view dosDirectory) {
  auto found = queued_.find(dosDirectory);
  if (found != queued_.end()) queued_.erase(found);
}

// The pointer holds only until a later call reuses the slot for another directory.
const FatDirectory* ImageDrive::listingOf(uint32_t directory) {
  for (CachedListing& c : listings_) {
    if (c.valid && c.directory == directory) return &c.listing;
  }
  CachedListing* slot = &takeCacheSlot(listings_, listingCacheSize, nextListing_);
  read(directory, slot->listing);
  slot->directory = directory;
  slot->valid = true;
  return &slot->listing;
}

uint16_t ImageDrive::resolve(const std::vector<std::string>& components, uint32_t& cluster, bool& directory,
                             std::vector<std::string>* longNames) {
  // No components at all means the root. For a file, `cluster` ends as that of the directory
  // holding it, since only directories move it on.
  cluster = 0;
  directory = true;
  if (status_ != VolumeStatus::ok) return dosPathNotFound;
  if (longNames != nullptr) longNames->clear();
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    const FatDirectory* listing = listingOf(cluster);
    const FatEntry* e = listing->find(components[i]);
    if (e == nullptr) return last ? dosFileNotFound : dosPathNotFound;
    bool isDirectory = (e->attribute & attrDirectory) != 0;
    if (!last && !isDirectory) return dosPathNotFound;
    if (longNames != nullptr) {
      std::string_view name = listing->longName(*e);
      longNames->emplace_back(name.empty() ? std::string_view(e->name) : name);
    }
    if (isDirectory) {
      // A directory that another entry already claimed is reported as if it were missing.
      if (!claim(e->cluster, cluster, e->slot)) return last ? dosFileNotFound : dosPathNotFound;
      cluster = e->cluster;
    }
    directory = isDirectory;
  }
  return dosOk;
}

uint16_t ImageDrive::deleteItem(const std::vector<std::string>& components, bool directory, WriteFault& fault) {
  fault = WriteFault::none;
  if (status_ != VolumeStatus::ok) return dosPathNotFound;
  if (components.empty()) return dosAccessDenied;  // the root
  std::vector<std::string> parentComponents(components.begin(), components.end() - 1);
  uint32_t parent = 0;
  bool parentIsDirectory = false;
  if (resolve(parentComponents, parent, parentIsDirectory) != dosOk || !parentIsDirectory) return dosPathNotFound;
  const FatDirectory* listing = listingOf(parent);
  const FatEntry* found = listing->find(components.back());
  if (found == nullptr) return directory ? dosPathNotFound : dosFileNotFound;
  // Copied, because the listing that `found` points into is changed below while the entry is still
  // needed.
  FatEntry e = *found;
  bool isDirectory = (e.attribute & attrDirectory) != 0;
  if (isDirectory != directory) return dosAccessDenied;
  if (directory && !claim(e.cluster, parent, e.slot)) return dosPathNotFound;
  // Tested after the lookup, so a missing item on a read-only image is still reported as not
  // found.
  if (!writable()) return dosAccessDenied;  // as a write-protected disk
  fault = writer_->deleteEntry(parent, e);
  // A directory with entries is an ordinary refusal and not damage, so the fault is cleared and
  // only the DOS code tells of it.
  if (fault == WriteFault::notEmpty) {
    fault = WriteFault::none;
    return dosAccessDenied;
  }
  if (fault != WriteFault::none) {
    // What was written may be part of it: the listings are read again.
    for (CachedListing& c : listings_) c.valid = false;
    return 31;  // general failure
  }
  for (CachedListing& c : listings_) {
    // The parent's listing is adjusted in place and stays valid, which saves reading the directory
    // again after each deletion.
    if (c.valid && c.directory == parent) c.listing.forget(e.slot);
    if (directory && c.directory == e.cluster) c.valid = false;
  }
  // Without this a later entry that names the same cluster would be refused as a second owner.
  if (directory) claims_.erase(e.cluster);
  return dosOk;
}
