/*
 * Runs one directory search over a listing that is read in full when the search opens. Opening
 * also claims each real subdirectory for the entry that leads to it and queues it with the image;
 * an entry whose claim fails is flagged, counted for the report, and left out of both results and
 * name lookups. Stepping advances a cursor through the listing, and running off its end unlocks a
 * single fault report. Closing resets the search, which opening does first.
 */
#include "host/shared/image_finds.h"

#include <cstring>

#include "host/shared/image_drive.h"
#include "host/shared/name_encodings.h"
#include "platform/dos_services.h"

namespace {

// Dot entries lead back to the directory itself or its parent, so they are kept away from
// claiming; next() can still return them.
bool isDotEntry(const FatEntry& e) {
  return e.name[0] == '.' && (e.name[1] == '\0' || (e.name[1] == '.' && e.name[2] == '\0'));
}

}  // namespace

void ImageScan::open(ImageDrive& image, std::string_view dosDirectory, uint32_t cluster, const char pattern[11],
                     uint8_t attributes) {
  close();
  image_ = &image;
  dos_.assign(dosDirectory);
  std::memcpy(pattern_, pattern, sizeof(pattern_));
  attributes_ = attributes;
  image.read(cluster, listing_);
  unfollowed_.assign(listing_.size(), false);
  std::string key;
  for (size_t i = 0; i < listing_.size(); ++i) {
    const FatEntry& e = listing_[i];
    if (!(e.attribute & attrDirectory) || isDotEntry(e)) continue;
    if (!image.claim(e.cluster, cluster, e.slot)) {
      unfollowed_[i] = true;
      ++unfollowedCount_;
      continue;
    }
    // The key needs dos_ to end in a backslash: "A:\DOS\" and "SUB" give "A:\DOS\SUB\". The search
    // pattern plays no part here, so a search for "*.TXT" still queues the subdirectories.
    key = dos_;
    key += e.name;
    key += '\\';
    image.rememberDirectory(key, e.cluster);
  }
}

void ImageScan::close() {
  image_ = nullptr;
  dos_.clear();
  listing_.clear(false);
  unfollowed_.clear();
  unfollowedCount_ = 0;
  next_ = 0;
  current_ = SIZE_MAX;
  longDirectoryKnown_ = false;
  longDirectoryFound_ = false;
  longDirectory_.clear();
  finished_ = false;
  reported_ = false;
}

uint16_t ImageScan::next(FindEntry& entry) {
  if (image_ == nullptr) return dosNoMoreFiles;
  while (next_ < listing_.size()) {
    size_t index = next_++;
    if (unfollowed_[index]) continue;
    const FatEntry& e = listing_[index];
    char fcb[11];
    toFcb(e.name, fcb);
    if (!fcbMatches(pattern_, fcb)) continue;
    // Hidden, system or directory entries the search attributes leave out.
    if (e.attribute & (attrHidden | attrSystem | attrDirectory) & ~attributes_) continue;
    std::memset(&entry, 0, sizeof(entry));
    std::memcpy(entry.name, e.name, sizeof(entry.name));
    entry.attribute = e.attribute;
    entry.time = e.time;
    entry.date = e.date;
    entry.size = e.size;
    current_ = index;
    return dosOk;
  }
  // Set only once the whole listing has been passed, so a search abandoned early yields no report.
  finished_ = true;
  return dosNoMoreFiles;
}

std::string ImageScan::takeReport() {
  if (image_ == nullptr || !finished_ || reported_) return "";
  reported_ = true;
  std::string report;
  const std::string prefix = "Disk image fault in " + dos_ + ": ";
  if (listing_.fault != FatFault::none) {
    report += prefix + faultText(listing_.fault) + "; rest of the directory skipped\r\n";
  }
  if (listing_.badNames() != 0) {
    uint32_t n = listing_.badNames();
    report += prefix + std::to_string(n) + (n == 1 ? " entry" : " entries") + " with invalid names skipped\r\n";
  }
  if (unfollowedCount_ != 0) {
    uint32_t n = unfollowedCount_;
    report += prefix + std::to_string(n) + (n == 1 ? " directory that loops or is" : " directories that loop or are") +
              " cross-linked skipped\r\n";
  }
  return report;
}

bool ImageScan::longNameOf(std::string_view dosPath, std::string& name) const {
  // The length test also guarantees a non-empty leaf, so its first character can be read below.
  if (image_ == nullptr || dosPath.size() <= dos_.size() || dosPath.substr(0, dos_.size()) != dos_) return false;
  std::string_view leaf = dosPath.substr(dos_.size());
  if (leaf[0] == '.') return false;  // "." and "..": the path, not an entry
  const FatEntry* e = nullptr;
  // Until next() has returned an entry, current_ is SIZE_MAX, so this test fails and find() does
  // the lookup.
  if (current_ < listing_.size() && leaf == listing_[current_].name) {
    e = &listing_[current_];
  } else {
    e = listing_.find(leaf);
  }
  // The distance from the first element is the entry's index, which listing_ and unfollowed_
  // share.
  if (e == nullptr || unfollowed_[size_t(e - &listing_[0])]) return false;
  std::string_view longName = listing_.longName(*e);
  name.assign(longName.empty() ? std::string_view(e->name) : longName);
  return true;
}

void ImageScan::setLongDirectory(bool found, std::string path) {
  longDirectoryKnown_ = true;
  longDirectoryFound_ = found;
  longDirectory_ = std::move(path);
}
