/*
 * Answers DOS calls for files, drives, searches, memory and child processes by translating them to
 * Win32. A DOS path is made absolute against its drive's current directory, mapped component by
 * component through the alias tables, and probed; if it is not found, the directories on the way
 * are read to fill those tables and the mapping is repeated. The current drive and directories are
 * kept in the object, not set in the Windows process, so each child is given its directory
 * explicitly. When the program ends, the directory and changed variables go to cmd.exe through the
 * shell file, if one was named.
 */
#include "host/windows/win_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/dos_date.h"
#include "host/shared/drive_spec.h"
#include "host/shared/name_encodings.h"
#include "host/windows/cmd_shell_file.h"
#include "host/windows/win_mapping.h"
#include "platform/command_interpreter.h"

namespace {

constexpr size_t longestPlainPath = 259;  // MAX_PATH without its NUL

// The segments of the root command interpreter's environment.
constexpr uint16_t rootPsp = 1;
constexpr uint16_t rootEnvironmentSegment = 0x10;

// The handle the console's output has besides the standard ones.
constexpr int consoleHandle = 3;

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  return upperAsciiWide(text.substr(0, prefix.size())) == upperAsciiWide(prefix);
}

// "NAME=value" entries of a wide block, each with its NUL.
std::vector<std::wstring_view> entriesOf(std::wstring_view block) {
  // The views point into the caller's block, so the string behind it has to outlive them.
  std::vector<std::wstring_view> out;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find(L'\0', start);
    if (end == std::wstring_view::npos) end = block.size();
    // An empty entry is the second of two NULs in a row, which ends the block.
    if (end == start) break;
    out.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The store's capacity for an environment of `size` bytes: the larger of
// 32,768 and size + 4,096, in whole paragraphs, at most 65,520.
size_t storeCapacity(size_t size) {
  size_t capacity = std::max<size_t>(32768, size + 4096);
  // For example, 30,001 bytes ask for 34,097, which rounds up to 34,112. Whole paragraphs matter
  // because readMemoryControlBlock reports the size divided by 16.
  capacity = (capacity + 15) / 16 * 16;
  if (capacity > 65520) capacity = 65520;
  // 0 says that the environment does not fit; the constructor then keeps no root store.
  return size <= capacity ? capacity : 0;
}

}  // namespace

// --- Drive maps ---

WinDriveMap windowsDriveMap(Win32Api& api) {
  WinDriveMap map;
  uint32_t present = api.logicalDrives();
  for (int d = 0; d < 26; ++d) {
    if ((present & (1u << d)) == 0) continue;
    wchar_t letter = wchar_t(L'A' + d);
    std::wstring root = std::wstring(1, letter) + L":\\";
    uint32_t type = api.driveType(root);
    if (type == win::driveNoRootDir || type == win::driveUnknown) continue;
    WinDrive& drive = map.drives[d];
    drive.present = true;
    // Roots are stored without the trailing backslash, because paths are built by appending a
    // backslash and a component. Calls that need the root directory itself add it back.
    drive.root = std::wstring(1, letter) + L":";
    drive.removable = type == win::driveRemovable || type == win::driveCdRom;
    if (type == win::driveRemote) {
      drive.remote = true;
      drive.networkName = utf8Of(api.networkConnection(letter));
    }
    // A SUBST drive's device is a path in the object namespace: "\??\C:\dir".
    drive.substituted = api.queryDosDevice(letter).rfind(L"\\??\\", 0) == 0;
  }
  return map;
}

// False leaves the reason in `badEntry`. If the failure is a root that is no directory, `map`
// already holds the drives before it, so the caller must not use it.
bool driveMapFromVariable(Win32Api& api, const std::wstring& value, const std::wstring& workingDirectory,
                          WinDriveMap& map, std::string& badEntry) {
  DriveMap parsed;
  if (!parseDriveSpec(utf8Of(value), utf8Of(workingDirectory), parsed, badEntry)) return false;
  map = WinDriveMap();
  map.fromVariable = true;
  for (int d = 0; d < 26; ++d) {
    const HostDrive& entry = parsed.drives[d];
    if (!entry.mapped) continue;
    std::wstring root = wideOfUtf8(entry.hostDir);
    std::replace(root.begin(), root.end(), L'/', L'\\');
    while (root.size() > 3 && root.back() == L'\\') root.pop_back();
    uint32_t error = 0;
    uint32_t attributes = api.fileAttributes(root, error);
    // A root that cannot be probed is accepted here, for it may appear later; only something that
    // exists and is not a directory is refused.
    if (attributes != win::invalidFileAttributes && (attributes & win::fileAttributeDirectory) == 0) {
      badEntry = std::string(1, char('A' + d)) + "=" + entry.hostDir + " (disk images need the POSIX host)";
      return false;
    }
    if (root.size() == 3 && root[1] == L':') root.pop_back();  // "C:\" is the drive "C:"
    WinDrive& drive = map.drives[d];
    drive.present = true;
    drive.root = root;
    drive.removable = entry.removable;
    drive.substituted = entry.substituted;
    drive.remote = entry.remote;
    drive.networkName = entry.networkName;
  }
  return true;
}

// --- Construction ---

WinDos::WinDos(Win32Api& api, WinOutput& output, WinDriveMap map) : api_(api), output_(output) {
  fromVariable_ = map.fromVariable;
  for (int d = 0; d < 26; ++d) {
    drives_[d] = std::move(map.drives[d]);
    WinDrive& drive = drives_[d];
    if (!drive.present) continue;
    std::wstring system = api_.fileSystemOf(drive.root + L"\\");
    // The prefix covers FAT and FAT32. packTimes uses the flag to choose how a file time becomes
    // local time.
    drive.localTimes = startsWithIgnoringCase(system, L"FAT");
  }
  // The current drive: the one holding the working directory (the deepest
  // root), else the first.
  std::wstring cwd = api_.currentDirectory();
  while (cwd.size() > 3 && cwd.back() == L'\\') cwd.pop_back();
  size_t best = 0;
  currentDrive_ = -1;
  for (int d = 0; d < 26; ++d) {
    const std::wstring& root = drives_[d].root;
    if (!drives_[d].present || !startsWithIgnoringCase(cwd, root)) continue;
    // The match must end at a separator: with a drive rooted at C:\work, the directory C:\workshop
    // is not on it.
    if (cwd.size() > root.size() && cwd[root.size()] != L'\\') continue;
    if (root.size() > best) best = root.size(), currentDrive_ = d;
  }
  std::wstring perDrive[26];
  std::wstring strings = api_.environmentStrings();
  // Windows keeps each drive's directory under its own letters. Letters defined by the variable
  // can mean other places, so those entries are then not read.
  if (!fromVariable_) perDriveDirectories(strings, perDrive);
  if (currentDrive_ >= 0) perDrive[currentDrive_] = cwd;
  for (int d = 0; d < 26; ++d) {
    if (!drives_[d].present || perDrive[d].empty()) continue;
    std::string dos = dosPathOfDirectory(perDrive[d]);
    // currentDos has neither the drive nor the leading backslash: "C:\A\B" is kept as "A\B", and
    // the root as an empty string.
    if (dos.size() > 3) drives_[d].currentDos = dos.substr(3);
  }
  if (currentDrive_ < 0) {
    // The working directory is on no mapped drive. The first present drive is taken, and C stays
    // as the value if there is none.
    currentDrive_ = 2;
    for (int d = 0; d < 26; ++d) {
      if (drives_[d].present) {
        currentDrive_ = d;
        break;
      }
    }
  }

  // PATH in 8.3 form, so that /T searches the command path; entries not on
  // a drive or missing are left out, and so is a repeat.
  std::string oemStrings = oem(strings);
  for (std::wstring_view entry : entriesOf(strings)) {
    if (!startsWithIgnoringCase(entry, L"PATH=")) continue;
    std::wstring_view value = entry.substr(5);
    std::vector<std::string> seen;
    size_t start = 0;
    while (start <= value.size()) {
      size_t end = value.find(L';', start);
      if (end == std::wstring_view::npos) end = value.size();
      std::wstring item(value.substr(start, end - start));
      start = end + 1;
      // Quotes around a PATH item protect a semicolon or spaces for the shell and are no part of
      // the directory name.
      if (item.size() >= 2 && item.front() == L'"' && item.back() == L'"') item = item.substr(1, item.size() - 2);
      std::string dos = item.empty() ? std::string() : dosPathOfDirectory(item);
      if (dos.empty() || std::find(seen.begin(), seen.end(), dos) != seen.end()) continue;
      seen.push_back(dos);
      if (!dosPathValue_.empty()) dosPathValue_ += ';';
      dosPathValue_ += dos;
    }
    break;
  }
  environment_ = dosEnvironmentBlock(oemStrings, true, dosPathValue_);

  for (std::wstring_view entry : entriesOf(strings)) {
    // 18 is the length of the prefix, so a variable without a value counts as not set.
    if (startsWithIgnoringCase(entry, L"DELVER_SHELL_FILE=") && entry.size() > 18) {
      shellFile_ = std::wstring(entry.substr(18));
      size_t capacity = storeCapacity(environment_.size());
      if (capacity != 0) {
        // The program may edit this copy, and the zeroed rest is its room to grow. environment_
        // stays unchanged, so that writeShellEffects can find the differences by comparing the
        // two.
        rootStore_.assign(capacity, 0);
        std::memcpy(rootStore_.data(), environment_.data(), environment_.size());
      }
    }
  }
}

std::string WinDos::oem(std::wstring_view text) {
  std::string bytes;
  // Callers read an empty result as a text that the code page cannot hold.
  if (!api_.wideToOem(text, bytes)) return "";
  return bytes;
}

// --- Process ---

uint8_t* WinDos::allocateMemory(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes)); }

bool WinDos::resizeMemory(uint8_t*& block, size_t bytes) {
  // The result goes into a separate variable because a failed realloc leaves the old block
  // allocated; `block` then still points to it and the caller still owns it.
  void* grown = std::realloc(block, bytes);
  if (grown == nullptr) return false;
  block = static_cast<uint8_t*>(grown);
  return true;
}

void WinDos::freeMemory(uint8_t* block) { std::free(block); }

// Returns to its caller instead of ending the process. The shell file is written on the first
// call; later calls just flush.
void WinDos::terminate(uint8_t) {
  output_.flush();
  if (!ended_ && !shellFile_.empty()) writeShellEffects();
  ended_ = true;
}

uint16_t WinDos::readPspWord(uint16_t psp, uint16_t offset) {
  // Every PSP names the root as its parent, the root included, so a walk up the chain ends there.
  if (offset == 0x16) return rootPsp;
  if (offset == 0x2C && psp == rootPsp) return rootStore_.empty() ? 0 : rootEnvironmentSegment;
  return 0;
}

bool WinDos::readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) {
  if (segment != rootEnvironmentSegment || rootStore_.empty()) return false;
  // 'Z' marks the last block of a chain, and the size is in paragraphs: a store of 32,768 bytes
  // gives 2,048.
  mcb = {'Z', rootPsp, uint16_t(rootStore_.size() / 16)};
  return true;
}

uint8_t* WinDos::segmentBytes(uint16_t segment) {
  return segment == rootEnvironmentSegment && !rootStore_.empty() ? rootStore_.data() : nullptr;
}

namespace {

// One argument of a command line as the C runtime splits it.
std::wstring quotedArgument(std::wstring_view text) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote. One backslash and a quote become three
    // backslashes and the quote, which the C runtime reads back as the original pair; elsewhere
    // backslashes are copied as they are.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

std::wstring WinDos::childEnvironment(const std::wstring& itemPath) {
  std::wstring block;
  std::wstring strings = api_.environmentStrings();
  for (std::wstring_view entry : entriesOf(strings)) {
    // These belong to this run. Inherited, the shell file would be shared by a nested run, and the
    // item variables would describe an item that the command was not started on.
    if (startsWithIgnoringCase(entry, L"DELVER_SHELL_FILE=") || startsWithIgnoringCase(entry, L"DELVER_HOST_PATH=") ||
        startsWithIgnoringCase(entry, L"DELVER_HOST_DIR=")) {
      continue;
    }
    block.append(entry);
    block += L'\0';
  }
  if (!itemPath.empty()) {
    std::wstring plain = itemPath.rfind(L"\\\\?\\", 0) == 0 ? itemPath.substr(4) : itemPath;
    size_t slash = plain.find_last_of(L'\\');
    std::wstring directory = slash == std::wstring::npos ? plain : plain.substr(0, slash);
    // "C:" alone would mean the current directory of drive C, so for C:\FILE.TXT the directory
    // becomes "C:\".
    if (directory.size() == 2 && directory[1] == L':') directory += L'\\';
    block += L"DELVER_HOST_PATH=" + plain;
    block += L'\0';
    block += L"DELVER_HOST_DIR=" + directory;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

uint16_t WinDos::loadAndExecute(const char* program, const ExecParameterBlock& block) {
  const uint8_t* tail = block.commandTail;
  // The command text starts at index 3. The switch before it is not copied, because the one suited
  // to the interpreter is added below. Only a carriage return ends the scan, so the tail must
  // contain one.
  size_t end = 3;
  while (tail[end] != 0x0D) ++end;
  std::string text(reinterpret_cast<const char*>(tail + 3), end - 3);
  std::wstring application = wide(program);
  std::wstring commandLine = quotedArgument(application);
  InterpreterKind kind = interpreterKind(program);
  if (kind == InterpreterKind::PosixShell || kind == InterpreterKind::Busybox) {
    // A POSIX shell takes the whole command as one argument after -c, so it is quoted. cmd.exe
    // reads the rest of its line as it stands, and quoting by C runtime rules would change the
    // command.
    commandLine += L" -c " + quotedArgument(wide(text));
  } else {
    commandLine += L" /C " + wide(text);
  }
  std::wstring itemPath = block.itemPath != nullptr ? hostPathOf(block.itemPath) : std::wstring();
  // The process's own directory does not follow changeDirectory, so the child is told where the
  // program currently is.
  std::wstring directory =
      hostPathOf((std::string(1, char('A' + currentDrive_)) + ":\\" + drives_[currentDrive_].currentDos).c_str());
  // Text still in the buffer must appear before the child's output.
  output_.flush();
  uint32_t exitCode = 0;
  childReturnCode_ = 0;
  uint32_t error = api_.runChild(application, commandLine, childEnvironment(itemPath), directory, exitCode);
  // The child did not start. childReturnCode_ is already 0, so no result of an earlier child
  // remains.
  if (error != 0) return dosErrorOfChildStart(error);
  bool interrupted = exitCode == win::statusControlCExit;
  // The high byte tells how the child ended and the low byte holds its exit code, cut to 8 bits:
  // 259 is reported as 3.
  childReturnCode_ = uint16_t(((interrupted ? childEndedByCtrlC : childEndedNormally) << 8) | (exitCode & 0xFF));
  return dosOk;
}

// --- Handles ---

void WinDos::displayString(const char* text) {
  // '$' ends a DOS string and is not written; without one, the text runs to its NUL.
  const char* end = std::strchr(text, '$');
  output_.put(text, end != nullptr ? size_t(end - text) : std::strlen(text));
}

void WinDos::writeHandle(int handle, const char* data, size_t length) {
  if (handle == 1) {
    output_.put(data, length);
    return;
  }
  // Other handles are written unbuffered, so pending standard output goes first to keep the order.
  output_.flush();
  api_.writeFile(handle, data, length);
}

uint16_t WinDos::getDeviceInformation(int handle) {
  if (handle == 1) output_.flush();
  // Standard output is judged by its present target, which forceDuplicateHandle may have changed.
  int target = handle == 1 ? output_.target() : handle;
  if (target == consoleHandle) return 0x80D3;
  switch (api_.handleKind(target)) {
    case win::HandleKind::Console: return 0x80D3;          // the console: character device, stdin and stdout
    case win::HandleKind::CharacterDevice: return 0x8084;  // NUL and other character devices
    case win::HandleKind::None: return 0;
    default: return 0x0002;  // a file or pipe on drive C:
  }
}

int WinDos::openFile(const char* name, uint8_t) {
  // Only the console is opened by name: to ask on it when output is redirected.
  if (std::strcmp(name, "CON") == 0) return consoleHandle;
  return -1;
}

bool WinDos::forceDuplicateHandle(int handle, int target) {
  if (target != 1) return false;
  output_.redirect(handle);
  return true;
}

void WinDos::closeFile(int handle) {
  // No handle is closed here, as openFile hands out the fixed console handle and opens nothing.
  if (handle == 1) output_.flush();
}

// --- Country and clock ---

bool WinDos::getCountryInformation(uint8_t buffer[34]) {
  std::memset(buffer, 0, 34);
  // A single character of the locale's, else the DOS default.
  auto one = [this](uint32_t type, char fallback) {
    std::wstring value = api_.localeInfo(type);
    if (value.size() != 1) return fallback;
    wchar_t c = value[0];
    // Some locales group digits with a no-break space, wide or narrow; the DOS field gets a plain
    // space for both.
    if (c == 0xA0 || c == 0x202F) return ' ';
    return c >= 0x20 && c < 0x7F ? char(c) : fallback;
  };
  std::wstring order = api_.localeInfo(win::localeIDate);
  // 0 stands for month-day-year, 1 for day-month-year and 2 for year-month-day; an unknown answer
  // counts as 0.
  buffer[0] = order == L"1" ? 1 : order == L"2" ? 2 : 0;
  char decimal = one(win::localeSDecimal, '.');
  buffer[9] = uint8_t(decimal);
  // The fallback depends on the decimal sign, so that a comma cannot stand for both.
  buffer[7] = uint8_t(one(win::localeSThousand, decimal == ',' ? '.' : ','));
  buffer[0x0B] = uint8_t(one(win::localeSDate, '-'));
  buffer[0x0D] = uint8_t(one(win::localeSTime, ':'));
  buffer[0x11] = api_.localeInfo(win::localeITime) == L"1" ? 1 : 0;
  return true;
}

void WinDos::getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) {
  WinTime now = api_.localNow();
  year = now.year;
  month = uint8_t(now.month);
  day = uint8_t(now.day);
}

// --- Drives ---

void WinDos::selectDrive(uint8_t drive0) {
  // An absent drive is ignored without an error, so a caller learns the outcome only by asking for
  // the current drive.
  if (drive0 >= 26 || !drives_[drive0].present) return;
  currentDrive_ = drive0;
  wentTo_ = true;
}

uint16_t WinDos::getFreeDiskSpace(uint8_t drive1) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].present) return 0xFFFF;
  // No media (a card reader, a CD-ROM drive without a disc): no drive.
  if (!api_.diskFreeSpace(drives_[d].root + L"\\")) return 0xFFFF;
  return 8;  // sectors per cluster: any value but FFFFh
}

bool WinDos::ioctlIsRemovable(uint8_t drive1, uint16_t& result) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].present || drives_[d].remote) return false;
  // DOS reports 0 for removable media and 1 for fixed. Remote drives were already turned away
  // above.
  result = drives_[d].removable ? 0 : 1;
  return true;
}

bool WinDos::ioctlIsRemote(uint8_t drive1, uint16_t& attributes) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].present) return false;
  attributes = uint16_t((drives_[d].remote ? 0x1000 : 0) | (drives_[d].substituted ? 0x8000 : 0));
  return true;
}

bool WinDos::getLogicalDriveMap(uint8_t drive1, uint8_t& result) {
  int d = drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].present) return false;
  result = 0;
  return true;
}

bool WinDos::getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) {
  uint16_t n = 0;
  for (int d = 0; d < 26; ++d) {
    if (!drives_[d].present || !drives_[d].remote) continue;
    // The index counts remote drives only: if E and H are remote, index 1 gives "H:".
    if (n++ != index) continue;
    localName[0] = char('A' + d);
    localName[1] = ':';
    localName[2] = '\0';
    std::snprintf(networkName, 128, "%s", drives_[d].networkName.c_str());
    return true;
  }
  return false;
}

// --- Paths ---

bool WinDos::absoluteDos(std::string_view path, std::string& absolute, int& drive) {
  // Without a letter the path is on the current drive, while "D:X" starts from D's own current
  // directory. With "A\B" current on C, "..\c" gives "C:\A\C".
  drive = currentDrive_;
  if (path.size() >= 2 && path[1] == ':') {
    drive = upperAscii(path[0]) - 'A';
    path.remove_prefix(2);
  }
  if (drive < 0 || drive >= 26 || !drives_[drive].present) return false;
  absolute = std::string(1, char('A' + drive)) + ":\\";
  std::vector<std::string> parts;
  auto addParts = [&parts](std::string_view text) -> bool {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\\', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return false;  // above the root
        parts.pop_back();
        continue;
      }
      parts.emplace_back(part);
    }
    return true;
  };
  // Only a path that does not start with a backslash begins with the current directory's parts;
  // "..\" can then remove them one by one.
  if ((path.empty() || path[0] != '\\') && !addParts(drives_[drive].currentDos)) return false;
  if (!addParts(path)) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) absolute += '\\';
    for (char c : parts[i]) absolute += upperAscii(c);
  }
  return true;
}

// Expects the form absoluteDos makes, starting with "X:\". Nothing is read from disk: a component
// is replaced by its long name if readDirectory has recorded an alias for the directory built so
// far, and is otherwise used as it stands. The result is thus only as complete as the tables,
// which is why resolveExisting may call this twice.
std::wstring WinDos::windowsPathOf(const std::string& absolute, int drive) {
  std::wstring path = drives_[drive].root;
  std::string_view rest(absolute);
  rest.remove_prefix(3);
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string component(rest.substr(start, end - start));
    start = end + 1;
    auto directory = aliases_.find(upperAsciiWide(path));
    std::wstring name;
    if (directory != aliases_.end()) {
      auto alias = directory->second.find(component);
      if (alias != directory->second.end()) name = alias->second;
    }
    if (name.empty()) name = wide(component);
    path += L'\\';
    path += name;
  }
  if (path.size() == 2) path += L'\\';  // "C:" alone is the root
  return path;
}

std::wstring WinDos::longPath(const std::wstring& path) const {
  if (path.size() <= longestPlainPath || path.rfind(L"\\\\", 0) == 0) return path;
  return L"\\\\?\\" + path;
}

uint16_t WinDos::resolveExisting(const char* dosPath, std::wstring& windowsPath, uint32_t& attributes, int& drive) {
  std::string absolute;
  if (!absoluteDos(dosPath, absolute, drive)) return dosPathNotFound;
  windowsPath = windowsPathOf(absolute, drive);
  uint32_t error = 0;
  attributes = api_.fileAttributes(longPath(windowsPath), error);
  if (attributes != win::invalidFileAttributes) return dosOk;
  // Any other error, such as a refused access, would not change by learning aliases.
  if (error != win::errorFileNotFound && error != win::errorPathNotFound) return dosErrorOfWin32(error);
  // A name the host invented: read each directory on the way for its
  // aliases, then again.
  std::vector<Entry> entries;
  WinFindData dots[2];
  bool dotsSeen = false;
  for (size_t cut = absolute.find('\\', 3);; cut = absolute.find('\\', cut + 1)) {
    std::string directory = absolute.substr(0, cut == std::string::npos ? absolute.size() : cut);
    size_t parent = directory.find_last_of('\\');
    if (parent == std::string::npos) break;
    std::wstring parentPath = windowsPathOf(directory.substr(0, std::max<size_t>(parent, 3)), drive);
    readDirectory(parentPath, entries, dots, dotsSeen);
    if (cut == std::string::npos) break;
  }
  windowsPath = windowsPathOf(absolute, drive);
  attributes = api_.fileAttributes(longPath(windowsPath), error);
  if (attributes != win::invalidFileAttributes) return dosOk;
  return dosErrorOfWin32(error);
}

std::wstring WinDos::hostPathOf(const char* dosPath) {
  std::wstring path;
  uint32_t attributes = 0;
  int drive = 0;
  // An empty string means that the path does not resolve; callers test for it.
  if (resolveExisting(dosPath, path, attributes, drive) != dosOk) return L"";
  // Each component by its own name, not its alias: what a user or a
  // script reads.
  const std::wstring& root = drives_[drive].root;
  std::wstring named = root;
  size_t start = root.size() + 1;
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring component = path.substr(start, end - start);
    start = end + 1;
    std::vector<WinFindData> found;
    // Searching for the exact name returns its directory entry, which carries the long name. If
    // the search fails or finds several entries, the component stays as it is.
    if (api_.findAll(longPath(named + L"\\" + component), found) == 0 && found.size() == 1) component = found[0].name;
    named += L"\\";
    named += component;
  }
  if (named.size() == 2) named += L'\\';
  return longPath(named);
}

// The reverse of hostPathOf. It returns an empty string if the path is on no mapped drive, a
// component is missing or is no directory, or a component has no short name.
std::string WinDos::dosPathOfDirectory(const std::wstring& windowsPath) {
  std::wstring path = windowsPath;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  int drive = -1;
  size_t best = 0;
  for (int d = 0; d < 26; ++d) {
    const std::wstring& root = drives_[d].root;
    if (!drives_[d].present || !startsWithIgnoringCase(path, root)) continue;
    if (path.size() > root.size() && path[root.size()] != L'\\') continue;
    if (root.size() >= best) best = root.size(), drive = d;
  }
  if (drive < 0) return "";
  std::string dos = std::string(1, char('A' + drive)) + ":\\";
  std::wstring built = drives_[drive].root;
  std::wstring_view rest(path);
  // When the path is the drive's root itself there is no backslash to skip; the minimum keeps the
  // removal within the string.
  rest.remove_prefix(std::min(rest.size(), built.size() + 1));
  std::vector<Entry> entries;
  WinFindData dots[2];
  bool dotsSeen = false;
  bool first = true;
  while (!rest.empty()) {
    size_t slash = rest.find(L'\\');
    std::wstring name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::wstring_view::npos ? rest.size() : slash + 1);
    if (name.empty() || name == L".") continue;
    if (readDirectory(built.size() == 2 ? built + L"\\" : built, entries, dots, dotsSeen) != 0) return "";
    const Entry* found = nullptr;
    for (const Entry& e : entries) {
      // A component may be written with its long name or with Windows' alias, so both are
      // compared.
      if (upperAsciiWide(e.data.name) == upperAsciiWide(name) || upperAsciiWide(e.data.alias) == upperAsciiWide(name)) {
        found = &e;
        break;
      }
    }
    if (found == nullptr || found->shortName.empty() || (dosAttributesOf(found->data) & attrDirectory) == 0) return "";
    if (!first) dos += '\\';
    dos += found->shortName;
    first = false;
    built += L'\\';
    built += found->data.name;
  }
  return dos;
}

// --- Find First and Find Next ---

uint32_t WinDos::readDirectory(const std::wstring& directory, std::vector<Entry>& entries, WinFindData dots[2],
                               bool& dotsSeen) {
  // Returns 0 or a Win32 error. On success it also brings aliases_ up to date for this directory,
  // which windowsPathOf relies on; on an error the earlier aliases stay.
  std::vector<WinFindData> found;
  std::wstring pattern = directory;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  entries.clear();
  dotsSeen = false;
  uint32_t error = api_.findAll(longPath(pattern), found);
  // A drive's empty root has no "." or ".." to find, so a search without results is an empty
  // directory and not a failure.
  if (error != 0 && error != win::errorFileNotFound && error != win::errorNoMoreFiles) return error;
  bool invent = false;
  for (WinFindData& data : found) {
    if (data.name == L"." || data.name == L"..") {
      // The length of the name picks the slot: "." goes to 0 and ".." to 1.
      dots[data.name.size() - 1] = std::move(data);
      dotsSeen = true;
      continue;
    }
    Entry e;
    e.shortName = shortNameOf(oem(data.name), oem(data.alias));
    if (e.shortName.empty()) invent = true;
    e.data = std::move(data);
    entries.push_back(std::move(e));
  }
  // windowsPathOf looks a root up as "C:", so "C:\" must be shortened to the same key.
  std::wstring key = upperAsciiWide(directory.size() == 3 && directory[1] == L':' ? directory.substr(0, 2) : directory);
  if (!invent) {
    // Aliases from an earlier reading would otherwise still redirect names that now have one from
    // Windows.
    aliases_.erase(key);
    return 0;
  }
  // Windows gave some names no alias: the whole directory gets the host's
  // own, so that they cannot meet Windows' in one name.
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(utf8Of(e.data.name));
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting makes the input independent of the order in which the file system lists the names.
  // `sorted` holds views into `names`, which must not change until the aliases are assigned.
  std::sort(order.begin(), order.end(), [&names](size_t a, size_t b) { return names[a] < names[b]; });
  std::vector<std::string_view> sorted;
  for (size_t i : order) sorted.push_back(names[i]);
  std::vector<ShortName> out(sorted.size());
  assigner_.assign(sorted.data(), sorted.size(), out.data());
  std::map<std::string, std::wstring>& map = aliases_[key];
  map.clear();
  for (size_t k = 0; k < order.size(); ++k) {
    // out[k] belongs to the k-th name in sorted order, and order[k] leads back to its entry. For
    // names b, a the order is 1, 0, so out[0] goes to entries[1].
    Entry& e = entries[order[k]];
    e.shortName = out[k].text;
    if (!e.shortName.empty()) map[e.shortName] = e.data.name;
  }
  return 0;
}

uint16_t WinDos::findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) {
  // Closed until everything below has succeeded, so that findNext after a failed search reports no
  // more files.
  searchOpen_ = false;
  std::string_view search(searchSpec);
  // The colon counts as a separator too: "C:*.TXT" splits into "C:" and "*.TXT".
  size_t cut = search.find_last_of("\\:");
  std::string_view directory = cut == std::string_view::npos ? std::string_view() : search.substr(0, cut + 1);
  std::string_view pattern = cut == std::string_view::npos ? search : search.substr(cut + 1);
  toFcb(pattern.empty() ? std::string_view("*.*") : pattern, pattern_);
  attributes_ = attributes;
  std::string absolute;
  int drive = 0;
  if (!absoluteDos(directory, absolute, drive)) return dosPathNotFound;
  std::wstring windowsPath = windowsPathOf(absolute, drive);
  bool dotsSeen = false;
  uint32_t error = readDirectory(windowsPath, entries_, dots_, dotsSeen);
  // The directory may be named by an alias not read yet. resolveExisting reads the directories on
  // the way, and the search is then repeated with the real path.
  if (error == win::errorPathNotFound || error == win::errorInvalidName) {
    std::wstring resolved;
    uint32_t found = 0;
    if (resolveExisting(absolute.c_str(), resolved, found, drive) != dosOk ||
        (found & win::fileAttributeDirectory) == 0) {
      return dosPathNotFound;
    }
    windowsPath = resolved;
    error = readDirectory(windowsPath, entries_, dots_, dotsSeen);
  }
  if (error != 0) return error == win::errorNotReady ? uint16_t(21) : uint16_t(dosPathNotFound);
  // A drive's root has no "." and "..", whatever the directory behind it.
  subdirectory_ = absolute.size() > 3;
  if (!dotsSeen) dots_[0] = dots_[1] = WinFindData{win::fileAttributeDirectory, 0, 0, 0, L"", L""};
  searchDrive_ = drive;
  searchOpen_ = true;
  // Positions 0 and 1 are "." and "..", and entry i is at i + 2. A root starts at 2 and so skips
  // both.
  next_ = subdirectory_ ? 0 : 2;
  return findNext(entry);
}

uint16_t WinDos::findNext(FindEntry& entry) {
  if (!searchOpen_) return dosNoMoreFiles;
  static const char dotFcb[2][11] = {{'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
                                     {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};
  while (next_ < 2) {
    size_t index = next_++;
    if ((attributes_ & attrDirectory) == 0 || !fcbMatches(pattern_, dotFcb[index])) continue;
    std::memset(&entry, 0, sizeof(entry));
    // Copies the dots without a NUL; the memset before it supplies that.
    std::memcpy(entry.name, index == 0 ? "." : "..", index + 1);
    entry.attribute = attrDirectory;
    current_ = index;
    return dosOk;
  }
  while (next_ - 2 < entries_.size()) {
    size_t index = next_++ - 2;
    const Entry& e = entries_[index];
    // An entry without a short name could not be opened by the DOS program, so it is left out.
    if (e.shortName.empty()) continue;
    char fcb[11];
    toFcb(e.shortName, fcb);
    if (!fcbMatches(pattern_, fcb)) continue;
    uint8_t bits = dosAttributesOf(e.data);
    // Hidden, system or directory entries left out unless asked for.
    if (bits & (attrHidden | attrSystem | attrDirectory) & ~attributes_) continue;
    std::memset(&entry, 0, sizeof(entry));
    std::memcpy(entry.name, e.shortName.c_str(), std::min<size_t>(e.shortName.size() + 1, sizeof(entry.name)));
    entry.attribute = uint8_t(bits & attrDirectory);
    // Remembers the entry for completeFindEntry, which fills in size, date and attributes. That
    // call has to come before the next findNext.
    current_ = index + 2;
    return dosOk;
  }
  searchOpen_ = false;
  return dosNoMoreFiles;
}

void WinDos::completeFindEntry(FindEntry& entry) {
  if (current_ >= entries_.size() + 2) return;
  const WinFindData& data = current_ < 2 ? dots_[current_] : entries_[current_ - 2].data;
  uint8_t bits = current_ < 2 ? uint8_t(attrDirectory) : dosAttributesOf(data);
  // Only attribute groups selected in details_ are shown; the directory bit is always let through.
  uint8_t asked = uint8_t(((details_ & detailDosAttributes) ? attrHidden | attrSystem | attrArchive : 0) |
                          ((details_ & detailReadOnly) ? attrReadOnly : 0) | attrDirectory);
  entry.attribute = uint8_t(bits & asked);
  if (details_ & detailDateTime) {
    // 0 means that no time is known, as for the "." and ".." made up by findFirst. The first day
    // DOS can express stands in for it.
    if (data.lastWriteTime != 0) {
      packTimes(searchDrive_, data.lastWriteTime, entry.date, entry.time);
    } else {
      entry.date = packDate(dosFirstYear, 1, 1);
      entry.time = 0;
    }
  }
  if (details_ & detailSize) entry.size = (bits & attrDirectory) ? 0 : clampWinSize(data.size);
}

void WinDos::packTimes(int drive, uint64_t fileTime, uint16_t& date, uint16_t& time) {
  WinTime local;
  // FAT stores local time, and Windows converts it to UTC with the offset in force today, so the
  // same offset must take it back. Other file systems store UTC, and the offset of the file's own
  // date applies.
  bool converted = drives_[drive].localTimes ? api_.utcToLocalToday(fileTime, local) : api_.utcToLocal(fileTime, local);
  if (!converted) local = calendarOf(fileTime);
  packWinTime(local, date, time);
}

// --- Directories and files ---

bool WinDos::getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) {
  int d = drive1 == 0 ? currentDrive_ : drive1 - 1;
  if (d < 0 || d >= 26 || !drives_[d].present) return false;
  const std::string& current = drives_[d].currentDos;
  // The extra byte is for the NUL. If the buffer is too small, nothing is written.
  if (current.size() + 1 > capacity) return false;
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return true;
}

uint16_t WinDos::changeDirectory(const char* path) {
  std::wstring windowsPath;
  uint32_t attributes = 0;
  int drive = 0;
  if (path[0] == '\0' || resolveExisting(path, windowsPath, attributes, drive) != dosOk ||
      (attributes & win::fileAttributeDirectory) == 0) {
    return dosPathNotFound;
  }
  std::string absolute;
  absoluteDos(path, absolute, drive);
  // Changes the directory of the drive named in the path without selecting that drive, as DOS
  // does: "D:\X" given on C leaves C current.
  drives_[drive].currentDos = absolute.substr(3);
  wentTo_ = true;
  return dosOk;
}

uint16_t WinDos::deleteFile(const char* path) {
  std::wstring windowsPath;
  uint32_t attributes = 0;
  int drive = 0;
  uint16_t error = resolveExisting(path, windowsPath, attributes, drive);
  if (error != dosOk) return error;
  if (attributes & (win::fileAttributeDirectory | win::fileAttributeReparsePoint)) {
    // A directory, or a link to one: never deleted as a file.
    if (attributes & win::fileAttributeDirectory) return dosAccessDenied;
  }
  uint32_t result = api_.deleteFile(longPath(windowsPath));
  return result == 0 ? uint16_t(dosOk) : dosErrorOfWin32(result);
}

uint16_t WinDos::removeDirectory(const char* path) {
  std::wstring windowsPath;
  uint32_t attributes = 0;
  int drive = 0;
  if (resolveExisting(path, windowsPath, attributes, drive) != dosOk) return dosPathNotFound;
  // Not a directory, or a read-only one (which wine would remove).
  if ((attributes & win::fileAttributeDirectory) == 0 || (attributes & win::fileAttributeReadOnly) != 0) {
    return dosAccessDenied;
  }
  std::string absolute;
  absoluteDos(path, absolute, drive);
  if (absolute.size() <= 3) return dosAccessDenied;  // never a root
  for (int d = 0; d < 26; ++d) {
    // The drive's current directory is refused, or later relative paths would start from a
    // directory that is gone.
    if (drives_[d].present && d == drive && absolute.substr(3) == drives_[d].currentDos) return dosAccessDenied;
  }
  uint32_t result = api_.removeDirectory(longPath(windowsPath));
  return result == 0 ? uint16_t(dosOk) : dosErrorOfWin32(result);
}

uint16_t WinDos::setFileAttributes(const char* path, uint8_t attributes) {
  std::wstring windowsPath;
  uint32_t current = 0;
  int drive = 0;
  uint16_t error = resolveExisting(path, windowsPath, current, drive);
  if (error != dosOk) return error;
  std::string absolute;
  absoluteDos(path, absolute, drive);
  if (absolute.size() <= 3) return dosAccessDenied;  // a root has no attributes to set
  // Only the DOS bits change; the directory bit is no attribute to set.
  uint32_t dosBits =
      win::fileAttributeReadOnly | win::fileAttributeHidden | win::fileAttributeSystem | win::fileAttributeArchive;
  // Windows' other attributes are carried over and the four DOS bits replaced: 0x2021 with 0x02
  // asked for becomes 0x2002.
  uint32_t wanted = (current & ~dosBits & ~win::fileAttributeDirectory & ~uint32_t(0x80)) | (attributes & dosBits);
  uint32_t result = api_.setFileAttributes(longPath(windowsPath), wanted);
  return result == 0 ? uint16_t(dosOk) : dosErrorOfWin32(result);
}

bool WinDos::getVolumeInformation(const char* root, uint16_t& flags) {
  if (root == nullptr || root[0] == '\0' || root[1] != ':') return false;
  int d = upperAscii(root[0]) - 'A';
  if (d < 0 || d >= 26 || !drives_[d].present) return false;
  flags = 0x4002;  // long-name functions, case preserved
  return true;
}

bool WinDos::getLongPathName(const char* shortPath, char* buffer, size_t capacity) {
  std::string absolute;
  int drive = 0;
  if (!absoluteDos(shortPath, absolute, drive)) return false;
  std::wstring windowsPath;
  uint32_t attributes = 0;
  // Also fills the alias tables along the path, which the walk below looks up.
  if (resolveExisting(absolute.c_str(), windowsPath, attributes, drive) != dosOk) return false;
  // Component by component: the Windows name where the code page holds it
  // and it has no control character, else the 8.3 name.
  std::string longName = std::string(1, char('A' + drive)) + ":\\";
  std::wstring built = drives_[drive].root;
  std::string_view rest(absolute);
  rest.remove_prefix(3);
  bool first = true;
  while (!rest.empty()) {
    size_t slash = rest.find('\\');
    std::string component(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    std::vector<WinFindData> found;
    std::wstring probe = built + L"\\";
    auto directory = aliases_.find(upperAsciiWide(built));
    std::wstring name;
    if (directory != aliases_.end()) {
      auto alias = directory->second.find(component);
      if (alias != directory->second.end()) name = alias->second;
    }
    // The alias came from Windows and not from the host, so the directory entry is asked for the
    // long name.
    if (name.empty() && api_.findAll(longPath(probe + wide(component)), found) == 0 && !found.empty()) {
      name = found[0].name;
    }
    if (name.empty()) name = wide(component);
    std::string shown = oem(name);
    bool showable = !shown.empty();
    for (unsigned char c : shown) showable = showable && c >= 0x20 && c != 0x7F;
    if (!first) longName += '\\';
    longName += showable ? shown : component;
    first = false;
    // The walk continues with the real name even where the 8.3 name is shown, since the next
    // lookup goes to the real directory.
    built = probe + name;
  }
  if (longName.size() + 1 > capacity) return false;
  std::memcpy(buffer, longName.c_str(), longName.size() + 1);
  return true;
}

void WinDos::writeShellEffects() {
  std::vector<std::string> warnings;
  std::string cdTo;
  if (wentTo_) {
    std::wstring directory =
        hostPathOf((std::string(1, char('A' + currentDrive_)) + ":\\" + drives_[currentDrive_].currentDos).c_str());
    if (directory.rfind(L"\\\\?\\", 0) == 0) directory = directory.substr(4);
    // cmd.exe reads the file in the OEM code page.
    if (!directory.empty() && !api_.wideToOem(directory, cdTo)) {
      warnings.push_back("Go-to " + utf8Of(directory) + " not passed to cmd.exe: the code page cannot hold it");
      cdTo.clear();
    }
  }
  std::vector<VariableChange> changes;
  if (!rootStore_.empty()) {
    // Compares the block as it was at the start with the copy the program could edit.
    changes = changedVariables(environment_.data(), reinterpret_cast<const char*>(rootStore_.data()));
  }
  // PATH back in the form cmd.exe finds: each entry's Windows path where it
  // has one.
  for (VariableChange& change : changes) {
    if (change.removed || change.name != "PATH") continue;
    std::string value;
    size_t start = 0;
    while (start <= change.value.size()) {
      size_t end = change.value.find(';', start);
      if (end == std::string::npos) end = change.value.size();
      std::string entry = change.value.substr(start, end - start);
      start = end + 1;
      if (entry.empty()) continue;
      std::wstring host = hostPathOf(entry.c_str());
      std::string bytes;
      if (!host.empty() && host.rfind(L"\\\\?\\", 0) != 0 && api_.wideToOem(host, bytes)) entry = bytes;
      if (!value.empty()) value += ';';
      value += entry;
    }
    change.value = value;
  }
  std::string text = cmdShellFileText(cdTo, changes, warnings);
  if (!text.empty()) {
    uint32_t error = api_.replaceFile(shellFile_, text);
    if (error != 0) {
      warnings.push_back("Cannot write DELVER_SHELL_FILE " + utf8Of(shellFile_) + ": Win32 error " +
                         std::to_string(error));
    }
  }
  // Warnings are written last, because a failed write of the shell file adds one of its own.
  for (std::string& warning : warnings) {
    warning += "\r\n";
    writeHandle(2, warning.data(), warning.size());
  }
}
