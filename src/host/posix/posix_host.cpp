#include "host/posix/posix_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/posix/host_changes.h"
#include "host/posix/host_country.h"
#include "host/posix/host_files.h"
#include "host/posix/shell_file.h"
#include "host/posix/terminal_guard.h"
#include "host/posix/terminal_text.h"
#include "host/posix/write_all.h"
#include "host/shared/name_encodings.h"

extern char** environ;

namespace {

std::string realDirectory(const std::string& host) {
  char* real = ::realpath(host.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  struct stat st;
  if (::stat(result.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return result;
}

}  // namespace

PosixDos::PosixDos(PosixOutput& output, DriveMap map) : output_(output), resolver_(std::move(map)) {
  // PATH in DOS form, so that /T searches the host's command path.
  const char* hostPath = std::getenv("PATH");
  if (hostPath != nullptr) {
    std::string roots[26];
    for (int d = 0; d < 26; ++d) roots[d] = resolver_.drive(d).root;
    HostPathProbes probes{realDirectory, [this](int drive, const std::string& parent, std::string_view name) {
                            return resolver_.directoryAlias(drive, parent, name);
                          }};
    dosPath_ = dosPathVariable(hostPath, roots, probes);
  }
  environment_ = environmentBlock(environ, dosPath_.value);
  for (int d = 0; d < 26; ++d) {
    if (ImageDrive* image = resolver_.image(d)) image->setBatching(true);
  }
  output_.setBeforeWrite([](void* self) { static_cast<PosixDos*>(self)->commitImages(); }, this);
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd != nullptr) startDirectory_ = cwd;
  std::free(cwd);
  const char* shellFile = std::getenv("DELVER_SHELL_FILE");
  size_t capacity = rootStoreCapacity(environment_.size());
  if (shellFile != nullptr && shellFile[0] != '\0') {
    // A relative name is taken where the program started: a go-to moves
    // the program's own directory before the file is written.
    shellFile_ =
        shellFile[0] == '/' || startDirectory_.empty() ? std::string(shellFile) : startDirectory_ + "/" + shellFile;
    // An environment too large for any store leaves SET without a parent
    // environment; a go-to still reaches the shell.
    if (capacity != 0) {
      rootStore_.assign(capacity, 0);
      std::memcpy(rootStore_.data(), environment_.data(), environment_.size());
    }
  }
}

// --- Process ---

uint8_t* PosixDos::allocateMemory(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes)); }

bool PosixDos::resizeMemory(uint8_t*& block, size_t bytes) {
  void* grown = std::realloc(block, bytes);
  if (grown == nullptr) return false;
  block = static_cast<uint8_t*>(grown);
  return true;
}

void PosixDos::freeMemory(uint8_t* block) { std::free(block); }

PosixDos::~PosixDos() {
  commitImages();
  output_.setBeforeWrite(nullptr, nullptr);
}

void PosixDos::commitImages() {
  for (int d = 0; d < 26; ++d) {
    ImageDrive* image = resolver_.image(d);
    if (image == nullptr || !image->pending()) continue;
    WriteFault fault = image->commit();
    if (fault == WriteFault::none) continue;
    std::string line = std::string("Disk image fault in ") + char('A' + d) + ":\\: " + writeFaultText(fault) +
                       "; deletions not finished (run fsck.fat on the image)\r\n";
    writeHandle(2, line.data(), line.size());
  }
}

void PosixDos::terminate(uint8_t) {
  commitImages();
  output_.flush();
  endShellEffects();
}

void PosixDos::endShellEffects() {
  if (!ended_ && !shellFile_.empty()) writeShellEffects();
  ended_ = true;
}

// The segments of the root command interpreter's environment.
namespace {
constexpr uint16_t rootPsp = 1;
constexpr uint16_t rootEnvironmentSegment = 0x10;
}  // namespace

uint16_t PosixDos::readPspWord(uint16_t psp, uint16_t offset) {
  if (offset == 0x16) return rootPsp;  // the root is its own parent
  if (offset == 0x2C && psp == rootPsp) return rootStore_.empty() ? 0 : rootEnvironmentSegment;
  return 0;
}

bool PosixDos::readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) {
  if (segment != rootEnvironmentSegment || rootStore_.empty()) return false;
  mcb = {'Z', rootPsp, uint16_t(rootStore_.size() / 16)};
  return true;
}

uint8_t* PosixDos::segmentBytes(uint16_t segment) {
  return segment == rootEnvironmentSegment && !rootStore_.empty() ? rootStore_.data() : nullptr;
}

uint16_t PosixDos::loadAndExecute(const char* program, const ExecParameterBlock& block) {
  commitImages();  // a child may read the image
  const uint8_t* tail = block.commandTail;
  size_t end = 3;
  while (tail[end] != 0x0D) ++end;
  std::string text(reinterpret_cast<const char*>(tail + 3), end - 3);
  std::string itemHost = block.itemPath != nullptr ? hostPathOf(block.itemPath) : std::string();
  ChildRequest request;
  request.arguments = interpreterArguments(program, text);
  request.environment = childEnvironment(environ, itemHost);
  // An image drive has no host directory to start in (its root is the image
  // file): the child starts where the program started.
  request.directory = currentHostDirectory(resolver_.currentDrive());
  if (request.directory.empty()) request.directory = startDirectory_;
  output_.flush();
  ChildOutcome outcome = spawner_->run(request);
  endOnPendingTermination();
  childReturnCode_ = 0;
  if (outcome.startError != 0) return dosErrorOfSpawn(outcome.startError);
  childReturnCode_ =
      uint16_t(((outcome.interrupted ? childEndedByCtrlC : childEndedNormally) << 8) | (outcome.exitCode & 0xFF));
  return dosOk;
}

std::string PosixDos::hostDirectoryOf(const std::string& dosDirectory) {
  std::string path = dosDirectory;
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  ResolvedPath r;
  if (resolveItem(path, r) != dosOk || !r.directory) return "";
  return r.host;
}

void PosixDos::writeShellEffects() {
  std::string cdTo;
  std::vector<std::string> warnings;
  if (wentTo_) {
    uint8_t drive = resolver_.currentDrive();
    cdTo = currentHostDirectory(drive);
    if (resolver_.image(drive) != nullptr) {
      // The shell cannot enter a disk image: only the program went there.
      warnings.push_back(std::string(1, char('A' + drive)) + ":\\" + resolver_.drive(drive).currentDos +
                         " lies inside a disk image: the shell stays where it is");
    }
  }
  std::vector<VariableChange> changes;
  if (!rootStore_.empty()) {
    changes = changedVariables(environment_.data(), reinterpret_cast<const char*>(rootStore_.data()));
  }
  if (cdTo.empty() && changes.empty()) {
    writeWarnings(warnings);
    return;
  }
  auto pathValue = [&](const std::string& dosValue) {
    return hostPathValue(
        dosValue, dosPath_, [&](const std::string& entry) { return hostDirectoryOf(entry); }, warnings);
  };
  std::string text = shellFileText(cdTo, changes, pathValue, warnings);
  std::string error;
  if (!writeShellFile(shellFile_, text, error)) {
    warnings.push_back("Cannot write DELVER_SHELL_FILE " + shellFile_ + ": " + error);
  }
  writeWarnings(warnings);
}

void PosixDos::writeWarnings(std::vector<std::string>& warnings) {
  for (std::string& warning : warnings) {
    warning += '\n';
    writeHandle(2, warning.data(), warning.size());
  }
}

const char* PosixDos::environment() { return environment_.data(); }

// --- Handles and console ---

void PosixDos::displayOutput(uint8_t c) { output_.put(char(c)); }

void PosixDos::displayString(const char* text) {
  const char* end = std::strchr(text, '$');
  output_.put(text, end != nullptr ? size_t(end - text) : std::strlen(text));
}

void PosixDos::writeHandle(int handle, const char* data, size_t length) {
  if (handle == 1) {
    output_.put(data, length);
    return;
  }
  output_.flush();
  // A message to a terminal (a fault line naming an image's entry) gets its
  // bytes 80h-FFh rewritten as standard output does.
  std::string converted;
  TerminalCharset charset = terminalCharset(handle);
  if (charset != TerminalCharset::Raw && needsTerminalText(data, length)) {
    appendTerminalText(converted, data, length, charset);
    data = converted.data();
    length = converted.size();
  }
  writeAll(handle, data, length);
}

uint16_t PosixDos::getDeviceInformation(int handle) {
  if (handle == 1) output_.flush();
  struct stat st;
  if (::fstat(handle, &st) != 0) return 0;
  if (::isatty(handle) && !(handle == 1 && outputReadByProgram_)) return 0x80D3;  // the console
  if (S_ISCHR(st.st_mode)) return 0x8084;                                         // NUL and other character devices
  return 0x0002;                                                                  // a file or pipe on drive C:
}

int PosixDos::openFile(const char* name, uint8_t mode) {
  int flags = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
  if (std::strcmp(name, "CON") == 0) return ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (std::strcmp(name, "NUL") == 0) return ::open("/dev/null", flags);
  ResolvedPath r;
  if (resolveItem(name, r) != dosOk || r.directory || r.inImage) return -1;
  return openRegularFileBeneath(r.rootFd, r.relative(), flags);
}

bool PosixDos::forceDuplicateHandle(int handle, int target) {
  if (handle == 2 && target == 1) {
    output_.redirected();
  } else {
    output_.flush();
  }
  bool done = ::dup2(handle, target) >= 0;
  if (done && target == 1) output_.retargeted();
  return done;
}

void PosixDos::closeFile(int handle) {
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
  if (!resolver_.usable(drive0)) return;
  resolver_.selectDrive(drive0);
  wentTo_ = true;
}

uint16_t PosixDos::getFreeDiskSpace(uint8_t drive1) {
  int d = drive1 - 1;
  if (!resolver_.usable(d)) return 0xFFFF;
  if (resolver_.image(d) != nullptr) return 8;
  struct stat st;
  if (::stat(resolver_.drive(d).root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0xFFFF;
  return 8;  // sectors per cluster: any value but FFFFh
}

bool PosixDos::ioctlIsRemovable(uint8_t drive1, uint16_t& result) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !resolver_.drive(d).config.mapped || resolver_.drive(d).config.remote) return false;
  result = resolver_.drive(d).config.removable ? 0 : 1;
  return true;
}

bool PosixDos::ioctlIsRemote(uint8_t drive1, uint16_t& attributes) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !resolver_.drive(d).config.mapped) return false;
  attributes =
      uint16_t((resolver_.drive(d).config.remote ? 0x1000 : 0) | (resolver_.drive(d).config.substituted ? 0x8000 : 0));
  return true;
}

bool PosixDos::getLogicalDriveMap(uint8_t drive1, uint8_t& result) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !resolver_.drive(d).config.mapped) return false;
  result = 0;  // every letter is its own drive
  return true;
}

bool PosixDos::getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) {
  uint16_t n = 0;
  for (int d = 0; d < 26; ++d) {
    if (!resolver_.drive(d).config.mapped || !resolver_.drive(d).config.remote) continue;
    if (n++ != index) continue;
    localName[0] = char('A' + d);
    localName[1] = ':';
    localName[2] = '\0';
    std::snprintf(networkName, 128, "%s", resolver_.drive(d).config.networkName.c_str());
    return true;
  }
  return false;
}

// --- Find First and Find Next ---

uint16_t PosixDos::resolveItem(std::string_view dosPath, ResolvedPath& r) {
  if (scan_.resolveWithin(dosPath, resolver_, r)) return dosOk;
  return resolver_.resolveItem(dosPath, r);
}

std::string PosixDos::hostPathOf(const char* dosPath) {
  ResolvedPath r;
  return resolveItem(dosPath, r) == dosOk ? r.host : std::string();
}

uint16_t PosixDos::findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) {
  endOnPendingTermination();
  scan_.close();
  imageScan_.close();
  std::string_view search(searchSpec);
  size_t cut = search.find_last_of("\\:");
  std::string_view directory = cut == std::string_view::npos ? std::string_view() : search.substr(0, cut + 1);
  std::string_view pattern = cut == std::string_view::npos ? search : search.substr(cut + 1);
  char fcb[11];
  toFcb(pattern.empty() ? std::string_view("*.*") : pattern, fcb);
  // The read-ahead follows every Find First of the walk, also of the
  // directories it leaves alone (images, mount points).
  ReadAhead::Slot* ahead = readAhead_.active() ? readAhead_.take(directory) : nullptr;
  ResolvedPath r;
  if (ahead != nullptr) {
    // Read ahead: where it lies was resolved when it was queued.
    r.drive = ahead->request.drive;
    r.directory = true;
    r.host = std::move(ahead->request.host);
    if (!resolver_.placeOnDrive(r)) {
      readAhead_.release(ahead);
      return dosPathNotFound;
    }
  } else if (resolver_.resolveDirectory(directory, r) != dosOk) {
    return dosPathNotFound;
  }
  resolver_.forgetDirectory(directory);
  if (r.inImage) {
    imageScan_.open(*resolver_.image(r.drive), directory, r.cluster, fcb, attributes);
    return findNext(entry);
  }
  if (resolver_.blockedMountPoint(r.drive, r.host)) return dosNoMoreFiles;
  // Beneath the drive's root, through no link: a directory swapped for a
  // link since it was queued, or below one, is not there.
  bool subdirectory = r.host != resolver_.drive(r.drive).root;
  if (ahead != nullptr) {
    // Read by a worker when the walk queued it, the same way.
    bool opened = ahead->opened;
    int openError = ahead->openError;
    if (opened) {
      scan_.adopt(directory, r.rootFd, r.relative(), r.host, subdirectory, fcb, attributes, ahead->listing,
                  ahead->prepared, plannedDetails_);
    }
    readAhead_.release(ahead);
    if (!opened) return unreadableDirectory(directory, openError);
  } else {
    UniqueFd fd = openDirectoryBeneath(r.rootFd, r.relative());
    if (!fd.valid()) return unreadableDirectory(directory, errno);
    scan_.open(directory, std::move(fd), r.host, subdirectory, fcb, attributes);
    readAhead_.prepareDetails(scan_);
  }
  // Every subdirectory may be queued: remember where it is.
  resolver_.rememberSubdirectories(directory, r.host, scan_.listing());
  return findNext(entry);
}

uint16_t PosixDos::unreadableDirectory(std::string_view directory, int error) {
  // One that vanished or became a link is skipped without a word, as DOS
  // would not have seen it; one that is there but cannot be read is named.
  const char* why = error == EACCES || error == EPERM ? "access denied" : error == EIO ? "I/O error" : nullptr;
  if (why != nullptr) {
    std::string line = "Cannot read " + std::string(directory) + " (" + why + ")\r\n";
    writeHandle(2, line.data(), line.size());
  }
  return dosPathNotFound;
}

uint16_t PosixDos::findNext(FindEntry& entry) {
  endOnPendingTermination();
  if (!imageScan_.active()) return scan_.next(entry);
  uint16_t error = imageScan_.next(entry);
  if (error != dosOk) {
    // What the image got wrong in this directory, once, where its entries end.
    std::string report = imageScan_.takeReport();
    if (!report.empty()) writeHandle(2, report.data(), report.size());
  }
  return error;
}

void PosixDos::completeFindEntry(FindEntry& entry) {
  if (!imageScan_.active()) scan_.complete(entry);  // an image's entries come complete
}

void PosixDos::planWalk(const WalkPlan& plan) {
  scan_.setDetails(plan.details);
  plannedDetails_ = plan.details;
  readAhead_.plan(plan);
}

void PosixDos::endWalk() {
  commitImages();
  readAhead_.end();
}

void PosixDos::directoryQueued(const char* path, size_t length) {
  if (!readAhead_.active()) return;
  // Only a directory a scan listed (its host path known without reading
  // anything) that the walk may enter is read ahead.
  ReadAheadRequest request;
  request.dos.assign(path, length);
  ResolvedPath r;
  if (resolver_.remembers(request.dos) && resolver_.resolveDirectory(request.dos, r) == dosOk && !r.inImage &&
      !resolver_.blockedMountPoint(r.drive, r.host)) {
    request.read = true;
    request.drive = r.drive;
    request.rootFd = r.rootFd;
    request.root = &resolver_.drive(r.drive).root;
    request.relative.assign(r.relative());
  }
  readAhead_.queued(std::move(request));
}

// --- Directories and files ---

bool PosixDos::getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) {
  int d = drive1 == 0 ? resolver_.currentDrive() : drive1 - 1;
  if (!resolver_.usable(d)) return false;
  const std::string& current = resolver_.drive(d).currentDos;
  if (current.size() + 1 > capacity) return false;
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return true;
}

uint16_t PosixDos::changeDirectory(const char* path) {
  std::string directory(path);
  if (directory.empty()) return dosPathNotFound;
  ResolvedPath r;
  if (resolveItem(directory, r) != dosOk || !r.directory) return dosPathNotFound;
  resolver_.setCurrentDirectory(r);
  wentTo_ = true;
  return dosOk;
}

int PosixDos::itemParent(const ResolvedPath& r, UniqueFd& owned, std::string& leaf) {
  size_t slash = r.host.rfind('/');
  if (slash == std::string::npos || r.drive < 0) return -1;
  leaf = r.host.substr(slash + 1);
  std::string_view directory(r.host.data(), slash == 0 ? 1 : slash);
  if (scan_.descriptor() >= 0 && directory == scan_.hostDirectory()) return scan_.descriptor();
  owned = openParentBeneath(r.rootFd, r.relative(), leaf);
  return owned.get();
}

uint16_t PosixDos::deleteFile(const char* path) {
  ResolvedPath r;
  uint16_t error = resolveItem(path, r);
  if (error != dosOk) return error;
  if (r.inImage) return deleteInImage(path, r, false);
  if (r.directory || r.components.empty()) return dosAccessDenied;
  UniqueFd owned;
  std::string leaf;
  int parent = itemParent(r, owned, leaf);
  if (parent < 0) return dosPathNotFound;
  error = deleteHostFile(parent, leaf.c_str());
  resolver_.forgetListings();
  return error;
}

uint16_t PosixDos::removeDirectory(const char* path) {
  ResolvedPath r;
  uint16_t error = resolveItem(path, r);
  if (error != dosOk) return dosPathNotFound;
  if (!r.directory || r.components.empty()) return dosAccessDenied;
  if (r.inImage) return deleteInImage(path, r, true);
  // Never the root or a current directory of any drive.
  for (int d = 0; d < 26; ++d) {
    if (resolver_.drive(d).currentHost == r.host || resolver_.drive(d).root == r.host) return dosAccessDenied;
  }
  UniqueFd owned;
  std::string leaf;
  int parent = itemParent(r, owned, leaf);
  if (parent < 0) return dosPathNotFound;
  error = removeHostDirectory(parent, leaf.c_str());
  resolver_.forgetListings();
  return error;
}

uint16_t PosixDos::deleteInImage(const char* path, const ResolvedPath& r, bool directory) {
  ImageDrive* image = resolver_.image(r.drive);
  if (image == nullptr) return dosPathNotFound;
  if (directory) {
    // Never the drive's current directory.
    std::string joined;
    for (const std::string& c : r.components) joined += (joined.empty() ? "" : "\\") + c;
    const std::string& current = resolver_.drive(r.drive).currentDos;
    if (joined.size() == current.size() && std::equal(joined.begin(), joined.end(), current.begin(),
                                                      [](char a, char b) { return upperAscii(a) == upperAscii(b); })) {
      return dosAccessDenied;
    }
  }
  WriteFault fault = WriteFault::none;
  uint16_t error = image->deleteItem(r.components, directory, fault);
  if (fault != WriteFault::none) {
    std::string line;
    if (fault == WriteFault::copiesDiffer) {
      // About the whole image: said once.
      uint32_t bit = uint32_t(1) << r.drive;
      if ((volumeFaultsShown_ & bit) == 0) {
        line = std::string("Disk image fault in ") + char('A' + r.drive) + ":\\: " + writeFaultText(fault) + "\r\n";
      }
      volumeFaultsShown_ |= bit;
    } else {
      line = "Disk image fault in " + std::string(path) + ": " + writeFaultText(fault) + "; not deleted\r\n";
    }
    if (!line.empty()) writeHandle(2, line.data(), line.size());
  }
  // A removed directory is no longer there to be searched.
  if (error == dosOk && directory) resolver_.forgetDirectory(std::string(path) + "\\");
  return error;
}

uint16_t PosixDos::setFileAttributes(const char* path, uint8_t attributes) {
  ResolvedPath r;
  uint16_t error = resolveItem(path, r);
  if (error != dosOk) return error;
  if (r.components.empty() || r.inImage) return dosAccessDenied;
  UniqueFd owned;
  std::string leaf;
  int parent = itemParent(r, owned, leaf);
  if (parent < 0) return dosPathNotFound;
  return setHostAttributes(parent, leaf.c_str(), attributes);
}

bool PosixDos::getVolumeInformation(const char* root, uint16_t& flags) {
  if (root == nullptr || root[0] == '\0' || root[1] != ':') return false;
  // Long names do not depend on a drive here: every letter answers, mapped
  // or not, so that the start-up probe of C: finds them also where only an
  // image drive (A:) is mapped.
  int d = upperAscii(root[0]) - 'A';
  if (d < 0 || d >= 26) return false;
  flags = 0x4002;  // long-name functions, case preserved
  return true;
}

namespace {

// A name that can stand in a long path: the host's rule, and no '/' (an
// image's long name may hold one, a host name cannot).
bool isLongPathComponent(std::string_view name) {
  return isShowableName(name) && name.find('/') == std::string_view::npos;
}

}  // namespace

bool PosixDos::getLongPathName(const char* shortPath, char* buffer, size_t capacity) {
  std::string longPath;
  std::string leaf;
  if (imageScan_.longNameOf(shortPath, leaf)) {
    // An entry of the image directory being scanned, as /L asks for each:
    // the directory's own long path is worked out once a scan.
    if (!imageScan_.longDirectoryKnown()) {
      std::string directory(imageScan_.dosDirectory());
      if (directory.size() > 1 && directory.back() == '\\' && directory[directory.size() - 2] != ':' &&
          directory[directory.size() - 2] != '\\') {
        directory.pop_back();
      }
      std::string text;
      bool found = longPathOf(directory.c_str(), text);
      imageScan_.setLongDirectory(found, std::move(text));
    }
    const std::string* directory = imageScan_.longDirectory();
    if (directory == nullptr) return false;
    longPath = *directory;
    if (longPath.back() != '\\') longPath += '\\';
    if (isLongPathComponent(leaf)) {
      longPath += leaf;
    } else {
      // Only this component takes its 8.3 name.
      std::string_view shortName(shortPath);
      longPath += shortName.substr(shortName.find_last_of("\\:") + 1);
    }
  } else if (!longPathOf(shortPath, longPath)) {
    return false;
  }
  if (longPath.size() + 1 > capacity) return false;
  std::memcpy(buffer, longPath.c_str(), longPath.size() + 1);
  return true;
}

bool PosixDos::longPathOf(const char* shortPath, std::string& longPath) {
  ResolvedPath r;
  if (resolveItem(shortPath, r) != dosOk) return false;
  const HostDriveState& drive = resolver_.drive(r.drive);
  // A network path keeps its network name; any other path starts at its drive.
  if (shortPath[0] == '\\' && shortPath[1] == '\\') {
    longPath = drive.config.networkName;
    if (longPath.back() != '\\') longPath += '\\';
  } else {
    longPath.assign(1, char('A' + r.drive));
    longPath += ":\\";
  }
  // The names below the root: the host's own, or on an image each entry's
  // long name (its 8.3 name where it has none).
  std::vector<std::string> names;
  if (r.inImage) {
    uint32_t cluster;
    bool directory;
    if (resolver_.image(r.drive)->resolve(r.components, cluster, directory, &names) != dosOk) return false;
  } else if (r.host.size() > drive.root.size()) {
    std::string_view rest(r.host);
    rest.remove_prefix(drive.root == "/" ? 1 : drive.root.size() + 1);
    while (true) {
      size_t slash = rest.find('/');
      names.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  // Component by component: a name that cannot be shown gives its place to
  // its 8.3 name, and only that component does.
  for (size_t i = 0; i < names.size(); ++i) {
    bool shown = isLongPathComponent(names[i]);
    if (!shown && i >= r.components.size()) return false;
    if (i > 0) longPath += '\\';
    longPath += shown ? names[i] : r.components[i];
  }
  return true;
}

std::string PosixDos::currentHostDirectory(uint8_t drive0) const {
  if (!resolver_.usable(drive0) || resolver_.image(drive0) != nullptr) return "";
  return resolver_.drive(drive0).currentHost;
}
