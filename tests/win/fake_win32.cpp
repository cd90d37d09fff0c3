/*
 * Simulates the Win32 file, drive, locale, child-process and console calls in memory, so that a
 * test can prepare a machine and then inspect what was done to it. Files live in one tree per
 * drive letter; the path calls resolve names through find and parentOf, and return Win32 error
 * codes, with 0 for success. The console is a row-by-row array of characters with a parallel array
 * of attributes, both indexed through the sizes in screen, so resizeScreen has to run before text
 * is written. Typed keys wait in a queue until readInput takes them, and written output, started
 * children and requested paths are recorded for later checks.
 */
#include "win/fake_win32.h"

#include <algorithm>

#include "host/windows/win_mapping.h"

namespace {

// Code page 437 above 7Fh, the part the tests use.
const std::pair<unsigned char, wchar_t> cp437[] = {
    {0x81, L'\u00FC'}, {0x82, L'\u00E9'}, {0x84, L'\u00E4'}, {0x8E, L'\u00C4'},
    {0x94, L'\u00F6'}, {0x99, L'\u00D6'}, {0x9A, L'\u00DC'}, {0xE1, L'\u00DF'},
};

// Only a prefix at position 0 is removed: "\\?\C:\DOS" becomes "C:\DOS". Paths without it come
// back unchanged.
std::wstring withoutPrefix(const std::wstring& path) { return path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path; }

// Leading, doubled and trailing backslashes give no empty parts: "\DOS\\SUB\" yields "DOS" and
// "SUB". The parts are copies, so they may outlive the view.
std::vector<std::wstring> componentsOf(std::wstring_view path) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The alias counts as a second name. Without the test for an empty alias, an empty name would
// match each entry that has none.
bool sameName(const FakeEntry& e, const std::wstring& name) {
  std::wstring upper = upperAsciiWide(name);
  return upperAsciiWide(e.name) == upper || (!e.alias.empty() && upperAsciiWide(e.alias) == upper);
}

WinFindData dataOf(const FakeEntry& e) {
  WinFindData d;
  d.attributes = e.attributes;
  d.lastWriteTime = e.lastWriteTime;
  d.size = e.size;
  d.reparseTag = e.reparseTag;
  d.name = e.name;
  d.alias = e.alias;
  return d;
}

}  // namespace

// Gives the time in 100-nanosecond units since 1601-01-01. Years are counted from March, which
// puts the leap day at the end of the year. Traced for 1601-01-01: y is 1600, era 4, yoe 0, mp 10,
// doy and doe 306, so days is 4 * 146097 + 306 - 584694 = 0. Earlier dates would give a negative
// count, which the unsigned result cannot hold.
uint64_t fileTimeOf(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1601-01-01 to the date (days_from_civil, shifted).
  int y = month <= 2 ? year - 1 : year;
  int era = y / 400;
  int yoe = y - era * 400;
  int mp = (month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: April has mp 1 and
  // gives 155 / 5 = 31.
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = int64_t(era) * 146097 + doe - 584694;
  int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return uint64_t(seconds) * 10000000;
}

FakeWin32::FakeWin32() {
  drive(L'C');
  resizeScreen(80, 25);
  locale = {{win::localeIDate, L"0"}, {win::localeSThousand, L","}, {win::localeSDecimal, L"."},
            {win::localeSDate, L"-"}, {win::localeSTime, L":"},     {win::localeITime, L"0"}};
  setEnvironment({L"=C:=C:\\", L"ComSpec=C:\\WINDOWS\\system32\\cmd.exe", L"Path=C:\\WINDOWS"});
}

// Creates the drive on first use, whereas the query methods look letters up without adding them.
// The letter is stored as given, and find looks for upper case, so register drives in upper case.
FakeDrive& FakeWin32::drive(wchar_t letter) { return drives_[letter]; }

// Replaces the whole block. Each variable is followed by its own NUL, and no further NUL is
// appended to mark the end of the list.
void FakeWin32::setEnvironment(const std::vector<std::wstring>& variables) {
  environment_.clear();
  for (const std::wstring& v : variables) {
    environment_ += v;
    environment_ += L'\0';
  }
}

// Returns null for a path without a drive letter, such as a network path, and for an unknown drive
// or a missing part. The result points into the parent's list of children, so adding or deleting
// entries there can invalidate it.
FakeEntry* FakeWin32::find(const std::wstring& full) {
  std::wstring path = withoutPrefix(full);
  if (path.size() < 2 || path[1] != L':') return nullptr;
  auto d = drives_.find(wchar_t(upperAsciiWide(path.substr(0, 1))[0]));
  if (d == drives_.end()) return nullptr;
  FakeEntry* at = &d->second.root;
  for (const std::wstring& part : componentsOf(std::wstring_view(path).substr(2))) {
    // This is tested before each further step down, so a path that continues below a file fails,
    // while a junction that is the last part is returned itself rather than followed.
    if ((at->attributes & win::fileAttributeDirectory) == 0) return nullptr;
    // A junction leads back to the root of its drive.
    if (at->reparseTag == win::reparseTagMountPoint) at = &d->second.root;
    auto next =
        std::find_if(at->children.begin(), at->children.end(), [&](const FakeEntry& e) { return sameName(e, part); });
    if (next == at->children.end()) return nullptr;
    at = &*next;
  }
  return at;
}

// Splits off the last name and looks up what precedes it: "C:\DOS\A.TXT" gives the entry of
// "C:\DOS" and the leaf "A.TXT". The leaf is set even if the parent is missing, but not if the
// path has no backslash. The parent may turn out to be a file; callers that care must check.
FakeEntry* FakeWin32::parentOf(const std::wstring& full, std::wstring& leaf) {
  std::wstring path = withoutPrefix(full);
  size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return nullptr;
  leaf = path.substr(slash + 1);
  return find(slash == 2 ? path.substr(0, 3) : path.substr(0, slash));
}

// Missing directories on the way are created with no alias and a zero time. The path needs a drive
// letter without the long-path prefix and at least one name after it. Duplicates are not detected:
// a second entry of the same name is appended, and lookups go on finding the first. Use the
// returned reference before the same directory's list changes again.
FakeEntry& FakeWin32::add(const std::wstring& path, uint32_t attributes, const std::wstring& alias, uint64_t size,
                          uint64_t lastWriteTime) {
  FakeEntry* at = &drive(path[0]).root;
  std::vector<std::wstring> parts = componentsOf(std::wstring_view(path).substr(2));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto next = std::find_if(at->children.begin(), at->children.end(),
                             [&](const FakeEntry& e) { return sameName(e, parts[i]); });
    if (next == at->children.end()) {
      at->children.push_back(FakeEntry{parts[i], L"", win::fileAttributeDirectory, 0, 0, 0, {}});
      // push_back may have moved the list, so the iterator is taken afresh instead of being
      // reused.
      next = at->children.end() - 1;
    }
    at = &*next;
  }
  at->children.push_back(FakeEntry{parts.back(), alias, attributes, lastWriteTime, size, 0, {}});
  return at->children.back();
}

FakeEntry& FakeWin32::directory(const std::wstring& path, const std::wstring& alias) {
  return add(path, win::fileAttributeDirectory, alias);
}

// Returns the whole listing at once, in the order the entries were added. The list is cleared
// first, so it is empty after a failure. Only a leaf of exactly "*" is a wildcard; any other leaf
// is compared as a literal name and gives at most one entry.
uint32_t FakeWin32::findAll(const std::wstring& pattern, std::vector<WinFindData>& entries) {
  pathsAsked.push_back(pattern);
  entries.clear();
  std::wstring path = withoutPrefix(pattern);
  // Without the long-path prefix a path may have at most 259 characters, as with MAX_PATH, which
  // counts the final NUL. Code that forgets the prefix therefore fails here as on Windows.
  if (path.size() > 259 && pattern.rfind(L"\\\\?\\", 0) != 0) return win::errorPathNotFound;
  std::wstring leaf;
  FakeEntry* parent = parentOf(pattern, leaf);
  if (parent == nullptr || (parent->attributes & win::fileAttributeDirectory) == 0) return win::errorPathNotFound;
  if (leaf == L"*") {
    bool root = path.size() == 4;  // "C:\*"
    // As on Windows, a drive's root has no "." and ".." entries, while other directories list them
    // first.
    if (!root) {
      entries.push_back(dataOf(FakeEntry{L".", L"", win::fileAttributeDirectory, parent->lastWriteTime, 0, 0, {}}));
      entries.push_back(dataOf(FakeEntry{L"..", L"", win::fileAttributeDirectory, 0, 0, 0, {}}));
    }
    for (const FakeEntry& e : parent->children) entries.push_back(dataOf(e));
    return 0;
  }
  for (const FakeEntry& e : parent->children) {
    if (sameName(e, leaf)) {
      entries.push_back(dataOf(e));
      return 0;
    }
  }
  return win::errorFileNotFound;
}

// The error tells a missing name from a missing directory: for "C:\DOS\NO" it is errorFileNotFound
// if "C:\DOS" exists, otherwise errorPathNotFound.
uint32_t FakeWin32::fileAttributes(const std::wstring& path, uint32_t& error) {
  pathsAsked.push_back(path);
  if (withoutPrefix(path).size() > 259 && path.rfind(L"\\\\?\\", 0) != 0) {
    error = win::errorPathNotFound;
    return win::invalidFileAttributes;
  }
  FakeEntry* e = find(path);
  if (e == nullptr) {
    std::wstring leaf;
    error = parentOf(path, leaf) != nullptr ? win::errorFileNotFound : win::errorPathNotFound;
    return win::invalidFileAttributes;
  }
  error = 0;
  return e->attributes;
}

uint32_t FakeWin32::deleteFile(const std::wstring& path) {
  pathsAsked.push_back(path);
  std::wstring leaf;
  FakeEntry* parent = parentOf(path, leaf);
  if (parent == nullptr) return win::errorPathNotFound;
  auto it = std::find_if(parent->children.begin(), parent->children.end(),
                         [&](const FakeEntry& e) { return sameName(e, leaf); });
  if (it == parent->children.end()) return win::errorFileNotFound;
  // Read-only files have to lose that attribute through setFileAttributes before they can be
  // deleted.
  if (it->attributes & (win::fileAttributeDirectory | win::fileAttributeReadOnly)) return win::errorAccessDenied;
  parent->children.erase(it);
  return 0;
}

uint32_t FakeWin32::removeDirectory(const std::wstring& path) {
  pathsAsked.push_back(path);
  std::wstring leaf;
  FakeEntry* parent = parentOf(path, leaf);
  if (parent == nullptr) return win::errorPathNotFound;
  auto it = std::find_if(parent->children.begin(), parent->children.end(),
                         [&](const FakeEntry& e) { return sameName(e, leaf); });
  if (it == parent->children.end()) return win::errorFileNotFound;
  if (it->attributes & win::fileAttributeReadOnly) return win::errorAccessDenied;  // as RemoveDirectoryW
  // Children are not removed along with the directory; the caller has to empty it first. A
  // directory that is both read-only and filled has already returned errorAccessDenied above.
  if (!it->children.empty()) return win::errorDirNotEmpty;
  parent->children.erase(it);
  return 0;
}

uint32_t FakeWin32::setFileAttributes(const std::wstring& path, uint32_t attributes) {
  pathsAsked.push_back(path);
  FakeEntry* e = find(path);
  if (e == nullptr) return win::errorFileNotFound;
  // The entry's directory bit survives whatever the caller passes, so clearing attributes cannot
  // turn a directory into a file. The other bits are replaced, not merged.
  e->attributes = (e->attributes & win::fileAttributeDirectory) | attributes;
  return 0;
}

uint32_t FakeWin32::logicalDrives() {
  uint32_t bits = 0;
  // Bit 0 stands for A, so C sets bit 2, the value 4. This relies on upper-case letters as keys.
  for (const auto& [letter, d] : drives_) bits |= 1u << (letter - L'A');
  return bits;
}

uint32_t FakeWin32::driveType(const std::wstring& root) {
  auto d = drives_.find(root[0]);
  return d == drives_.end() ? win::driveNoRootDir : d->second.type;
}

// Reports only whether the drive has a medium; no sizes are returned.
bool FakeWin32::diskFreeSpace(const std::wstring& root) {
  auto d = drives_.find(root[0]);
  return d != drives_.end() && d->second.media;
}

std::wstring FakeWin32::queryDosDevice(wchar_t letter) {
  auto d = drives_.find(letter);
  return d == drives_.end() ? L"" : d->second.dosDevice;
}

std::wstring FakeWin32::networkConnection(wchar_t letter) {
  auto d = drives_.find(letter);
  return d == drives_.end() ? L"" : d->second.network;
}

std::wstring FakeWin32::fileSystemOf(const std::wstring& path) {
  std::wstring plain = withoutPrefix(path);
  // An empty path is looked up as '?', which avoids reading a first character that is not there.
  auto d = drives_.find(plain.empty() ? L'?' : plain[0]);
  return d == drives_.end() ? L"" : d->second.fileSystem;
}

uint32_t FakeWin32::runChild(const std::wstring& application, const std::wstring& commandLine,
                             const std::wstring& environment, const std::wstring& directory, uint32_t& exitCode) {
  // Recorded before the error check, so a test also sees attempts that failed to start. In that
  // case exitCode is left untouched.
  children.push_back({application, commandLine, environment, directory});
  if (childStartError != 0) return childStartError;
  exitCode = childExitCode;
  return 0;
}

std::wstring FakeWin32::oemToWide(std::string_view bytes) {
  std::wstring out;
  for (unsigned char c : bytes) {
    // Bytes from 80h up that the table lacks become U+FFFD. wideToOem has no entry for that
    // character, so such text cannot be converted back.
    wchar_t w = c < 0x80 ? wchar_t(c) : L'\uFFFD';
    for (const auto& [b, u] : cp437) {
      if (b == c) w = u;
    }
    out += w;
  }
  return out;
}

// Stops at the first character the table lacks and returns false; bytes then holds what was
// converted before it.
bool FakeWin32::wideToOem(std::wstring_view text, std::string& bytes) {
  bytes.clear();
  for (wchar_t c : text) {
    if (c < 0x80) {
      bytes += char(c);
      continue;
    }
    auto it = std::find_if(std::begin(cp437), std::end(cp437), [c](const auto& p) { return p.second == c; });
    if (it == std::end(cp437)) return false;
    bytes += char(it->first);
  }
  return true;
}

// Applies the offset in force at the given time: April to October, judged by the UTC month, is
// summer. The factor 36000000000 is one hour in 100-nanosecond units. With summerHours at 1, noon
// on 1 July becomes 13:00 and noon on 1 January stays.
bool FakeWin32::utcToLocal(uint64_t fileTime, WinTime& local) {
  WinTime utc = calendarOf(fileTime);
  bool summer = utc.month >= 4 && utc.month <= 10;
  local = calendarOf(fileTime + uint64_t(summer ? summerHours : 0) * 36000000000ull);
  return true;
}

// Uses one offset for every date, unlike utcToLocal, so the two can differ for the same file time.
bool FakeWin32::utcToLocalToday(uint64_t fileTime, WinTime& local) {
  local = calendarOf(fileTime + uint64_t(todayBiasHours) * 36000000000ull);
  return true;
}

std::wstring FakeWin32::localeInfo(uint32_t localeType) {
  auto it = locale.find(localeType);
  return it == locale.end() ? L"" : it->second;
}

win::HandleKind FakeWin32::handleKind(int handle) {
  return handle >= 0 && handle < 5 ? kinds[handle] : win::HandleKind::None;
}

uint32_t FakeWin32::writeFile(int handle, const char* data, size_t length) {
  if (handle < 0 || handle > 3) return 6;
  // A preset error fails the write before anything is stored, so written holds only the data of
  // successful writes.
  if (writeErrorOf[handle] != 0) return writeErrorOf[handle];
  written[handle].append(data, length);
  return 0;
}

// Blanks all cells and makes the window cover the whole buffer; its edges are inclusive, so 80
// columns give a right edge of 79. The cursor keeps its position, so after shrinking the screen it
// must be set inside the new size before writing.
void FakeWin32::resizeScreen(int16_t columns, int16_t rows) {
  screen.columns = columns;
  screen.rows = rows;
  screen.windowLeft = 0;
  screen.windowRight = int16_t(columns - 1);
  screen.windowTop = 0;
  screen.windowBottom = int16_t(rows - 1);
  cells.assign(size_t(columns) * size_t(rows), L' ');
  cellAttributes.assign(cells.size(), 0x07);
}

std::wstring FakeWin32::screenLine(int16_t row) const {
  std::wstring line(cells.begin() + row * screen.columns, cells.begin() + (row + 1) * screen.columns);
  while (!line.empty() && line.back() == L' ') line.pop_back();
  return line;
}

// Queues a press and its release, as a real console does, so the code that reads keys has to skip
// the release.
void FakeWin32::typeKey(uint16_t scanCode, wchar_t character, uint32_t controlState) {
  WinKeyEvent down;
  down.keyDown = true;
  down.virtualScanCode = scanCode;
  down.character = character;
  down.controlKeyState = controlState;
  input.push_back(down);
  WinKeyEvent up = down;
  up.keyDown = false;
  input.push_back(up);
}

bool FakeWin32::consoleInfo(WinConsoleInfo& info) {
  info = screen;
  return true;
}

void FakeWin32::setCursorPosition(int16_t column, int16_t row) {
  screen.cursorColumn = column;
  screen.cursorRow = row;
}

void FakeWin32::writeConsole(std::wstring_view text) {
  // Wrapping follows bit 0x02 of the mode stored for handle 3, which setConsoleMode can change.
  bool wrap = (modes[3] & 0x02) != 0;
  for (wchar_t c : text) {
    if (c == L'\r') {
      screen.cursorColumn = 0;
    } else if (c == L'\n') {
      // A line feed keeps the column. On the last row the text scrolls instead: the first row is
      // erased and a blank one appended, in both arrays alike, so their size and the index
      // calculation stay valid.
      if (screen.cursorRow + 1 < screen.rows) {
        ++screen.cursorRow;
      } else {
        cells.erase(cells.begin(), cells.begin() + screen.columns);
        cells.insert(cells.end(), size_t(screen.columns), L' ');
        cellAttributes.erase(cellAttributes.begin(), cellAttributes.begin() + screen.columns);
        cellAttributes.insert(cellAttributes.end(), size_t(screen.columns), uint16_t(0x07));
      }
    } else if (c == L'\b') {
      // Moves the cursor without erasing the character, and stops at column 0.
      if (screen.cursorColumn > 0) --screen.cursorColumn;
    } else if (c != L'\a') {
      size_t at = size_t(screen.cursorRow) * size_t(screen.columns) + size_t(screen.cursorColumn);
      cells[at] = c;
      cellAttributes[at] = screen.attributes;
      // Without wrapping the cursor stays in the last column, and further characters overwrite
      // that cell.
      if (screen.cursorColumn + 1 < screen.columns) {
        ++screen.cursorColumn;
      } else if (wrap) {
        screen.cursorColumn = 0;
        // Reuses the line-feed branch for its scrolling. The wrap happens as soon as the last
        // column is filled, so on an 80 by 25 screen a character in column 79 of row 24 scrolls at
        // once.
        writeConsole(L"\n");
      }
    }
  }
}

// Runs on into following rows and is cut off at the end of the buffer: on 80 columns, four cells
// from column 78 of row 0 end in column 1 of row 1. The cursor does not move.
void FakeWin32::fillOutput(wchar_t c, uint16_t attribute, uint16_t count, int16_t column, int16_t row) {
  size_t at = size_t(row) * size_t(screen.columns) + size_t(column);
  for (uint16_t i = 0; i < count && at < cells.size(); ++i, ++at) {
    cells[at] = c;
    cellAttributes[at] = attribute;
  }
}

bool FakeWin32::readCell(int16_t column, int16_t row, wchar_t& c, uint16_t& attribute) {
  size_t at = size_t(row) * size_t(screen.columns) + size_t(column);
  if (at >= cells.size()) return false;
  c = cells[at];
  attribute = cellAttributes[at];
  return true;
}

bool FakeWin32::getConsoleMode(int handle, uint32_t& mode) {
  // A handle whose kind is not Console has no mode, which is how callers can notice redirected
  // input or output.
  if (handle < 0 || handle > 4 || kinds[handle] != win::HandleKind::Console) return false;
  mode = modes[handle];
  return true;
}

void FakeWin32::setConsoleMode(int handle, uint32_t mode) {
  if (handle >= 0 && handle < 5) modes[handle] = mode;
}

// Takes the oldest event and returns true; with nothing queued it returns false and leaves isKey
// and key as they were. A timeout of 0 merely polls, without calling the handler.
bool FakeWin32::readInput(int timeoutMs, bool& isKey, WinKeyEvent& key) {
  if (input.empty()) {
    // Nothing more typed: a wait ends as if the user pressed Ctrl-Break, so
    // that no test waits for ever.
    if (timeoutMs != 0 && ctrlHandler != nullptr) ctrlHandler(1);
    return false;
  }
  key = input.front();
  input.pop_front();
  isKey = true;
  return true;
}
