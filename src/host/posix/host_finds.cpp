#include "host/posix/host_finds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/dos_date.h"
#include "host/posix/host_entries.h"
#include "host/posix/host_files.h"
#include "host/posix/path_resolver.h"
#include "host/shared/name_encodings.h"
#include "platform/dos_services.h"

// getxattrat (Linux 6.13): an extended attribute by directory descriptor and
// name. The number is the same on the architectures listed.
#if defined(__linux__) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv))
#include <sys/syscall.h>
#include <unistd.h>
#define DELVER_SYS_GETXATTRAT 464
namespace {
struct XattrArgs {  // the kernel's struct xattr_args
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
}  // namespace
#endif

namespace {

// "." and ".." in their FCB form.
constexpr char dotFcb[2][12] = {".          ", "..         "};

}  // namespace

void DirectoryScan::startSearch(const char pattern[11], uint8_t attributes) {
  close();
  std::memcpy(pattern_, pattern, sizeof(pattern_));
  matchesAll_ = std::memcmp(pattern_, "???????????", sizeof(pattern_)) == 0;
  attributes_ = attributes;
  leftOut_ = uint8_t((attrHidden | attrSystem | attrDirectory) & ~attributes);
}

void DirectoryScan::startEntries(std::string_view dosDirectory, const std::string& host, bool subdirectory) {
  open_ = true;
  next_ = subdirectory ? 0 : dotEntries;
  dos_.assign(dosDirectory);
  host_ = host;
  reader_.startDirectory(fd_.get(), host_);
}

void DirectoryScan::open(std::string_view dosDirectory, UniqueFd fd, const std::string& host, bool subdirectory,
                         const char pattern[11], uint8_t attributes) {
  startSearch(pattern, attributes);
  fd_ = std::move(fd);
  if (!fd_.valid()) return;
  listing_.read(fd_.get());
  startEntries(dosDirectory, host, subdirectory);
}

void DirectoryScan::adopt(std::string_view dosDirectory, int rootFd, std::string_view relative, const std::string& host,
                          bool subdirectory, const char pattern[11], uint8_t attributes, DirectoryListing& listing,
                          std::vector<PreparedDetails>& prepared, uint8_t preparedDetails) {
  startSearch(pattern, attributes);
  rootFd_ = rootFd;
  relative_.assign(relative);
  std::swap(listing_, listing);
  prepared_.swap(prepared);
  preparedDetails_ = preparedDetails;
  startEntries(dosDirectory, host, subdirectory);
}

bool DirectoryScan::haveDescriptor() {
  if (fd_.valid()) return true;
  if (!open_ || rootFd_ < 0) return false;
  fd_ = openDirectoryBeneath(rootFd_, relative_);
  rootFd_ = -1;  // tried once
  if (!fd_.valid()) return false;
  reader_.startDirectory(fd_.get(), host_);
  return true;
}

PreparedDetails* DirectoryScan::prepareBy(PreparedSource* source, uint8_t details) {
  prepared_.assign(listing_.size(), PreparedDetails{});
  preparedDetails_ = details;
  source_ = source;
  return prepared_.data();
}

void DirectoryScan::close() {
  if (source_ != nullptr) source_->finish();
  source_ = nullptr;
  open_ = false;
  fd_.reset();
  rootFd_ = -1;
  prepared_.clear();
  preparedDetails_ = 0;
  listing_.clear();
  next_ = 0;
  dos_.clear();
  host_.clear();
}

uint16_t DirectoryScan::next(FindEntry& entry) {
  if (!open_) return dosNoMoreFiles;
  while (next_ < dotEntries) {
    size_t index = next_++;
    if ((attributes_ & attrDirectory) == 0 || !fcbMatches(pattern_, dotFcb[index])) continue;
    std::memset(&entry, 0, sizeof(entry));
    std::memcpy(entry.name, dotFcb[index], index + 1);
    entry.attribute = attrDirectory;
    current_ = index;
    return dosOk;
  }
  while (next_ - dotEntries < listing_.size()) {
    size_t index = next_++ - dotEntries;
    const HostEntry& e = listing_[index];
    if (e.shortName.text[0] == '\0') continue;  // no alias left in this directory
    if (!matchesAll_) {
      char fcb[11];
      toFcb(e.shortName.text, fcb);
      if (!fcbMatches(pattern_, fcb)) continue;
    }
    std::memset(&entry, 0, sizeof(entry));
    std::memcpy(entry.name, e.shortName.text, sizeof(entry.name));
    entry.attribute = e.directory ? attrDirectory : 0;
    current_ = index + dotEntries;
    if (leftOut_ != 0) {
      complete(entry, details_ | detailDosAttributes);
      if (entry.attribute & leftOut_) continue;
    }
    return dosOk;
  }
  return dosNoMoreFiles;
}

ssize_t EntryDetailsReader::readDosAttrib(const char* name, char* value, size_t capacity) {
#ifdef DELVER_SYS_GETXATTRAT
  if (getxattratWorks_) {
    // One lookup from the directory being scanned, not a walk of the full path.
    XattrArgs args = {reinterpret_cast<uint64_t>(value), uint32_t(capacity), 0};
    long n = ::syscall(DELVER_SYS_GETXATTRAT, dirFd_, name, AT_SYMLINK_NOFOLLOW, dosAttribName, &args, sizeof(args));
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return ssize_t(n);
    // An older kernel, or a sandbox that refuses the call: by path from now on
    // (a real EPERM is answered the same way by path).
    bool missing = errno == ENOSYS;
    ssize_t byPath = readDosAttribByPath(name, value, capacity);
    if (missing || byPath >= 0 || errno != EPERM) getxattratWorks_ = false;
    return byPath;
  }
#endif
  return readDosAttribByPath(name, value, capacity);
}

ssize_t EntryDetailsReader::readDosAttribByPath(const char* name, char* value, size_t capacity) {
  pathVia(dirFd_, *host_, name, pathBuffer_);
  return ::lgetxattr(pathBuffer_.c_str(), dosAttribName, value, capacity);
}

void DirectoryScan::complete(FindEntry& entry, uint8_t details) {
  if (!open_ || details == 0) return;
  if (currentIsDot()) {
    if (!haveDescriptor()) return;
    // The directory itself and its parent: only the directory bit, and the
    // time of the directory they stand for.
    struct stat st;
    entry.attribute = attrDirectory;
    entry.size = 0;
    if (::fstatat(fd_.get(), current_ == 0 ? "." : "..", &st, 0) == 0) {
      packHostTime(st.st_mtime, entry.date, entry.time);
    } else {
      entry.date = packDate(dosFirstYear, 1, 1);
      entry.time = 0;
    }
    return;
  }
  if (current_ - dotEntries >= listing_.size()) return;
  size_t index = current_ - dotEntries;
  const HostEntry& e = listing_[index];
  if (source_ != nullptr && index < prepared_.size()) source_->await(index);
  if (index < prepared_.size() && prepared_[index].known && (details & ~preparedDetails_) == 0) {
    const PreparedDetails& d = prepared_[index];
    uint8_t asked = uint8_t(((details & detailDosAttributes) ? attrHidden | attrSystem | attrArchive : 0) |
                            ((details & detailReadOnly) ? attrReadOnly : 0) | attrDirectory);
    entry.attribute = uint8_t(d.attribute & asked);
    if (details & detailDateTime) entry.date = d.date, entry.time = d.time;
    if (details & detailSize) entry.size = d.size;
    return;
  }
  if (!haveDescriptor()) return;
  reader_.read(e, listing_.hostName(e).data(), details, entry);  // the name is NUL-terminated
}

void EntryDetailsReader::startDirectory(int dirFd, const std::string& host) {
  dirFd_ = dirFd;
  host_ = &host;
  deviceKnown_ = false;
}

void EntryDetailsReader::read(const HostEntry& e, const char* name, uint8_t details, FindEntry& entry) {
  struct stat st = {};
  bool statTaken = (details & (detailReadOnly | detailDateTime | detailSize)) != 0;
  if (statTaken) {
    if (::fstatat(dirFd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since the directory was read: what the listing knew.
      entry.attribute = e.directory ? attrDirectory : attrArchive;
      entry.date = packDate(dosFirstYear, 1, 1);
      entry.time = 0;
      entry.size = 0;
      return;
    }
  } else {
    // The type as the directory listed it; never read-only, as only the
    // lstat the run does not ask for could tell.
    st.st_mode = mode_t(DTTOIF(e.type)) | S_IWUSR;
  }
  uint8_t dosAttrib = 0;
  bool hasDosAttrib = false;
  // Only regular files and directories can carry user attributes. A file
  // lies on its directory's filesystem; a directory may be a mount point, so
  // without its lstat its attribute file is always tried.
  bool regular = S_ISREG(st.st_mode);
  bool deviceKnown = statTaken || regular;
  dev_t device = statTaken ? st.st_dev : regular ? directoryDevice() : 0;
  bool unsupported =
      deviceKnown && std::find(noXattrDevices_.begin(), noXattrDevices_.end(), device) != noXattrDevices_.end();
  if ((details & detailDosAttributes) && (regular || S_ISDIR(st.st_mode)) && !unsupported) {
    char value[256];
    ssize_t n = readDosAttrib(name, value, sizeof(value));
    if (n > 0) {
      hasDosAttrib = parseDosAttrib(value, size_t(n), dosAttrib);
    } else if (n < 0 && errno == ENOTSUP && deviceKnown) {
      noXattrDevices_.push_back(device);
    }
  }
  entry.attribute = hostAttributes(st, name[0] == '.', hasDosAttrib ? &dosAttrib : nullptr);
  // The directory bit stays as the listing gave it; bits not asked for stay 0.
  uint8_t asked = uint8_t(((details & detailDosAttributes) ? attrHidden | attrSystem | attrArchive : 0) |
                          ((details & detailReadOnly) ? attrReadOnly : 0));
  entry.attribute = uint8_t((entry.attribute & asked) | (e.directory ? attrDirectory : 0));
  if (details & detailDateTime) times_.pack(st.st_mtime, entry.date, entry.time);
  if (details & detailSize) entry.size = e.directory ? 0 : clampSize(st.st_size);
}

dev_t EntryDetailsReader::directoryDevice() {
  if (!deviceKnown_) {
    struct stat st;
    device_ = ::fstat(dirFd_, &st) == 0 ? st.st_dev : 0;
    deviceKnown_ = true;
  }
  return device_;
}

bool DirectoryScan::resolveWithin(std::string_view dosPath, const PathResolver& resolver, ResolvedPath& r) const {
  if (!open_) return false;
  // The directory being scanned, with or without its final backslash.
  if (!dos_.empty() && dos_.back() == '\\' &&
      (dosPath == dos_ || (dosPath == std::string_view(dos_).substr(0, dos_.size() - 1) && dos_.size() >= 2 &&
                           dos_[dos_.size() - 2] != ':' && dos_[dos_.size() - 2] != '\\')) &&
      resolver.parseDosPath(dosPath, r.drive, r.components) == dosOk) {
    r.host = host_;
    r.directory = true;
    return resolver.placeOnDrive(r);
  }
  // An entry of the directory being scanned: its alias as that scan saw it.
  size_t cut = dosPath.find_last_of("\\:");
  if (cut != std::string_view::npos && dosPath.substr(0, cut + 1) == dos_) {
    std::string_view name = dosPath.substr(cut + 1);
    std::string upper(name);
    for (char& c : upper) c = upperAscii(c);
    const HostEntry* e = listing_.findShort(upper);
    if (e != nullptr && resolver.parseDosPath(dosPath, r.drive, r.components) == dosOk) {
      r.host = joinHost(host_, listing_.hostName(*e));
      r.directory = e->directory;
      return resolver.placeOnDrive(r);
    }
  }
  return false;
}
