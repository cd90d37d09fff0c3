/*
 * Plays DOS in memory: drives and network shares as trees of entries, plus memory blocks, program
 * segments, redirected output and child programs. File calls find their entry through resolve,
 * which also tells the parent, and then change the tree in place. A search copies its results when
 * it starts and hands them out one by one, so the tree may change meanwhile. Tests prepare the
 * state and the failures through public fields, then read back what the calls recorded. Entries
 * live in vectors, so a pointer or reference to one may not outlast a change to its siblings.
 */
#include "support/memory_machine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/memory_bios.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return s;
}

// Empty components are dropped, so doubled and trailing backslashes do not matter: "\SUB\\DEEP\"
// gives SUB and DEEP, and "\" gives an empty list.
std::vector<std::string> splitComponents(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Compares exactly, so the caller has to pass the name in upper case, as addFile stores it.
MemoryEntry* child(MemoryEntry& dir, const std::string& name) {
  for (MemoryEntry& e : dir.children) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

MemoryMachine::MemoryMachine() {
  country[0] = 0;       // month-day-year
  country[7] = ',';     // thousands
  country[9] = '.';     // decimal
  country[0x0D] = ':';  // time
  country[0x11] = 0;    // 12-hour clock
  psps[programPsp] = {0x0800, 0x0A00};
  psps[0x0800] = {0x0800, 0x0900};
  // Comes after the segments are entered, because the block is found through the environment of
  // segment 0800h.
  setRootEnvironment({}, 0x10);
}

// Indexing creates the block when it does not exist yet, which the first setRootEnvironment relies
// on.
MemoryMachine::MemoryBlock& MemoryMachine::rootEnvironmentBlock() { return segments[psps[0x0800].environment]; }

void MemoryMachine::setRootEnvironment(const std::vector<std::string>& variables, uint16_t paragraphs) {
  MemoryBlock& block = rootEnvironmentBlock();
  block.mcb = {'M', 0x0800, paragraphs};
  // Clearing the whole block leaves an empty string after the last variable, and that ends the
  // list. The strings with their terminators, and that last zero, must fit: 10h paragraphs hold
  // 256 bytes.
  block.bytes.assign(size_t(paragraphs) * 16, 0);
  size_t at = 0;
  for (const std::string& v : variables) {
    std::memcpy(block.bytes.data() + at, v.c_str(), v.size() + 1);
    at += v.size() + 1;
  }
}

std::vector<std::string> MemoryMachine::rootEnvironment() {
  std::vector<std::string> strings;
  const MemoryBlock& block = rootEnvironmentBlock();
  const char* s = reinterpret_cast<const char*>(block.bytes.data());
  // Steps over each string and its terminator, and stops at the empty string or at the end of the
  // block.
  for (size_t at = 0; at < block.bytes.size() && s[at] != '\0'; at += std::strlen(s + at) + 1) {
    strings.emplace_back(s + at);
  }
  return strings;
}

uint16_t MemoryMachine::loadAndExecute(const char* program, const ExecParameterBlock& block) {
  Child child;
  child.program = program;
  const uint8_t* tail = block.commandTail;
  // The tail is a count byte, the text and a carriage return. The length is found from the
  // carriage return, not from the count, so the return must be there. A text of three characters
  // copies five bytes.
  size_t length = 0;
  while (tail[1 + length] != 0x0D) ++length;
  child.commandTail.assign(tail, tail + length + 2);
  child.environment = block.environment;
  if (block.itemPath != nullptr) child.itemPath = block.itemPath;
  // Recorded before the error is looked at, so a test also sees the attempts that failed.
  children.push_back(child);
  if (execError != 0) return execError;
  // Stands for the time the child has control: a test can change the machine here before the call
  // returns.
  if (whileChildRuns) whileChildRuns();
  return dosOk;
}

uint16_t MemoryMachine::readPspWord(uint16_t psp, uint16_t offset) {
  auto found = psps.find(psp);
  if (found == psps.end()) return 0;
  // These are the two words of a PSP that the machine keeps; any other offset reads as 0, as does
  // an unknown segment.
  if (offset == 0x16) return found->second.parent;
  if (offset == 0x2C) return found->second.environment;
  return 0;
}

bool MemoryMachine::readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) {
  auto found = segments.find(segment);
  if (found == segments.end()) return false;
  mcb = found->second.mcb;
  return true;
}

uint8_t* MemoryMachine::segmentBytes(uint16_t segment) {
  auto found = segments.find(segment);
  // A block without bytes answers null like a segment that does not exist, so a control block can
  // be present with no contents behind it.
  return found == segments.end() || found->second.bytes.empty() ? nullptr : found->second.bytes.data();
}

MemoryDrive& MemoryMachine::addDrive(char letter) {
  // Clearing bit 20h makes the letter upper case. Adding a drive that exists keeps its entries and
  // sets up its root again.
  MemoryDrive& drive = drives_[char(letter & ~0x20)];
  drive.root.name = "";
  drive.root.attribute = attrDirectory;
  return drive;
}

MemoryEntry& MemoryMachine::addDirectory(const std::string& path, uint8_t attribute) {
  return addFile(path, 0, 0, 0, uint8_t(attribute | attrDirectory));
}

// Adds the entry and any directories missing on the way to it. When the path exists, the old entry
// is returned unchanged, whatever size, dates or attribute were asked for. The reference is good
// until another entry joins or leaves the same directory.
MemoryEntry& MemoryMachine::addFile(const std::string& path, uint32_t size, uint16_t date, uint16_t time,
                                    uint8_t attribute) {
  std::string p = upper(path);
  MemoryEntry* dir = nullptr;
  std::vector<std::string> parts;
  if (p.compare(0, 2, "\\\\") == 0) {
    // A network path: the server and share name the root.
    parts = splitComponents(p);
    // Both names must be given. The share is created on first use, and "\\SRV\PUB\A.TXT" leaves
    // A.TXT to be added below it.
    MemoryEntry& share = shares_["\\\\" + parts[0] + "\\" + parts[1]];
    share.attribute = attrDirectory;
    dir = &share;
    parts.erase(parts.begin(), parts.begin() + 2);
  } else {
    char letter = p[0];
    // A path on an unknown drive adds that drive, so a test need not do it first.
    if (drives_.find(letter) == drives_.end()) addDrive(letter);
    dir = &drives_[letter].root;
    parts = splitComponents(p.substr(2));
  }
  // Stops before the last component, which is the entry itself.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    MemoryEntry* next = child(*dir, parts[i]);
    if (next == nullptr) {
      MemoryEntry e;
      e.name = parts[i];
      e.attribute = attrDirectory;
      dir->children.push_back(e);
      next = &dir->children.back();
    }
    dir = next;
  }
  MemoryEntry* existing = child(*dir, parts.back());
  if (existing != nullptr) return *existing;
  MemoryEntry e;
  e.name = parts.back();
  e.attribute = attribute;
  e.date = date;
  e.time = time;
  // A directory has no size of its own.
  e.size = (attribute & attrDirectory) ? 0 : size;
  dir->children.push_back(e);
  return dir->children.back();
}

// Finds the entry for a path in any form, or null. `parentOut` becomes null for a root, which is
// how the callers recognise one and refuse to delete or change it. `driveOut` gets the letter even
// when the entry is missing, and 0 for a network path.
MemoryEntry* MemoryMachine::resolve(const std::string& path, char* driveOut, MemoryEntry** parentOut) {
  if (parentOut != nullptr) *parentOut = nullptr;
  std::string p = upper(path);
  if (p.compare(0, 2, "\\\\") == 0) {
    // A network path is walked from its share, without current directory or dot components.
    if (driveOut != nullptr) *driveOut = 0;
    std::vector<std::string> parts = splitComponents(p);
    if (parts.size() < 2) return nullptr;
    auto share = shares_.find("\\\\" + parts[0] + "\\" + parts[1]);
    if (share == shares_.end()) return nullptr;
    MemoryEntry* entry = &share->second;
    MemoryEntry* parent = nullptr;
    for (size_t i = 2; i < parts.size(); ++i) {
      if (!(entry->attribute & attrDirectory)) return nullptr;
      parent = entry;
      entry = child(*entry, parts[i]);
      if (entry == nullptr) return nullptr;
    }
    if (parentOut != nullptr) *parentOut = parent;
    return entry;
  }
  char letter = char('A' + currentDrive);
  std::string rest = p;
  if (p.size() >= 2 && p[1] == ':') {
    letter = p[0];
    rest = p.substr(2);
  }
  if (driveOut != nullptr) *driveOut = letter;
  auto found = drives_.find(letter);
  if (found == drives_.end()) return nullptr;
  MemoryDrive& drive = found->second;
  std::vector<std::string> parts;
  // Without a leading backslash the path starts from the current directory of its own drive. With
  // SUB\DEEP current on C, "C:..\INNER.TXT" goes from SUB, DEEP to SUB and ends as SUB, INNER.TXT.
  if (rest.empty() || rest[0] != '\\') parts = splitComponents(drive.currentDirectory);
  for (const std::string& part : splitComponents(rest)) {
    if (part == ".") continue;
    // Dots are worked out on the text before the tree is looked at, so a component followed by
    // ".." need not exist. Climbing above the root makes the whole path invalid.
    if (part == "..") {
      if (parts.empty()) return nullptr;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  MemoryEntry* entry = &drive.root;
  MemoryEntry* parent = nullptr;
  for (const std::string& part : parts) {
    // A file in the middle of a path ends the search, as nothing can lie below it.
    if (!(entry->attribute & attrDirectory)) return nullptr;
    parent = entry;
    entry = child(*entry, part);
    if (entry == nullptr) return nullptr;
  }
  if (parentOut != nullptr) *parentOut = parent;
  return entry;
}

MemoryEntry* MemoryMachine::lookup(const std::string& path) { return resolve(path, nullptr, nullptr); }

void MemoryMachine::setEnvironment(const std::vector<std::string>& variables) {
  hasEnvironment_ = true;
  environment_.clear();
  for (const std::string& v : variables) {
    environment_ += v;
    environment_ += '\0';
  }
  // One more zero closes the list: A=1 and B=2 are stored as A=1, 0, B=2, 0, 0.
  environment_ += '\0';
}

const char* MemoryMachine::environment() { return hasEnvironment_ ? environment_.data() : nullptr; }

PlatformLimits MemoryMachine::limits() { return PlatformLimits{80, treeBufferLimit, 528, 124}; }

void MemoryMachine::getVersion(uint8_t& major, uint8_t& minor) {
  major = versionMajor;
  minor = versionMinor;
}

bool MemoryMachine::resizeProgramBlock(uint16_t) { return !failProgramResize; }

uint8_t* MemoryMachine::allocateMemory(size_t bytes) {
  ++allocationCount_;
  // Calls are counted from 1, and the ones made to fail count too: a list holding 2 fails the
  // second call and lets the third through.
  if (std::find(failAllocations.begin(), failAllocations.end(), allocationCount_) != failAllocations.end()) {
    return nullptr;
  }
  auto block = std::make_unique<uint8_t[]>(bytes);
  uint8_t* address = block.get();
  // blocks_ owns the memory under its own address, which is how the resize and free calls find it
  // again.
  blocks_[address] = std::move(block);
  blockSizes_[address] = bytes;
  return address;
}

bool MemoryMachine::resizeMemory(uint8_t*& block, size_t bytes) {
  if (failResizes) return false;
  auto found = blocks_.find(block);
  if (found == blocks_.end() || bytes > 0xFFFF0 + 16 || failMemoryResize) return false;
  auto bigger = std::make_unique<uint8_t[]>(bytes);
  // The old contents are copied before the old block is erased, since erasing frees it. The
  // smaller of the two sizes is copied, so shrinking cuts the contents.
  std::memcpy(bigger.get(), block, std::min(bytes, blockSizes_[block]));
  blocks_.erase(found);
  blockSizes_.erase(block);
  // A successful resize gives the block a new address, even when it shrinks, so a pointer kept
  // from before is stale. On failure the caller's block stays as it was.
  block = bigger.get();
  blockSizes_[block] = bytes;
  blocks_[block] = std::move(bigger);
  return true;
}

void MemoryMachine::freeMemory(uint8_t* block) {
  blocks_.erase(block);
  blockSizes_.erase(block);
}

void MemoryMachine::displayOutput(uint8_t c) {
  Target target = handle1;
  // A file target is sent to the console while stdoutIsConsole is set; the other two targets are
  // not affected by it.
  if (target == Target::File && stdoutIsConsole) target = Target::Console;
  switch (target) {
    case Target::File: fileOutput += char(c); break;
    case Target::Console:
      consoleOutput += char(c);
      // The transcript is added to here, so the screen just draws the character.
      if (consoleScreen != nullptr) consoleScreen->drawFromDos(c);
      break;
    case Target::Error: errorOutput += char(c); break;
  }
}

void MemoryMachine::displayString(const char* text) {
  // Ends at '$' as DOS does, and also at a zero byte.
  for (; *text != '$' && *text != '\0'; ++text) displayOutput(uint8_t(*text));
}

void MemoryMachine::writeHandle(int handle, const char* data, size_t length) {
  if (handle == 2) {
    errorOutput.append(data, length);
  } else {
    // Handles other than 2 follow wherever standard output points at the moment, handle 5
    // included.
    for (size_t i = 0; i < length; ++i) displayOutput(uint8_t(data[i]));
  }
}

uint16_t MemoryMachine::getDeviceInformation(int handle) {
  if (handle != 1) return 0x80D3;
  // Bit 7 tells a device from a file: it is set in 80D3h and 8084h and clear in 0002h.
  if (handle1 == Target::File && !stdoutIsConsole) return stdoutIsNulDevice ? 0x8084 : 0x0002;
  return 0x80D3;
}

int MemoryMachine::openFile(const char* name, uint8_t) { return std::strcmp(name, "CON") == 0 ? 5 : -1; }

bool MemoryMachine::forceDuplicateHandle(int handle, int target) {
  if (target != 1) return false;
  // Standard output can be sent to the error handle or to 5, the handle openFile gives for CON.
  // Other pairs fail and leave the target alone.
  if (handle == 2) {
    handle1 = Target::Error;
  } else if (handle == 5) {
    handle1 = Target::Console;
  } else {
    return false;
  }
  stdoutIsConsole = false;
  return true;
}

bool MemoryMachine::getCountryInformation(uint8_t buffer[34]) {
  std::memcpy(buffer, country, 34);
  return true;
}

void MemoryMachine::getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) {
  year = todayYear;
  month = todayMonth;
  day = todayDay;
}

void MemoryMachine::selectDrive(uint8_t drive0) {
  // An unknown drive is ignored without an error, so a caller learns of it by asking for the
  // current drive afterwards.
  if (drives_.count(char('A' + drive0))) currentDrive = drive0;
}

uint16_t MemoryMachine::getFreeDiskSpace(uint8_t drive1) {
  // Drives count from 1 here, so 3 is C, unlike selectDrive, where C is 2.
  return drives_.count(char('A' + drive1 - 1)) ? 0x0040 : 0xFFFF;
}

bool MemoryMachine::ioctlIsRemovable(uint8_t drive1, uint16_t& result) {
  auto found = drives_.find(char('A' + drive1 - 1));
  // A remote drive fails the call like one that does not exist; ioctlIsRemote tells the two apart.
  if (found == drives_.end() || found->second.remote) return false;
  result = found->second.removable ? 0 : 1;
  return true;
}

bool MemoryMachine::ioctlIsRemote(uint8_t drive1, uint16_t& attributes) {
  auto found = drives_.find(char('A' + drive1 - 1));
  if (found == drives_.end()) return false;
  attributes = uint16_t((found->second.remote ? 0x1000 : 0) | (found->second.substituted ? 0x8000 : 0));
  return true;
}

bool MemoryMachine::getLogicalDriveMap(uint8_t drive1, uint8_t& result) {
  if (!drives_.count(char('A' + drive1 - 1))) return false;
  // Drive A answers 2, meaning B, when one physical drive serves both letters; 0 means a drive
  // with a single letter.
  result = (drive1 == 1 && phantomB) ? 2 : 0;
  return true;
}

bool MemoryMachine::setLogicalDriveMap(uint8_t) {
  logicalMapSet = true;
  return true;
}

bool MemoryMachine::getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) {
  // The list is put together anew on each call, remote drives before the extra entries. A caller
  // counts the index up from 0 until the call fails.
  std::vector<std::pair<std::string, std::string>> list;
  for (auto& [letter, drive] : drives_) {
    if (drive.remote) list.emplace_back(std::string(1, letter) + ":", drive.networkName);
  }
  list.insert(list.end(), extraRedirections.begin(), extraRedirections.end());
  if (index >= list.size()) return false;
  std::snprintf(localName, 16, "%s", list[index].first.c_str());
  std::snprintf(networkName, 128, "%s", list[index].second.c_str());
  return true;
}

// Starts a search: finds the directory, copies its matching entries into results_ and returns the
// first through findNext. There is one result list, so a new search ends the one before. The name
// part of the spec is not compared, so each search lists the directory as "*.*" would.
uint16_t MemoryMachine::findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) {
  // Recorded first, so that outOfMemoryAtFind counts searches from 1 and the one that throws is in
  // the list too.
  findSpecs.push_back(searchSpec);
  if (int(findSpecs.size()) == outOfMemoryAtFind) throw std::bad_alloc();
  results_.clear();
  nextResult_ = 0;
  std::string search = searchSpec;
  if (search.size() > limits().maxPath) return dosPathNotFound;  // DOS paths: 80 characters
  // The directory keeps its separator: "C:\SUB\*.*" gives "C:\SUB\" and "C:*.*" gives "C:", the
  // current directory of C. A bare "*.*" gives an empty path, the current directory of the current
  // drive.
  size_t slash = search.find_last_of("\\:");
  std::string directory = slash == std::string::npos ? "" : search.substr(0, slash + 1);
  MemoryEntry* dir = resolve(directory, nullptr, nullptr);
  if (dir == nullptr || !(dir->attribute & attrDirectory)) return dosPathNotFound;
  auto add = [&](const MemoryEntry& e) {
    if (e.attribute & attrVolumeLabel) return;
    // Hidden, system and directory entries appear when the mask has their bits. A hidden file
    // (02h) under mask 10h leaves 02h and is skipped; under 12h nothing is left and it is listed.
    // Read-only and archive bits do not matter.
    if ((e.attribute & (attrHidden | attrSystem | attrDirectory)) & ~attributes) return;
    FindEntry f = {};
    f.attribute = e.attribute;
    f.time = e.time;
    f.date = e.date;
    f.size = e.size;
    size_t length = std::min(e.name.size(), sizeof(f.name) - 1);
    std::memcpy(f.name, e.name.data(), length);
    f.name[length] = '\0';
    results_.push_back(f);
  };
  bool isRoot = false;
  // A root is recognised by its address, among the drives first and then the shares.
  for (auto& [letter, drive] : drives_) isRoot = isRoot || dir == &drive.root;
  for (auto& [name, share] : shares_) isRoot = isRoot || dir == &share;
  if (!isRoot) {
    MemoryEntry dot;
    dot.attribute = attrDirectory;
    dot.name = ".";
    // The dot entries pass through the same filter, so a mask without the directory bit leaves
    // them out.
    add(dot);
    dot.name = "..";
    add(dot);
  }
  for (const MemoryEntry& e : dir->children) add(e);
  return findNext(entry);
}

uint16_t MemoryMachine::findNext(FindEntry& entry) {
  if (nextResult_ >= results_.size()) {
    // Also runs when a search finds nothing at all, as findFirst ends by calling here.
    if (onNoMoreFiles) onNoMoreFiles();
    return dosNoMoreFiles;
  }
  entry = results_[nextResult_++];
  return dosOk;
}

bool MemoryMachine::getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) {
  auto found = drives_.find(char('A' + drive1 - 1));
  if (found == drives_.end()) return false;
  // As the host does: a directory that does not fit is not handed back cut.
  const std::string& current = found->second.currentDirectory;
  // The size counts the terminator. The directory has no drive and no leading backslash, and at a
  // root it is the empty string.
  if (current.size() + 1 > capacity) return false;
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return true;
}

uint16_t MemoryMachine::changeDirectory(const char* path) {
  char letter = 0;
  MemoryEntry* e = resolve(path, &letter, nullptr);
  // Checking the whole path first also makes the ".." step below sound: a path that climbs above
  // the root has been refused by then.
  if (e == nullptr || !(e->attribute & attrDirectory)) return dosPathNotFound;
  // Rebuild the canonical directory from the path.
  std::string p = upper(path);
  std::string rest = (p.size() >= 2 && p[1] == ':') ? p.substr(2) : p;
  MemoryDrive& drive = drives_[letter];
  std::vector<std::string> parts;
  // Changes the directory of the drive named in the path, not the current drive. With SUB current,
  // "DEEP" gives SUB\DEEP and "\DATA" gives DATA.
  if (rest.empty() || rest[0] != '\\') parts = splitComponents(drive.currentDirectory);
  for (const std::string& part : splitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "\\") + part;
  drive.currentDirectory = joined;
  return dosOk;
}

// Picks the error as DOS does: `notFound` when the directory of the path exists and just the last
// name is missing, otherwise path not found. With the contract tree, C:\DATA\B.TXT gives the first
// and C:\NONE\B.TXT the second.
uint16_t MemoryMachine::notFoundError(const std::string& path, uint16_t notFound) {
  size_t cut = path.find_last_of("\\:");
  MemoryEntry* directory = resolve(cut == std::string::npos ? "" : path.substr(0, cut + 1), nullptr, nullptr);
  return directory != nullptr && (directory->attribute & attrDirectory) ? notFound : uint16_t(dosPathNotFound);
}

uint16_t MemoryMachine::deleteFile(const char* path) {
  // Forced errors come before the lookup, so the entry need not exist. The key is the path text in
  // upper case just as the caller writes it: a relative path does not match a full one.
  auto failing = deleteErrors.find(upper(path));
  if (failing != deleteErrors.end()) return failing->second;
  MemoryEntry* parent = nullptr;
  MemoryEntry* e = resolve(path, nullptr, &parent);
  if (e == nullptr) return notFoundError(path, dosFileNotFound);
  if (parent == nullptr || (e->attribute & attrDirectory)) return dosAccessDenied;
  if ((e->attribute & attrReadOnly) && !deletesReadOnly) return dosAccessDenied;
  // The entry lies inside its parent's vector, so the distance from the first child is its index.
  parent->children.erase(parent->children.begin() + (e - parent->children.data()));
  return dosOk;
}

uint16_t MemoryMachine::removeDirectory(const char* path) {
  auto failing = deleteErrors.find(upper(path));
  if (failing != deleteErrors.end()) return failing->second;
  MemoryEntry* parent = nullptr;
  MemoryEntry* e = resolve(path, nullptr, &parent);
  // Path not found even when just the last name is missing, unlike deleteFile.
  if (e == nullptr) return dosPathNotFound;
  // Refuses a root, a file, a directory that still has entries and, unless deletesReadOnly is set,
  // a read-only one. The entries below have to be removed first.
  if (parent == nullptr || !(e->attribute & attrDirectory) || !e->children.empty() ||
      ((e->attribute & attrReadOnly) && !deletesReadOnly)) {
    return dosAccessDenied;
  }
  parent->children.erase(parent->children.begin() + (e - parent->children.data()));
  return dosOk;
}

uint16_t MemoryMachine::setFileAttributes(const char* path, uint8_t attributes) {
  MemoryEntry* parent = nullptr;
  MemoryEntry* e = resolve(path, nullptr, &parent);
  if (e == nullptr) return notFoundError(path, dosFileNotFound);
  if (parent == nullptr) return dosAccessDenied;  // a root
  // The directory and label bits stay as they are, and 27h limits the change to read-only, hidden,
  // system and archive. A directory (10h) given 02h becomes 12h.
  e->attribute = uint8_t((e->attribute & (attrDirectory | attrVolumeLabel)) | (attributes & 0x27));
  return dosOk;
}

bool MemoryMachine::getVolumeInformation(const char*, uint16_t& flags) {
  if (!longNamesSupported) return false;
  flags = 0x4002;
  return true;
}

bool MemoryMachine::getLongPathName(const char* shortPath, char* buffer, size_t capacity) {
  if (!longNamesSupported) return false;
  std::string p = upper(shortPath);
  // Takes a full path with drive and root; relative and network paths fail.
  if (p.size() < 3 || p[1] != ':' || p[2] != '\\') return false;
  auto found = drives_.find(p[0]);
  if (found == drives_.end()) return false;
  std::string result = p.substr(0, 2);
  MemoryEntry* dir = &found->second.root;
  for (const std::string& part : splitComponents(p.substr(2))) {
    MemoryEntry* e = child(*dir, part);
    if (e == nullptr) return false;
    // Each component is looked up by its short name and written with its long one, or with the
    // short name when it has no other.
    result += "\\" + (e->longName.empty() ? e->name : e->longName);
    dir = e;
  }
  // The root has no components, so its backslash is added here: "C:" becomes "C:\".
  if (result.size() == 2) result += "\\";
  if (result.size() + 1 > capacity) return false;
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return true;
}

void MemoryMachine::setAppendState(uint16_t state) {
  appendState = state;
  // The history keeps every state set, in order, so a test can see that a changed state was put
  // back afterwards.
  appendStatesSet.push_back(state);
}
