/*
 * Turns DOS paths into host paths beneath a drive's root, or into clusters inside a disk image.
 * The constructor opens the drives and derives the current drive and directory from the process's
 * working directory. parseDosPath splits a path into components, resolveComponents matches them
 * against directory listings, and placeOnDrive sets the result beneath the root's descriptor. Two
 * stores save repeated reads: listings_ holds whole listings by host path, and listed_ holds the
 * subdirectories a scan found, by the DOS path it was given. That DOS path may be relative, so a
 * change of drive or directory must empty listed_.
 */
#include "host/posix/path_resolver.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix/file_source.h"
#include "host/posix/host_files.h"
#include "host/shared/cache_slots.h"
#include "host/shared/name_encodings.h"
#include "platform/dos_services.h"

namespace {

constexpr size_t listingCacheSize = 8;

}  // namespace

PathResolver::PathResolver(DriveMap map) : map_(std::move(map)) {
  settleImageDrives(map_, regularFileSize);
  for (int d = 0; d < 26; ++d) {
    HostDriveState& drive = drives_[d];
    drive.config = map_.drives[d];
    if (!drive.config.mapped) continue;
    if (drive.config.image) {
      // A file that holds no FAT volume is no drive.
      auto image = std::make_unique<ImageDrive>();
      std::unique_ptr<ByteSource> source = openFileSource(drive.config.hostDir, drive.config.writable);
      if (source == nullptr && drive.config.writable) {
        // errno must be read before another call can change it. A would-block error counts as an
        // image in use, other errors as one that cannot be written, and only the first drive of
        // each kind is noted.
        bool locked = errno == EWOULDBLOCK || errno == EAGAIN;
        if (locked && imageInUse_ < 0) imageInUse_ = d;
        // A file that can be read but not written (its mode, a read-only
        // filesystem) is said so, not taken for a missing drive.
        if (!locked && imageNotWritable_ < 0 && ::access(drive.config.hostDir.c_str(), R_OK) == 0) {
          imageNotWritable_ = d;
          imageWriteError_ = errno;
        }
      }
      if (image->open(std::move(source), drive.config.partition) != VolumeStatus::ok) continue;
      drive.image = std::move(image);
      drive.root = drive.config.hostDir;
      drive.currentHost = drive.root;
      continue;
    }
    // The root is kept in canonical form because the working directory, the mount points and
    // placeOnDrive's paths are compared with it as text. A directory that cannot be opened leaves
    // the root empty.
    char* real = ::realpath(drive.config.hostDir.c_str(), nullptr);
    if (real != nullptr) {
      struct stat st;
      if (::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) {
        drive.rootFd.reset(::open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (drive.rootFd.valid()) drive.root = real;
      }
      std::free(real);
    }
    drive.currentHost = drive.root;
  }
  // Up to this many listings can be added without moving the ones listingOf has handed out by
  // pointer.
  listings_.reserve(listingCacheSize);
  setCurrentFromWorkingDirectory();
}

void PathResolver::setCurrentFromWorkingDirectory() {
  char* cwd = ::getcwd(nullptr, 0);
  std::string working = cwd != nullptr ? cwd : "";
  std::free(cwd);
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = drives_[d].root;
    if (root.empty() || working.empty()) continue;
    // The slash test keeps "/srv/dosbox" from counting as inside "/srv/dos". The root "/" already
    // ends in the slash, so it needs its own case.
    bool inside =
        root == "/" || working == root || (working.compare(0, root.size(), root) == 0 && working[root.size()] == '/');
    // The deepest root wins: in "/srv/dos/games", a drive at "/srv/dos" beats one at "/srv". For
    // equal roots the lower letter stays.
    if (inside && (best < 0 || root.size() > bestLength)) {
      best = d;
      bestLength = root.size();
    }
  }
  // Outside all roots, the first usable drive is taken, or failing that the first mapped one.
  if (best < 0) {
    for (int d = 0; d < 26 && best < 0; ++d) {
      if (usable(d)) best = d;
    }
    for (int d = 0; d < 26 && best < 0; ++d) {
      if (drives_[d].config.mapped) best = d;
    }
    if (best >= 0) currentDrive_ = uint8_t(best);
    return;
  }
  currentDrive_ = uint8_t(best);
  HostDriveState& drive = drives_[best];
  // The working directory below the root, one component at a time, in DOS form.
  std::string host = drive.root;
  std::string dos;
  // Skips the root and its slash: 9 for "/srv/dos". When the working directory is the root itself,
  // this lies at or past its end and the loop does not run.
  size_t start = drive.root == "/" ? 1 : drive.root.size() + 1;
  while (start < working.size()) {
    size_t end = working.find('/', start);
    if (end == std::string::npos) end = working.size();
    std::string_view name(working.data() + start, end - start);
    const DirectoryListing* listing = listingOf(best, host);
    const HostEntry* e = listing != nullptr ? listing->findHost(name) : nullptr;
    // A component without an alias, or one below a blocked mount point, has no DOS name to give.
    // currentHost and currentDos are set together below, so they still name the same directory
    // when the walk stops here.
    if (e == nullptr || !e->directory || e->shortName.text[0] == '\0' || blockedMountPoint(best, host)) {
      return;  // keep what could be followed
    }
    host = joinHost(host, name);
    if (!dos.empty()) dos += '\\';
    dos += e->shortName.text;
    drive.currentHost = host;
    drive.currentDos = dos;
    start = end + 1;
  }
}

void PathResolver::selectDrive(uint8_t drive0) {
  if (!usable(drive0)) return;
  currentDrive_ = drive0;
  // Records made for a path without a drive letter would now mean a directory on another drive.
  forgetRelativePaths();
  if (drives_[drive0].image != nullptr) return;  // the host's own directory stays
  UniqueFd current = openDirectory(drive0, drives_[drive0].currentHost);
  if (!current.valid() || ::fchdir(current.get()) != 0) {
    // The child processes start where they can; the DOS state is kept.
  }
}

// Needs r.components filled, as resolveItem does: currentDos is rebuilt from them, as in
// "DOS\SUB", without a leading or final backslash. resolveDirectory's shortcuts for queued
// directories do not fill them.
void PathResolver::setCurrentDirectory(const ResolvedPath& r) {
  HostDriveState& drive = drives_[r.drive];
  // Inside an image only the program's own current directory changes.
  if (!r.inImage) drive.currentHost = r.host;
  drive.currentDos.clear();
  for (const std::string& c : r.components) {
    if (!drive.currentDos.empty()) drive.currentDos += '\\';
    drive.currentDos += c;
  }
  forgetRelativePaths();
  // The process has one working directory and it follows the current drive; a change on another
  // drive takes effect when selectDrive comes to it.
  if (r.inImage || r.drive != currentDrive_) return;
  UniqueFd current = openDirectory(r.drive, r.host);
  if (!current.valid() || ::fchdir(current.get()) != 0) {
    // The child processes start where they can; the DOS state is kept.
  }
}

// --- The subdirectories the scans listed ---

namespace {

// "C:\DOS\SUB\" as its parent's DOS path "C:\DOS\" and its alias "SUB";
// false for a path that names no subdirectory ("C:\", "C:", "").
bool splitQueued(std::string_view dos, std::string_view& parent, std::string_view& alias) {
  if (dos.size() < 2 || dos.back() != '\\') return false;
  std::string_view inner = dos.substr(0, dos.size() - 1);
  size_t cut = inner.find_last_of("\\:");
  // A relative "SUB\" has the empty parent, the key of a scan that was given no directory part.
  parent = cut == std::string_view::npos ? std::string_view() : inner.substr(0, cut + 1);
  alias = cut == std::string_view::npos ? inner : inner.substr(cut + 1);
  // An alias too long for ShortName::text could not be in a record.
  return !alias.empty() && alias.size() < sizeof(ShortName::text);
}

// The subdirectory of a record (sorted by alias) with that alias, or nullptr.
template <class Subdirectories>
auto findAlias(Subdirectories& subdirectories, std::string_view alias) -> decltype(&subdirectories[0]) {
  // Relies on the byte order that rememberSubdirectories sorts by. Case is not folded here, so the
  // alias must be spelt as in the record.
  auto at = std::lower_bound(subdirectories.begin(), subdirectories.end(), alias,
                             [](const auto& s, std::string_view a) { return std::string_view(s.alias.text) < a; });
  return at != subdirectories.end() && std::string_view(at->alias.text) == alias ? &*at : nullptr;
}

}  // namespace

void PathResolver::rememberSubdirectories(std::string_view dosDirectory, const std::string& host,
                                          const DirectoryListing& listing) {
  // A first pass counts the subdirectories that have an alias and their name bytes, for the exact
  // reservations below. Both passes must skip the same entries, as the count also becomes the
  // number still unscanned.
  size_t count = 0;
  size_t bytes = 0;
  for (size_t i = 0; i < listing.size(); ++i) {
    if (!listing[i].directory || listing[i].shortName.text[0] == '\0') continue;
    ++count;
    bytes += listing[i].nameLength;
  }
  // A new scan replaces the old record even when it finds no subdirectories, so no stale names
  // remain.
  auto old = listed_.find(dosDirectory);
  if (old != listed_.end()) listed_.erase(old);
  if (count == 0) return;
  ListedSubdirectories& record = listed_[std::string(dosDirectory)];
  record.host = host;
  record.names.reserve(bytes);  // exactly: no slack for a large directory
  record.subdirectories.reserve(count);
  for (size_t i = 0; i < listing.size(); ++i) {
    const HostEntry& e = listing[i];
    if (!e.directory || e.shortName.text[0] == '\0') continue;
    // The offset is taken before the name is appended: "dos" and "games" are stored as "dosgames"
    // at offsets 0 and 3. Sorting afterwards moves the records but not the names, so the offsets
    // stay right.
    record.subdirectories.push_back({e.shortName, false, uint32_t(record.names.size()), e.nameLength});
    record.names += listing.hostName(e);
  }
  std::sort(record.subdirectories.begin(), record.subdirectories.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.alias.text, b.alias.text) < 0; });
  record.unscanned = count;
}

void PathResolver::forgetDirectory(std::string_view dosDirectory) {
  std::string_view parent;
  std::string_view alias;
  // Images keep their own records and are told first, before the early returns below.
  for (HostDriveState& drive : drives_) {
    if (drive.image != nullptr) drive.image->forgetDirectory(dosDirectory);
  }
  if (!splitQueued(dosDirectory, parent, alias)) return;
  auto record = listed_.find(parent);
  if (record == listed_.end()) return;
  auto* s = findAlias(record->second.subdirectories, alias);
  // Counting a subdirectory once keeps unscanned from falling below zero. Scanned ones can still
  // be found until the last is done, when the whole record goes.
  if (s == nullptr || s->scanned) return;
  s->scanned = true;
  if (--record->second.unscanned == 0) listed_.erase(record);
}

void PathResolver::forgetRelativePaths() {
  listed_.clear();
  for (HostDriveState& drive : drives_) {
    if (drive.image != nullptr) drive.image->forgetDirectories();
  }
}

bool PathResolver::remembers(std::string_view dosDirectory) const {
  std::string_view parent;
  std::string_view alias;
  if (!splitQueued(dosDirectory, parent, alias)) return false;
  auto record = listed_.find(parent);
  return record != listed_.end() && findAlias(record->second.subdirectories, alias) != nullptr;
}

// Looks for the directory as a subdirectory in its parent's record, then for a record of its own.
// After a scan of "C:\" at "/srv/dos" that found "dos", "C:\DOS\" gives "/srv/dos/dos". `host` is
// left alone when neither is there.
bool PathResolver::listedDirectory(std::string_view dosDirectory, std::string& host) const {
  std::string_view parent;
  std::string_view alias;
  if (splitQueued(dosDirectory, parent, alias)) {
    auto record = listed_.find(parent);
    const ListedSubdirectories::Subdirectory* s =
        record != listed_.end() ? findAlias(record->second.subdirectories, alias) : nullptr;
    if (s != nullptr) {
      host = joinHost(record->second.host, std::string_view(record->second.names).substr(s->nameOffset, s->nameLength));
      return true;
    }
  }
  auto self = listed_.find(dosDirectory);
  if (self == listed_.end()) return false;
  host = self->second.host;
  return true;
}

// --- Resolution ---

uint16_t PathResolver::parseDosPath(std::string_view path, int& drive, std::vector<std::string>& components) const {
  components.clear();
  std::string_view rest = path;
  drive = currentDrive_;
  bool fromRoot = false;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // A network path reaches the drive redirected to it.
    drive = -1;
    for (int d = 0; d < 26 && drive < 0; ++d) {
      const std::string& name = drives_[d].config.networkName;
      if (!drives_[d].config.remote || name.empty() || path.size() < name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) same = upperAscii(path[i]) == upperAscii(name[i]);
      // The name must end at a component: "\\SRV\DOS" does not match "\\SRV\DOSX".
      if (same && (path.size() == name.size() || path[name.size()] == '\\' || name.back() == '\\')) {
        drive = d;
        rest = path.substr(name.size());
      }
    }
    if (drive < 0) return dosPathNotFound;
    // The rest may lack a leading backslash here, yet the current directory must not be put before
    // it.
    fromRoot = true;
  } else if (path.size() >= 2 && path[1] == ':') {
    // This can lie outside 0 to 25 ("1:" gives -16), so nothing may index drives_ with it before
    // the usable call below.
    drive = upperAscii(path[0]) - 'A';
    rest = path.substr(2);
  }
  if (!usable(drive)) return dosPathNotFound;
  // A path without a leading backslash starts in that drive's own current directory: with "DOS"
  // current on C, "C:SUB" becomes DOS, SUB, and "C:" alone becomes DOS.
  if (!fromRoot && (rest.empty() || rest[0] != '\\')) {
    std::string_view current = drives_[drive].currentDos;
    while (!current.empty()) {
      size_t cut = current.find('\\');
      components.emplace_back(current.substr(0, cut));
      current = cut == std::string_view::npos ? std::string_view() : current.substr(cut + 1);
    }
  }
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Climbing above the root is an error, not a stay at the root.
      if (components.empty()) return dosPathNotFound;
      components.pop_back();
      continue;
    }
    // "README." names README, as in DOS.
    while (part.size() > 1 && part.back() == '.') part.remove_suffix(1);
    std::string component(part);
    for (char& c : component) c = upperAscii(c);
    components.push_back(std::move(component));
  }
  return dosOk;
}

bool PathResolver::blockedMountPoint(int drive, const std::string& host) const {
  // A drive's root may itself be a mount point and must stay open. Below it only the exact path
  // matches, so callers test each directory as they descend; the binary search needs mountPoints
  // sorted.
  if (!map_.fromMountTable || host == drives_[drive].root) return false;
  return std::binary_search(map_.mountPoints.begin(), map_.mountPoints.end(), host);
}

// Empty for a name that is missing, is no directory, has no alias or is a blocked mount point.
std::string PathResolver::directoryAlias(int drive, const std::string& parent, std::string_view name) {
  if (blockedMountPoint(drive, parent)) return "";
  const DirectoryListing* listing = listingOf(drive, parent);
  const HostEntry* e = listing != nullptr ? listing->findHost(name) : nullptr;
  if (e == nullptr || !e->directory || blockedMountPoint(drive, joinHost(parent, name))) return "";
  return e->shortName.text;
}

// Compares text only and touches no file. With the root "/srv/dos", "/srv/dos/sub" gets
// relativeStart 9, while "/srv/dosbox" and "/srv/dos/" are refused.
bool PathResolver::placeOnDrive(ResolvedPath& r) const {
  if (!usable(r.drive)) return false;
  const std::string& root = drives_[r.drive].root;
  r.rootFd = drives_[r.drive].rootFd.get();
  if (r.host == root) {
    r.relativeStart = r.host.size();
    return true;
  }
  if (root == "/") {
    r.relativeStart = 1;
    return r.host.size() > 1 && r.host[0] == '/';
  }
  r.relativeStart = root.size() + 1;
  return r.host.size() > root.size() + 1 && r.host.compare(0, root.size(), root) == 0 && r.host[root.size()] == '/';
}

// Goes through the root's descriptor rather than the full path, so a component since replaced by a
// link fails the open.
UniqueFd PathResolver::openDirectory(int drive, const std::string& host) const {
  ResolvedPath r;
  r.drive = drive;
  r.host = host;
  if (!placeOnDrive(r)) return UniqueFd();
  return openDirectoryBeneath(r.rootFd, r.relative());
}

// The pointer holds only until a later call reuses its slot, so callers must take what they need
// before asking for another directory.
const DirectoryListing* PathResolver::listingOf(int drive, const std::string& host) {
  for (CachedListing& c : listings_) {
    if (c.host == host) return &c.listing;
  }
  CachedListing* slot = &takeCacheSlot(listings_, listingCacheSize, nextListing_);
  // The slot loses its key before the open and gets the new one only after the read, so a failed
  // open cannot leave an old listing under a wrong path.
  slot->host.clear();
  UniqueFd fd = openDirectory(drive, host);
  if (!fd.valid()) return nullptr;
  slot->listing.read(fd.get());
  slot->host = host;
  return &slot->listing;
}

void PathResolver::forgetListings() {
  // Clearing the key is enough to force a new read; the listing's storage stays for reuse.
  for (CachedListing& c : listings_) c.host.clear();
}

uint16_t PathResolver::resolveComponents(ResolvedPath& r) {
  if (ImageDrive* image = drives_[r.drive].image.get()) {
    r.inImage = true;
    r.host.clear();
    return image->resolve(r.components, r.cluster, r.directory);
  }
  const std::string prefix = std::string(1, char('A' + r.drive)) + ":\\";
  // Start below the deepest directory already known.
  size_t known = r.components.size();
  std::string host;
  std::string key;
  // Tries the longest prefix first. For DOS, SUB, A.TXT the keys are "C:\DOS\SUB\A.TXT\",
  // "C:\DOS\SUB\" and "C:\DOS\"; if the second is known, only the listing of SUB is needed.
  for (; known > 0; --known) {
    key = prefix;
    for (size_t i = 0; i < known; ++i) key += r.components[i] + "\\";
    if (listedDirectory(key, host)) break;
  }
  if (known == 0) host = drives_[r.drive].root;
  r.directory = true;
  for (size_t i = known; i < r.components.size(); ++i) {
    bool last = i + 1 == r.components.size();
    // The mount point itself resolves, but nothing inside it does. As in DOS, a missing last
    // component is a missing file, and an earlier one a missing path.
    if (blockedMountPoint(r.drive, host)) return last ? dosFileNotFound : dosPathNotFound;
    const DirectoryListing* listing = listingOf(r.drive, host);
    const HostEntry* e = listing != nullptr ? listing->findShort(r.components[i]) : nullptr;
    if (e == nullptr) return last ? dosFileNotFound : dosPathNotFound;
    if (!last && !e->directory) return dosPathNotFound;
    host = joinHost(host, listing->hostName(*e));
    r.directory = e->directory;
  }
  r.host = host;
  return placeOnDrive(r) ? dosOk : dosPathNotFound;
}

uint16_t PathResolver::resolveDirectory(std::string_view dosDirectory, ResolvedPath& r) {
  if (dosDirectory.size() >= 2 && dosDirectory[1] == ':') {
    // A directory of an image the walk queued.
    int d = upperAscii(dosDirectory[0]) - 'A';
    ImageDrive* image = this->image(d);
    if (image != nullptr && image->queuedDirectory(dosDirectory, r.cluster)) {
      r.drive = d;
      r.inImage = true;
      r.directory = true;
      return dosOk;
    }
  }
  bool found = listedDirectory(dosDirectory, r.host);
  if (found && dosDirectory.size() >= 2 && dosDirectory[1] == ':') {
    // A queued directory: only its drive is needed besides the host path.
    r.drive = upperAscii(dosDirectory[0]) - 'A';
    r.directory = true;
    return placeOnDrive(r) ? dosOk : dosPathNotFound;
  }
  // A recorded name without a drive letter has its host path already, but the drive must still
  // come from parsing.
  uint16_t error = parseDosPath(dosDirectory, r.drive, r.components);
  if (error != dosOk) return error;
  if (found) {
    r.directory = true;
    return placeOnDrive(r) ? dosOk : dosPathNotFound;
  }
  error = resolveComponents(r);
  // The caller asked for a directory, so a missing last component is reported as a missing path
  // too.
  if (error != dosOk) return dosPathNotFound;
  return r.directory ? dosOk : dosPathNotFound;
}

// Unlike resolveDirectory, it parses first in every case, so r.components is filled on success,
// and the result may be a file or a directory.
uint16_t PathResolver::resolveItem(std::string_view dosPath, ResolvedPath& r) {
  uint16_t error = parseDosPath(dosPath, r.drive, r.components);
  if (error != dosOk) return error;
  return resolveComponents(r);
}
