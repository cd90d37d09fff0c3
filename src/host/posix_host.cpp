/*
 * Serves DOS-style calls for drives, paths, directory searches and file changes from a POSIX file
 * system. A DOS path is split into a drive and upper-case components, and each component is looked
 * up in a directory listing until a host path results; file opens, deletes and attribute changes
 * then act on it through its parent's descriptor. Two caches shorten the lookups: a few directory
 * listings, and a map from DOS directory text to host paths that each search fills with the
 * subdirectories it finds. One search is open at a time: findFirst sets up its state, and findNext
 * and completeFindEntry work from it.
 */
#include "host/posix_host.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/host_country.h"
#include "host/host_entries.h"

// getxattrat (Linux 6.13): an extended attribute by directory descriptor and
// name. The number is the same on the architectures listed.
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || \
                           defined(__arm__) || defined(__riscv))
#include <sys/syscall.h>
#define DELVER_SYS_GETXATTRAT 464
namespace {
// The buffer address travels as a 64-bit integer whatever the pointer size, so 32-bit and 64-bit
// processes pass the same 16 bytes.
struct XattrArgs {  // the kernel's struct xattr_args
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
}  // namespace
#endif

extern char** environ;

namespace {

constexpr const char* dosAttribName = "user.DOSATTRIB";
constexpr size_t listingCacheSize = 8;

// Changes a to z alone, whatever the locale; bytes 80h-FFh stay as they are.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// "/" already ends in a slash, so "/" and "a" give "/a", not "//a". Cache and mount point lookups
// compare whole strings, so the form must be exact.
std::string joinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The 11-character FCB form of an 8.3 name or pattern ("*" fills with "?").
void toFcb(std::string_view name, char out[11]) {
  std::memset(out, ' ', 11);
  size_t dot = name.rfind('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [](std::string_view part, char* to, size_t width) {
    for (size_t i = 0, k = 0; i < part.size() && k < width; ++i) {
      if (part[i] == '*') {
        while (k < width) to[k++] = '?';
      } else {
        to[k++] = upperAscii(part[i]);
      }
    }
  };
  fill(base, out, 8);
  fill(extension, out + 8, 3);
}

// A '?' also matches a padding blank, so "*.*" finds names without an extension; a blank in the
// pattern matches only a blank.
bool fcbMatches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// DOS error code for a failed host call on an item.
uint16_t dosErrorOf(int error, uint16_t notFound) {
  // The caller chooses the code for ENOENT: deleteFile passes file not found, removeDirectory path
  // not found. Errors not listed become access denied.
  switch (error) {
    case ENOENT: return notFound;
    case ENOTDIR: return dosPathNotFound;
    case ENAMETOOLONG: return dosPathNotFound;
    default: return dosAccessDenied;
  }
}

// Opens the directory that holds `path` (for the *at calls, which work at
// any path length); `leaf` is the last component. -1 on failure.
int openParent(const std::string& path, std::string& leaf) {
  // "/a/b" splits into "/a" and "b", and "/a" into "/" and "a". The caller owns the descriptor
  // returned and closes it.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  leaf = path.substr(slash + 1);
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  // PATH_MAX counts the final NUL, hence "less than" and not "at most".
  if (parent.size() < PATH_MAX) return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Longer than the kernel takes at once: one component after the other.
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 1;
  while (fd >= 0 && start < parent.size()) {
    size_t end = parent.find('/', start);
    if (end == std::string::npos) end = parent.size();
    std::string component = parent.substr(start, end - start);
    // A doubled slash gives an empty component, which stays in the same directory; dup makes a new
    // descriptor, so the close below fits both cases. If the step fails, next is -1, which ends
    // the loop and is the result.
    int next = component.empty() ? ::dup(fd)
                                 : ::openat(fd, component.c_str(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    start = end + 1;
  }
  return fd;
}

// A directory the walk reached is never a link: O_NOFOLLOW keeps one that
// was replaced by a link since it was listed from being entered.
int openDirectory(const std::string& path) {
  if (path.size() < PATH_MAX) return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string leaf;
  // Too long for one call: the parent is reached piece by piece, and the last step refuses a link
  // just as the short form does.
  int parent = openParent(path, leaf);
  if (parent < 0) return -1;
  int fd = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(parent);
  return fd;
}

// A path for the calls without an *at form, built in `out`: the full path,
// or the directory's descriptor under /proc when the full path is too long.
void pathVia(int dirFd, const std::string& directory, std::string_view leaf, std::string& out) {
  out.assign(directory);
  if (out.empty() || out.back() != '/') out += '/';
  out += leaf;
  if (out.size() < PATH_MAX) return;
  // This form names the directory by its descriptor, so dirFd must stay open until the call that
  // takes the path has returned.
  out.assign("/proc/self/fd/");
  out += std::to_string(dirFd);
  out += '/';
  out += leaf;
}

// A host name that can be shown as a long name: valid UTF-8 without control
// characters and without '"', '\', '$' and '`'.
bool isShowableName(std::string_view name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '$' || c == '`') return false;
      ++i;
      continue;
    }
    size_t length;
    uint32_t cp;
    // The lead byte gives the length and the first bits of the code point. C3 A9 gives length 2
    // and 03h; the next byte adds 29h, and 03h << 6 | 29h is E9h.
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A character cut off by the end of the name is refused before its missing bytes are read.
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The smallest code point each length may hold, indexed by length, rules out overlong forms:
    // C0 AF decodes to 2Fh, which is below 80h. Surrogates and values above 10FFFFh are refused as
    // well.
    static const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x80 && cp <= 0x9F) return false;  // C1 controls
    i += length;
  }
  return n > 0;
}

}  // namespace

// --- Construction ---

PosixDos::PosixDos(PosixOutput& output, DriveMap map) : output_(output), map_(std::move(map)) {
  // Each variable ends in a NUL and one more NUL ends the block, so a reader stops at the first
  // empty string.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    environment_ += *e;
    environment_ += '\0';
  }
  environment_ += '\0';
  for (int d = 0; d < 26; ++d) {
    Drive& drive = drives_[d];
    drive.config = map_.drives[d];
    if (!drive.config.mapped) continue;
    // Roots are held in resolved form, so they compare as prefixes with what getcwd returns. A
    // mapped drive whose directory does not resolve gets no root here but stays mapped, and calls
    // that only ask about the letter still answer.
    char* real = ::realpath(drive.config.hostDir.c_str(), nullptr);
    if (real != nullptr) {
      struct stat st;
      if (::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) drive.root = real;
      std::free(real);
    }
    drive.currentHost = drive.root;
  }
  // Reserved before the first lookup, which the next call may already make: listingOf hands out
  // pointers into this vector, and growth would move the slots.
  listings_.reserve(listingCacheSize);
  setCurrentFromWorkingDirectory();
}

PosixDos::~PosixDos() { closeScan(); }

// Chooses the drive whose root is the longest one holding the working directory: with C: at "/"
// and D: at "/data", a start in "/data/a" selects D:. If no root holds it, the first usable drive
// is taken, else the first mapped one.
void PosixDos::setCurrentFromWorkingDirectory() {
  char* cwd = ::getcwd(nullptr, 0);
  std::string working = cwd != nullptr ? cwd : "";
  std::free(cwd);
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = drives_[d].root;
    if (root.empty() || working.empty()) continue;
    // The slash test keeps "/data2" from counting as inside "/data". It reads within the string,
    // since an equal prefix without equality means that working is longer.
    bool inside = root == "/" || working == root ||
                  (working.compare(0, root.size(), root) == 0 && working[root.size()] == '/');
    // Only a strictly longer root replaces the choice, so of two drives with the same root the
    // lower letter wins.
    if (inside && (best < 0 || root.size() > bestLength)) {
      best = d;
      bestLength = root.size();
    }
  }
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
  Drive& drive = drives_[best];
  // The working directory below the root, one component at a time, in DOS form.
  std::string host = drive.root;
  std::string dos;
  // Index of the first component below the root: for "/data" and "/data/a" it is 6, the position
  // of "a". The root "/" is itself the separating slash, so there it is 1.
  size_t start = drive.root == "/" ? 1 : drive.root.size() + 1;
  while (start < working.size()) {
    size_t end = working.find('/', start);
    if (end == std::string::npos) end = working.size();
    std::string_view name(working.data() + start, end - start);
    const DirectoryListing* listing = listingOf(host);
    const HostEntry* e = listing != nullptr ? listing->findHost(name) : nullptr;
    if (e == nullptr || !e->directory || e->shortName.text[0] == '\0' || blockedMountPoint(best, host)) {
      return;  // keep what could be followed
    }
    host = joinHost(host, name);
    if (!dos.empty()) dos += '\\';
    dos += e->shortName.text;
    // Host and DOS form are stored together after each step, so an early return leaves a matching
    // pair for the deepest directory reached.
    drive.currentHost = host;
    drive.currentDos = dos;
    start = end + 1;
  }
}

// --- Process ---

uint8_t* PosixDos::allocateMemory(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes)); }

// `block` changes only when realloc succeeds, since the old pointer is then no longer valid; if
// growing fails, the caller still holds the old block.
bool PosixDos::resizeMemory(uint8_t*& block, size_t bytes) {
  void* grown = std::realloc(block, bytes);
  if (grown == nullptr) return false;
  block = static_cast<uint8_t*>(grown);
  return true;
}

void PosixDos::freeMemory(uint8_t* block) { std::free(block); }

// Writes out pending text and returns; the exit code is not used here.
void PosixDos::terminate(uint8_t) { output_.flush(); }

const char* PosixDos::environment() { return environment_.data(); }

// --- Handles and console ---

void PosixDos::displayOutput(uint8_t c) { output_.put(char(c)); }

void PosixDos::displayString(const char* text) {
  // The '$' ends the text and is not printed; without one the text runs to its NUL.
  const char* end = std::strchr(text, '$');
  output_.put(text, end != nullptr ? size_t(end - text) : std::strlen(text));
}

void PosixDos::writeHandle(int handle, const char* data, size_t length) {
  if (handle == 1) {
    output_.put(data, length);
    return;
  }
  // Other handles bypass the buffer, so text already put for handle 1 has to leave first, or the
  // two would appear out of order when both reach the same terminal.
  output_.flush();
  while (length > 0) {
    ssize_t n = ::write(handle, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= size_t(n);
  }
}

uint16_t PosixDos::getDeviceInformation(int handle) {
  if (handle == 1) output_.flush();
  struct stat st;
  if (::fstat(handle, &st) != 0) return 0;
  // A terminal is a character device too, so this test has to come before S_ISCHR.
  if (::isatty(handle)) return 0x80D3;      // the console: character device, stdin and stdout
  if (S_ISCHR(st.st_mode)) return 0x8084;   // NUL and other character devices
  return 0x0002;                            // a file or pipe on drive C:
}

int PosixDos::openFile(const char* name, uint8_t mode) {
  // The low two bits choose the access: 0 reads, 1 writes, 2 and 3 do both.
  int flags = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
  // Device names are matched before path resolution and only in this upper-case form. CON is
  // opened for reading and writing whatever the mode asks.
  if (std::strcmp(name, "CON") == 0) return ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (std::strcmp(name, "NUL") == 0) return ::open("/dev/null", flags);
  Resolved r;
  if (resolveItem(name, r) != dosOk || r.directory) return -1;
  std::string leaf;
  int parent = openParent(r.host, leaf);
  if (parent < 0) return -1;
  // Regular files only: opening a FIFO or a device could block or act.
  struct stat st;
  int fd = -1;
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    // The item may change between the check and this open: O_NOFOLLOW refuses a link put in its
    // place, and O_NONBLOCK keeps the open from waiting on a FIFO. Without O_CREAT a missing file
    // stays missing.
    fd = ::openat(parent, leaf.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  }
  ::close(parent);
  return fd;
}

bool PosixDos::forceDuplicateHandle(int handle, int target) {
  // Buffered text belongs to the old target; flushed after dup2 onto handle 1, it would land in
  // the new one.
  output_.flush();
  return ::dup2(handle, target) >= 0;
}

void PosixDos::closeFile(int handle) {
  // Once descriptor 1 is closed, pending text has nowhere to go.
  if (handle == 1) output_.flush();
  ::close(handle);
}

// --- Country and clock ---

bool PosixDos::getCountryInformation(uint8_t buffer[34]) {
  countryFromLocale(buffer);
  return true;
}

void PosixDos::getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  year = uint16_t(local.tm_year + 1900);
  month = uint8_t(local.tm_mon + 1);
  day = uint8_t(local.tm_mday);
}

// --- Drives ---

void PosixDos::selectDrive(uint8_t drive0) {
  // An unusable drive is ignored without an error, so the current drive stays as it was.
  if (!usable(drive0)) return;
  currentDrive_ = drive0;
  directoryCache_.clear();  // relative paths now mean something else
  if (::chdir(drives_[drive0].currentHost.c_str()) != 0) {
    // The child processes start where they can; the DOS state is kept.
  }
}

uint16_t PosixDos::getFreeDiskSpace(uint8_t drive1) {
  // drive1 counts from 1, so 3 becomes index 2, drive C:. Callers can tell only success from FFFFh
  // here: no space is measured.
  int d = drive1 - 1;
  if (!usable(d)) return 0xFFFF;
  struct stat st;
  // Looked at again on each call, since the directory may have gone since the constructor resolved
  // it.
  if (::stat(drives_[d].root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0xFFFF;
  return 8;  // sectors per cluster: any value but FFFFh
}

bool PosixDos::ioctlIsRemovable(uint8_t drive1, uint16_t& result) {
  int d = drive1 - 1;
  // Remote drives fail the call as unmapped letters do. Being mapped is enough, so a drive without
  // a root still answers.
  if (d < 0 || d >= 26 || !drives_[d].config.mapped || drives_[d].config.remote) return false;
  // The result is the reverse of the flag: 0 for removable, 1 for fixed.
  result = drives_[d].config.removable ? 0 : 1;
  return true;
}

bool PosixDos::ioctlIsRemote(uint8_t drive1, uint16_t& attributes) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].config.mapped) return false;
  // The two bits are independent: a drive both remote and substituted gives 9000h.
  attributes = uint16_t((drives_[d].config.remote ? 0x1000 : 0) | (drives_[d].config.substituted ? 0x8000 : 0));
  return true;
}

bool PosixDos::getLogicalDriveMap(uint8_t drive1, uint8_t& result) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].config.mapped) return false;
  result = 0;  // every letter is its own drive
  return true;
}

// `index` counts remote drives alone, in letter order: with E: and G: remote, index 1 gives G: and
// index 2 returns false, which ends a caller's enumeration.
bool PosixDos::getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) {
  uint16_t n = 0;
  for (int d = 0; d < 26; ++d) {
    if (!drives_[d].config.mapped || !drives_[d].config.remote) continue;
    if (n++ != index) continue;
    localName[0] = char('A' + d);
    localName[1] = ':';
    localName[2] = '\0';
    // A longer network name is cut to 127 characters and a NUL.
    std::snprintf(networkName, 128, "%s", drives_[d].config.networkName.c_str());
    return true;
  }
  return false;
}

// --- Path resolution ---

uint16_t PosixDos::parseDosPath(std::string_view path, int& drive, std::vector<std::string>& components) {
  // Gives the drive and the upper-case components counted from its root. With GAMES current on D:,
  // "D:sub\..\x.txt" gives GAMES and X.TXT. Nothing is looked up on the disk, so ".." removes a
  // name whether or not that directory exists.
  components.clear();
  std::string_view rest = path;
  drive = currentDrive_;
  bool fromRoot = false;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // A network path reaches the drive redirected to it.
    drive = -1;
    // Letters are tried in order and the first match is kept.
    for (int d = 0; d < 26 && drive < 0; ++d) {
      const std::string& name = drives_[d].config.networkName;
      if (!drives_[d].config.remote || name.empty() || path.size() < name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) same = upperAscii(path[i]) == upperAscii(name[i]);
      // The match must end at a component border, so a drive for \\SRV\PUB does not take
      // \\SRV\PUBLIC. A network name ending in a backslash already ends at one.
      if (same && (path.size() == name.size() || path[name.size()] == '\\' || name.back() == '\\')) {
        drive = d;
        rest = path.substr(name.size());
      }
    }
    if (drive < 0) return dosPathNotFound;
    fromRoot = true;
  } else if (path.size() >= 2 && path[1] == ':') {
    drive = upperAscii(path[0]) - 'A';
    rest = path.substr(2);
  }
  if (!usable(drive)) return dosPathNotFound;
  // A relative path begins with the current directory of the drive it names, which need not be the
  // current drive: "D:X" starts in D:'s directory.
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
    // Doubled and trailing backslashes give empty parts, which add nothing.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Going above the root is an error; the path does not stay at the root.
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

bool PosixDos::blockedMountPoint(int drive, const std::string& host) const {
  // When the map comes from the mount table, a mount point inside a drive is closed to that drive,
  // while the drive's own root is exempt even if it is a mount point. mountPoints must be sorted,
  // as binary_search needs it.
  if (!map_.fromMountTable || host == drives_[drive].root) return false;
  return std::binary_search(map_.mountPoints.begin(), map_.mountPoints.end(), host);
}

// Returns the listing of a host directory, read at most once while it stays cached; later changes
// on the disk do not show until its slot is forgotten or reused. The pointer, and entries found
// through it, last only until another call overwrites the slot. Null means that the directory
// could not be opened.
const DirectoryListing* PosixDos::listingOf(const std::string& host) {
  for (CachedListing& c : listings_) {
    if (c.host == host) return &c.listing;
  }
  CachedListing* slot;
  if (listings_.size() < listingCacheSize) {
    slot = &listings_.emplace_back();  // reserved: earlier slots stay put
  } else {
    // Slots are replaced in turn and not by last use: after slot 7 comes slot 0 again.
    slot = &listings_[nextListing_];
    nextListing_ = (nextListing_ + 1) % listingCacheSize;
  }
  // The slot has no name until its new listing is complete, so a failed open cannot leave the old
  // path attached to it.
  slot->host.clear();
  int fd = openDirectory(host);
  if (fd < 0) return nullptr;
  slot->listing.read(fd);
  ::close(fd);
  slot->host = host;
  return &slot->listing;
}

// No directory has an empty host path, so each listing is read again at its next use. The open
// search keeps its own listing in scan_ and goes on undisturbed while files are deleted.
void PosixDos::forgetListings() {
  for (CachedListing& c : listings_) c.host.clear();
}

uint16_t PosixDos::resolveComponents(Resolved& r) {
  // Needs the drive and components from parseDosPath, and fills in the host path and the kind. For
  // C:\A\B\F it tries the keys "C:\A\B\F\", "C:\A\B\" and "C:\A\", then falls back to the root,
  // and looks up only what lies below the hit.
  const std::string prefix = std::string(1, char('A' + r.drive)) + ":\\";
  // Start below the deepest directory already known.
  size_t known = r.components.size();
  std::string host;
  std::string key;
  for (; known > 0; --known) {
    key = prefix;
    for (size_t i = 0; i < known; ++i) key += r.components[i] + "\\";
    auto found = directoryCache_.find(std::string_view(key));
    if (found != directoryCache_.end()) {
      host = found->second;
      break;
    }
  }
  if (known == 0) {
    host = drives_[r.drive].root;
    key = prefix;
  }
  // Right for the root and for a complete cache hit, as the cache holds directories alone; the
  // loop sets it anew for each component it looks up.
  r.directory = true;
  for (size_t i = known; i < r.components.size(); ++i) {
    bool last = i + 1 == r.components.size();
    // A missing last component is file not found, a missing one on the way is path not found.
    // Anything below a blocked mount point counts as missing.
    if (blockedMountPoint(r.drive, host)) return last ? dosFileNotFound : dosPathNotFound;
    const DirectoryListing* listing = listingOf(host);
    const HostEntry* e = listing != nullptr ? listing->findShort(r.components[i]) : nullptr;
    if (e == nullptr) return last ? dosFileNotFound : dosPathNotFound;
    if (!last && !e->directory) return dosPathNotFound;
    host = joinHost(host, listing->hostName(*e));
    r.directory = e->directory;
    if (e->directory) {
      // The key grows along with the host path, so each directory passed is cached and not just
      // the last.
      key += r.components[i] + "\\";
      directoryCache_.emplace(key, host);
    }
  }
  r.host = host;
  return dosOk;
}

uint16_t PosixDos::resolveDirectory(std::string_view dosDirectory, Resolved& r) {
  // The text is compared as it stands, final backslash included. findFirst builds its keys from
  // the caller's own spelling, so a subdirectory it found is hit without parsing when it comes
  // back in that spelling.
  auto found = directoryCache_.find(dosDirectory);
  if (found != directoryCache_.end() && dosDirectory.size() >= 2 && dosDirectory[1] == ':') {
    // A queued directory: only its drive is needed besides the host path.
    r.drive = upperAscii(dosDirectory[0]) - 'A';
    r.host = found->second;
    r.directory = true;
    return usable(r.drive) ? dosOk : dosPathNotFound;
  }
  uint16_t error = parseDosPath(dosDirectory, r.drive, r.components);
  if (error != dosOk) return error;
  // A key without a drive letter, such as "SUB\" from a relative search, has been parsed for its
  // drive and components; the host path still comes from the cache.
  if (found != directoryCache_.end()) {
    r.host = found->second;
    r.directory = true;
    return dosOk;
  }
  error = resolveComponents(r);
  // A directory was asked for, so even a missing last component is reported as path not found.
  if (error != dosOk) return dosPathNotFound;
  return r.directory ? dosOk : dosPathNotFound;
}

uint16_t PosixDos::resolveItem(std::string_view dosPath, Resolved& r) {
  // The directory being scanned, with or without its final backslash.
  if (scanFd_ >= 0 && !scanDos_.empty() && scanDos_.back() == '\\' &&
      (dosPath == scanDos_ || (dosPath == std::string_view(scanDos_).substr(0, scanDos_.size() - 1) &&
                               scanDos_.size() >= 2 && scanDos_[scanDos_.size() - 2] != ':' &&
                               scanDos_[scanDos_.size() - 2] != '\\')) &&
      parseDosPath(dosPath, r.drive, r.components) == dosOk) {
    r.host = scanHost_;
    r.directory = true;
    return dosOk;
  }
  // An entry of the directory being scanned: its alias as that scan saw it.
  size_t cut = dosPath.find_last_of("\\:");
  // Compared with the exact directory text that findFirst was given; another spelling of the same
  // directory takes the general way below.
  if (scanFd_ >= 0 && cut != std::string_view::npos && dosPath.substr(0, cut + 1) == scanDos_) {
    std::string_view name = dosPath.substr(cut + 1);
    std::string upper(name);
    for (char& c : upper) c = upperAscii(c);
    const HostEntry* e = scan_.findShort(upper);
    // A name the scan does not hold falls through to the general lookup, which may find an item
    // made since the scan began. The parse is needed here too: callers rely on the drive and
    // components.
    if (e != nullptr && parseDosPath(dosPath, r.drive, r.components) == dosOk) {
      r.host = joinHost(scanHost_, scan_.hostName(*e));
      r.directory = e->directory;
      return dosOk;
    }
  }
  uint16_t error = parseDosPath(dosPath, r.drive, r.components);
  if (error != dosOk) return error;
  return resolveComponents(r);
}

std::string PosixDos::hostPathOf(const char* dosPath) {
  Resolved r;
  return resolveItem(dosPath, r) == dosOk ? r.host : std::string();
}

// --- Find First and Find Next ---

void PosixDos::closeScan() {
  // May be called with no scan open. The -1 set below is what findNext and completeFindEntry take
  // as "no scan".
  if (scanFd_ >= 0) ::close(scanFd_);
  scanFd_ = -1;
  scan_.clear();
  scanNext_ = 0;
  scanDos_.clear();
  scanHost_.clear();
}

uint16_t PosixDos::findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) {
  closeScan();
  std::string_view search(searchSpec);
  // The separator stays with the directory: "C:\A\*.TXT" splits into "C:\A\" and "*.TXT",
  // "C:*.TXT" into "C:" and "*.TXT". The cache keys and scanDos_ depend on that form.
  size_t cut = search.find_last_of("\\:");
  std::string_view directory = cut == std::string_view::npos ? std::string_view() : search.substr(0, cut + 1);
  std::string_view pattern = cut == std::string_view::npos ? search : search.substr(cut + 1);
  toFcb(pattern.empty() ? std::string_view("*.*") : pattern, scanPattern_);
  scanAttributes_ = attributes;
  Resolved r;
  if (resolveDirectory(directory, r) != dosOk) return dosPathNotFound;
  // A queued directory is scanned once: its cache entry has served.
  auto used = directoryCache_.find(directory);
  if (used != directoryCache_.end()) directoryCache_.erase(used);
  // A blocked mount point looks like an empty directory, not like an error.
  if (blockedMountPoint(r.drive, r.host)) return dosNoMoreFiles;
  int fd = openDirectory(r.host);
  if (fd < 0) return dosPathNotFound;
  // Kept open until closeScan, because completeFindEntry and the attribute readers look entries up
  // relative to it.
  scanFd_ = fd;
  scan_.read(fd);
  scanDos_.assign(directory);
  scanHost_ = r.host;
  scanDrive_ = r.drive;
  // Every subdirectory may be queued: remember where it is.
  std::string key;
  for (size_t i = 0; i < scan_.size(); ++i) {
    const HostEntry& e = scan_[i];
    if (!e.directory || e.shortName.text[0] == '\0') continue;
    key = scanDos_;
    key += e.shortName.text;
    key += '\\';
    // Replaces an older path under the same key, so the alias leads to what this scan saw.
    directoryCache_.insert_or_assign(key, joinHost(scanHost_, scan_.hostName(e)));
  }
  return findNext(entry);
}

uint16_t PosixDos::findNext(FindEntry& entry) {
  if (scanFd_ < 0) return dosNoMoreFiles;
  while (scanNext_ < scan_.size()) {
    // Moved on before the filters, so an entry that is passed over is not met again.
    size_t index = scanNext_++;
    const HostEntry& e = scan_[index];
    if (e.shortName.text[0] == '\0') continue;  // no alias left in this directory
    char fcb[11];
    toFcb(e.shortName.text, fcb);
    if (!fcbMatches(scanPattern_, fcb)) continue;
    std::memset(&entry, 0, sizeof(entry));
    // Copies the whole fixed field, so shortName.text must be at least as large as entry.name.
    std::memcpy(entry.name, e.shortName.text, sizeof(entry.name));
    // The listing knows only the directory bit; size, date and the other attributes stay 0 until
    // completeFindEntry fills them in.
    entry.attribute = e.directory ? attrDirectory : 0;
    scanCurrent_ = index;
    // 16h is hidden (02h), system (04h) and directory (10h). With all three asked for, nothing can
    // be left out, so the entry is returned without the cost of reading its status and attributes.
    if ((scanAttributes_ & 0x16) != 0x16) {
      // Hidden, system or directory entries asked to be left out.
      completeFindEntry(entry);
      // Drops an entry that has one of these bits unasked: a hidden file (02h) in a search with
      // 10h leaves 02h & ~10h = 02h, which is not zero.
      if (entry.attribute & (attrHidden | attrSystem | attrDirectory) & ~scanAttributes_) continue;
    }
    return dosOk;
  }
  return dosNoMoreFiles;
}

ssize_t PosixDos::readDosAttrib(const char* name, char* value, size_t capacity) {
#ifdef DELVER_SYS_GETXATTRAT
  if (getxattratWorks_) {
    // One lookup from the directory being scanned, not a walk of the full path.
    XattrArgs args = {reinterpret_cast<uint64_t>(value), uint32_t(capacity), 0};
    long n = ::syscall(DELVER_SYS_GETXATTRAT, scanFd_, name, AT_SYMLINK_NOFOLLOW, dosAttribName, &args,
                       sizeof(args));
    // Any other failure, such as an attribute that does not exist, is the answer itself;
    // completeFindEntry reads errno after it.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return ssize_t(n);
    // An older kernel, or a sandbox that refuses the call: by path from now on
    // (a real EPERM is answered the same way by path).
    bool missing = errno == ENOSYS;
    // `missing` was taken before this call because the call may overwrite errno. EPERM alone is
    // ambiguous: only if the path lookup does not end in EPERM too was the system call itself
    // refused, and it is then given up for good.
    ssize_t byPath = readDosAttribByPath(name, value, capacity);
    if (missing || byPath >= 0 || errno != EPERM) getxattratWorks_ = false;
    return byPath;
  }
#endif
  return readDosAttribByPath(name, value, capacity);
}

ssize_t PosixDos::readDosAttribByPath(const char* name, char* value, size_t capacity) {
  // pathBuffer_ is a member so that its storage serves one entry after another. lgetxattr reads a
  // link itself, matching AT_SYMLINK_NOFOLLOW above.
  pathVia(scanFd_, scanHost_, name, pathBuffer_);
  return ::lgetxattr(pathBuffer_.c_str(), dosAttribName, value, capacity);
}

void PosixDos::completeFindEntry(FindEntry& entry) {
  // Works on the entry that findNext reached last, not on the name in `entry`, so it has to be
  // called before the next findNext.
  if (scanFd_ < 0 || scanCurrent_ >= scan_.size()) return;
  const HostEntry& e = scan_[scanCurrent_];
  const char* name = scan_.hostName(e).data();  // NUL-terminated in the listing
  struct stat st;
  if (::fstatat(scanFd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since the directory was read: what the listing knew.
    entry.attribute = e.directory ? attrDirectory : attrArchive;
    // 1 January 1980, the first DOS date: year 0 from bit 9 up, month 1 in bits 5 to 8 and day 1
    // below, together 0021h.
    entry.date = uint16_t((1 << 5) | 1);
    entry.time = 0;
    entry.size = 0;
    return;
  }
  uint8_t dosAttrib = 0;
  bool hasDosAttrib = false;
  // Only regular files and directories can carry user attributes.
  if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
      std::find(noXattrDevices_.begin(), noXattrDevices_.end(), st.st_dev) == noXattrDevices_.end()) {
    char value[256];
    ssize_t n = readDosAttrib(name, value, sizeof(value));
    if (n > 0) {
      hasDosAttrib = parseDosAttrib(value, size_t(n), dosAttrib);
    } else if (n < 0 && errno == ENOTSUP) {
      // Support is a matter of the file system, so one refusal spares the lookup for later entries
      // on the same device.
      noXattrDevices_.push_back(st.st_dev);
    }
  }
  entry.attribute = hostAttributes(st, name[0] == '.', hasDosAttrib ? &dosAttrib : nullptr);
  // The directory bit stays as the listing gave it.
  entry.attribute = uint8_t((entry.attribute & ~attrDirectory) | (e.directory ? attrDirectory : 0));
  packHostTime(st.st_mtime, entry.date, entry.time);
  entry.size = e.directory ? 0 : clampSize(st.st_size);
}

// --- Directories and files ---

bool PosixDos::getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) {
  // 0 means the current drive and 1 is A:. The text has neither drive letter nor leading
  // backslash, so the root gives an empty string.
  int d = drive1 == 0 ? currentDrive_ : drive1 - 1;
  if (!usable(d)) return false;
  const std::string& current = drives_[d].currentDos;
  // Room for the NUL is counted; if the text does not fit, nothing is written.
  if (current.size() + 1 > capacity) return false;
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return true;
}

uint16_t PosixDos::changeDirectory(const char* path) {
  std::string directory(path);
  if (directory.empty()) return dosPathNotFound;
  Resolved r;
  if (resolveItem(directory, r) != dosOk || !r.directory) return dosPathNotFound;
  // Changes the directory of the drive the path names, without making that drive current. The
  // process directory follows only when it is the current drive.
  Drive& drive = drives_[r.drive];
  drive.currentHost = r.host;
  drive.currentDos.clear();
  // resolveItem fills the components each time it succeeds, its scan shortcuts included, so the
  // DOS text can be rebuilt from them without dots or doubled separators.
  for (const std::string& c : r.components) {
    if (!drive.currentDos.empty()) drive.currentDos += '\\';
    drive.currentDos += c;
  }
  directoryCache_.clear();  // relative paths now mean something else
  if (r.drive == currentDrive_ && ::chdir(r.host.c_str()) != 0) {
    // The child processes start where they can; the DOS state is kept.
  }
  return dosOk;
}

uint16_t PosixDos::deleteFile(const char* path) {
  Resolved r;
  uint16_t error = resolveItem(path, r);
  if (error != dosOk) return error;
  // A path without components is the drive's root.
  if (r.directory || r.components.empty()) return dosAccessDenied;
  std::string leaf;
  int parent = openParent(r.host, leaf);
  if (parent < 0) return dosPathNotFound;
  struct stat st;
  // The listing may be older than the disk, so kind and mode are read afresh. A link is not
  // followed: the link itself is what gets deleted.
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = dosErrorOf(errno, dosFileNotFound);
  } else if (S_ISDIR(st.st_mode)) {
    error = dosAccessDenied;
  } else if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    // unlinkat goes by the permissions of the directory, not of the file, and would remove a
    // read-only file without this test.
    error = dosAccessDenied;  // read-only, as DOS keeps it
  } else if (::unlinkat(parent, leaf.c_str(), 0) != 0) {
    error = dosErrorOf(errno, dosFileNotFound);
  }
  ::close(parent);
  // Done after a failure as well: an item that proved missing shows that the listing is out of
  // date.
  forgetListings();
  return error;
}

uint16_t PosixDos::removeDirectory(const char* path) {
  Resolved r;
  uint16_t error = resolveItem(path, r);
  if (error != dosOk) return dosPathNotFound;
  if (!r.directory || r.components.empty()) return dosAccessDenied;
  for (int d = 0; d < 26; ++d) {
    // Refuses the current directory and the root of each drive, which the host could remove when
    // empty. A parent of one of them is not empty, so unlinkat refuses it.
    if (drives_[d].currentHost == r.host || drives_[d].root == r.host) return dosAccessDenied;
  }
  std::string leaf;
  int parent = openParent(r.host, leaf);
  if (parent < 0) return dosPathNotFound;
  struct stat st;
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = dosErrorOf(errno, dosPathNotFound);
  } else if (!S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    error = dosAccessDenied;
  } else if (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) != 0) {
    // A directory that still has entries fails here, and dosErrorOf turns that into access denied.
    error = dosErrorOf(errno, dosPathNotFound);
  }
  ::close(parent);
  forgetListings();
  return error;
}

uint16_t PosixDos::setFileAttributes(const char* path, uint8_t attributes) {
  Resolved r;
  uint16_t error = resolveItem(path, r);
  if (error != dosOk) return error;
  if (r.components.empty()) return dosAccessDenied;
  std::string leaf;
  int parent = openParent(r.host, leaf);
  if (parent < 0) return dosPathNotFound;
  struct stat st;
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = dosErrorOf(errno, dosFileNotFound);
  } else {
    // A link is left alone and the call still succeeds: fchmodat with flags 0 would change its
    // target.
    if (!S_ISLNK(st.st_mode)) {
      // Read-only is the owner-write bit.
      mode_t mode = st.st_mode & 07777;
      // Mode 0644 with read-only becomes 0444, and 0444 without it becomes 0644. Write bits of
      // group and others are not touched.
      mode_t wanted = (attributes & attrReadOnly) ? mode & ~mode_t(S_IWUSR) : mode | S_IWUSR;
      // An unchanged mode is not set again, since chmod fails for a user who does not own the file
      // even when nothing would change.
      if (wanted != mode && ::fchmodat(parent, leaf.c_str(), wanted, 0) != 0) error = dosAccessDenied;
    }
    if (error == dosOk && !S_ISLNK(st.st_mode)) {
      // Archive, system and hidden go to user.DOSATTRIB where it can be written.
      char value[16];
      uint8_t bits = uint8_t((attributes & (attrArchive | attrSystem | attrHidden | attrReadOnly)) |
                             (S_ISDIR(st.st_mode) ? attrDirectory : 0));
      // One byte more than this length is stored below, so the text's NUL goes into the attribute.
      // The result of that write is not looked at: a file system without user attributes still
      // gives success.
      size_t length = formatDosAttrib(bits, value, sizeof(value));
      size_t slash = r.host.rfind('/');
      std::string via;
      // `parent` is closed only after the attribute is written, because an overlong path reaches
      // the file through that descriptor.
      pathVia(parent, slash == 0 ? std::string("/") : r.host.substr(0, slash), leaf, via);
      ::lsetxattr(via.c_str(), dosAttribName, value, length + 1, 0);
    }
  }
  ::close(parent);
  return error;
}

bool PosixDos::getVolumeInformation(const char* root, uint16_t& flags) {
  // Takes only a path that starts with a drive letter and colon; a network root gives false.
  if (root == nullptr || root[0] == '\0' || root[1] != ':') return false;
  int d = upperAscii(root[0]) - 'A';
  if (d < 0 || d >= 26 || !drives_[d].config.mapped) return false;
  flags = 0x4002;  // long-name functions, case preserved
  return true;
}

bool PosixDos::getLongPathName(const char* shortPath, char* buffer, size_t capacity) {
  // Resolves the path to its host names and puts those back behind the drive. With C: at "/data",
  // a path that resolves to "/data/Long name/a" gives "C:\Long name\a".
  Resolved r;
  if (resolveItem(shortPath, r) != dosOk) return false;
  const Drive& drive = drives_[r.drive];
  const std::string& root = drive.root;
  // A network path keeps its network name; any other path starts at its drive.
  std::string longPath;
  if (shortPath[0] == '\\' && shortPath[1] == '\\') {
    longPath = drive.config.networkName;
    // Not empty here: parseDosPath matches a network path only to a drive that has a network name.
    if (longPath.back() != '\\') longPath += '\\';
  } else {
    longPath.assign(1, char('A' + r.drive));
    longPath += ":\\";
  }
  // Each host path is built by adding names to its root, so equal length means the root itself,
  // and the prefix alone is the answer.
  if (r.host.size() > root.size()) {
    std::string_view rest(r.host);
    // Removes the root and its slash: 6 characters for "/data", but 1 for "/", which is its own
    // slash.
    rest.remove_prefix(root == "/" ? 1 : root.size() + 1);
    bool first = true;
    while (true) {
      size_t slash = rest.find('/');
      std::string_view name = rest.substr(0, slash);
      // One name that cannot be shown fails the whole call; the buffer has not been written yet,
      // so no partly translated path gets out.
      if (!isShowableName(name)) return false;
      if (!first) longPath += '\\';
      longPath += name;
      first = false;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  if (longPath.size() + 1 > capacity) return false;
  std::memcpy(buffer, longPath.c_str(), longPath.size() + 1);
  return true;
}
