/*
 * Carries out the host's file, process, text, time and console requests with Windows calls and
 * copies the results into the plain types of the interface. Console drawing and key reading go
 * through handle(), which opens the console itself on first use, so they still work when the
 * standard handles are redirected. Two process-wide atomics link setCtrlHandler, runChild and
 * consoleCtrl: the first stores the host's handler, the second marks the time a child runs, and
 * the third reads both when Ctrl-C or Ctrl-Break arrives.
 */
#include "host/windows/win32_system.h"

#include <windows.h>
#include <winnetwk.h>

#include <atomic>

namespace {

// The high half moves up 32 bits: high 1 and low 5 give 0x100000005. fileTimeOf splits the value
// again.
uint64_t fileTimeValue(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

FILETIME fileTimeOf(uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = DWORD(value);
  t.dwHighDateTime = DWORD(value >> 32);
  return t;
}

// The weekday and the milliseconds are dropped, as WinTime has no place for them.
WinTime winTimeOf(const SYSTEMTIME& s) {
  WinTime t;
  t.year = s.wYear;
  t.month = s.wMonth;
  t.day = s.wDay;
  t.hour = s.wHour;
  t.minute = s.wMinute;
  t.second = s.wSecond;
  return t;
}

// The console control handler: Ctrl-C and Ctrl-Break go to the host's
// handler, which turns them into keys; while a child runs they are the
// child's alone.
std::atomic<bool (*)(uint32_t)> ctrlHandler{nullptr};
// Atomic, like ctrlHandler, because Windows calls consoleCtrl on a thread of its own while the
// main thread changes these values.
std::atomic<bool> childRunning{false};

// TRUE means the event is dealt with; FALSE passes it to the next handler, and the default one
// ends the process. Close, logoff and shutdown events are therefore left to Windows.
BOOL WINAPI consoleCtrl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The child shares the console and gets the event itself. Answering TRUE here keeps the host
  // alive while it waits, and the host's handler sees nothing.
  if (childRunning.load()) return TRUE;
  bool (*handler)(uint32_t) = ctrlHandler.load();
  return handler != nullptr && handler(event == CTRL_C_EVENT ? 0 : 1) ? TRUE : FALSE;
}

}  // namespace

Win32System::Win32System() {
  // The "fail" answer to every critical error, as INT 24h would give it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// Only the two console handles are closed. Those from GetStdHandle belong to the process and were
// not opened here.
Win32System::~Win32System() {
  if (consoleOutput_ != nullptr) CloseHandle(consoleOutput_);
  if (consoleInput_ != nullptr) CloseHandle(consoleInput_);
}

// Numbers 0 to 2 are the standard handles, asked for afresh each time; 3 is the console's screen
// buffer and 4 its input. A failed open is stored as INVALID_HANDLE_VALUE, which is not null, so
// it is not tried again.
void* Win32System::handle(int number) {
  switch (number) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    case 3:
      if (consoleOutput_ == nullptr) {
        // Read access is needed beside write access, since consoleInfo and readCell query the
        // screen buffer through this handle.
        consoleOutput_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
      }
      return consoleOutput_;
    case 4:
      if (consoleInput_ == nullptr) {
        consoleInput_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
      }
      return consoleInput_;
    default: return INVALID_HANDLE_VALUE;
  }
}

uint32_t Win32System::findAll(const std::wstring& pattern, std::vector<WinFindData>& entries) {
  entries.clear();
  WIN32_FIND_DATAW data;
  // The standard information level is needed for the alias: the basic level leaves
  // cAlternateFileName empty.
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return GetLastError();
  do {
    WinFindData e;
    e.attributes = data.dwFileAttributes;
    e.lastWriteTime = fileTimeValue(data.ftLastWriteTime);
    e.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // dwReserved0 holds a reparse tag only when the reparse attribute is set, so it is ignored
    // otherwise.
    e.reparseTag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
    e.name = data.cFileName;
    e.alias = data.cAlternateFileName;
    entries.push_back(std::move(e));
  } while (FindNextFileW(find, &data));
  // Read before FindClose, which could overwrite the last error. Running out of entries is the
  // normal end and becomes 0; another error is returned with the entries gathered so far still in
  // place.
  uint32_t error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

uint32_t Win32System::fileAttributes(const std::wstring& path, uint32_t& error) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  return attributes;
}

uint32_t Win32System::deleteFile(const std::wstring& path) { return DeleteFileW(path.c_str()) ? 0 : GetLastError(); }

uint32_t Win32System::removeDirectory(const std::wstring& path) {
  return RemoveDirectoryW(path.c_str()) ? 0 : GetLastError();
}

uint32_t Win32System::setFileAttributes(const std::wstring& path, uint32_t attributes) {
  // Windows expresses "no attributes" as FILE_ATTRIBUTE_NORMAL, so clearing the last attribute has
  // to be passed on as that value.
  return SetFileAttributesW(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) ? 0 : GetLastError();
}

std::wstring Win32System::currentDirectory() {
  // The first call returns the size with the NUL, the second the length without it: "C:\src" gives
  // 7, then 6. If the directory has grown longer in between, the second result is not below size
  // and the text comes back empty.
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring text(size, L'\0');
  DWORD length = GetCurrentDirectoryW(size, text.data());
  text.resize(length < size ? length : 0);
  return text;
}

uint32_t Win32System::replaceFile(const std::wstring& path, std::string_view bytes) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // Directories, reparse points and devices are refused before anything is written. When the
  // attributes cannot be read, as for an absent file, the work goes on and the later calls report
  // any error.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  // The temporary file sits in the target's own directory, so the move stays on one volume;
  // MoveFileExW is not given the flag that would let it copy across volumes.
  std::wstring temporary = path + L".delver-new";
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  // The bytes are flushed before the move, so the old file is not replaced until the new content
  // has been handed to the disk.
  BOOL wrote = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size() &&
               FlushFileBuffers(file);
  uint32_t error = wrote ? 0 : GetLastError();
  // The file was opened with no sharing, so the move could not succeed while this handle is open.
  CloseHandle(file);
  if (error == 0 && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) error = GetLastError();
  // The error is already saved, so this clean-up cannot change what is returned. The target keeps
  // its old content when a step before the move fails.
  if (error != 0) DeleteFileW(temporary.c_str());
  return error;
}

uint32_t Win32System::logicalDrives() { return GetLogicalDrives(); }

uint32_t Win32System::driveType(const std::wstring& root) { return GetDriveTypeW(root.c_str()); }

bool Win32System::diskFreeSpace(const std::wstring& root) {
  DWORD sectors, bytes, free, total;
  // Only success counts; the figures are required by the call and then dropped.
  return GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free, &total) != 0;
}

std::wstring Win32System::queryDosDevice(wchar_t letter) {
  wchar_t device[3] = {letter, L':', 0};
  wchar_t target[1024];
  DWORD length = QueryDosDeviceW(device, target, 1024);
  // QueryDosDeviceW may return several strings, each with its NUL. Building from the pointer keeps
  // the first, which is the mapping now in force.
  return length == 0 ? std::wstring() : std::wstring(target);
}

std::wstring Win32System::networkConnection(wchar_t letter) {
  wchar_t device[3] = {letter, L':', 0};
  wchar_t name[1024];
  DWORD size = 1024;
  return WNetGetConnectionW(device, name, &size) == NO_ERROR ? std::wstring(name) : std::wstring();
}

std::wstring Win32System::fileSystemOf(const std::wstring& path) {
  wchar_t volume[MAX_PATH + 1];
  // GetVolumeInformationW wants a volume's root, not any path. Asking for the mount point first
  // also gives the right volume for a folder where another one is mounted.
  if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1)) return L"";
  wchar_t system[MAX_PATH + 1];
  if (!GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1)) return L"";
  return system;
}

std::wstring Win32System::commandLine() { return GetCommandLineW(); }

std::wstring Win32System::environmentStrings() {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return L"";
  // Steps over one string and its NUL at a time until it meets the empty string that ends the
  // block. For A=1 and BC=2 it moves 4 and then 5 characters.
  const wchar_t* end = block;
  while (*end != L'\0') end += wcslen(end) + 1;
  // The length is given because the text holds NULs inside. The last string keeps its NUL, but the
  // block's closing NUL is not counted.
  std::wstring text(block, size_t(end - block));
  FreeEnvironmentStringsW(block);
  return text;
}

uint32_t Win32System::runChild(const std::wstring& application, const std::wstring& commandLine,
                               const std::wstring& environment, const std::wstring& directory, uint32_t& exitCode) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::wstring line = commandLine;  // CreateProcessW may write to it
  std::wstring block = environment;
  // Set before the start, so that a Ctrl-C arriving just as the child begins does not reach the
  // host's handler. The flag works only while setCtrlHandler has consoleCtrl installed.
  childRunning = true;
  // The string's own terminator serves as the NUL that closes the environment block. An empty
  // directory becomes null, which starts the child in the host's current directory.
  BOOL started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                block.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  if (!started) {
    childRunning = false;
    return GetLastError();
  }
  // Blocks without a time limit. Only after the child has ended is the exit code final and the
  // flag cleared.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  childRunning = false;
  exitCode = code;
  return 0;
}

uint32_t Win32System::oemCodePage() { return GetOEMCP(); }

std::wstring Win32System::oemToWide(std::string_view bytes) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (bytes.empty()) return L"";
  // The first call only measures, the second fills the buffer. With the length passed in, no NUL
  // is expected or added.
  int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring text(size_t(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), int(bytes.size()), text.data(), length);
  return text;
}

bool Win32System::wideToOem(std::wstring_view text, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return true;
  BOOL lost = FALSE;
  // Without the no-best-fit flag, a character lacking its own byte could quietly turn into a
  // similar one. With it, the default character is used and lost is set, so the measuring call can
  // already refuse the text, leaving bytes empty.
  int length =
      WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr, 0, nullptr, &lost);
  if (length <= 0 || lost) return false;
  bytes.resize(size_t(length));
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), bytes.data(), length, nullptr,
                      &lost);
  return !lost;
}

bool Win32System::utcToLocal(uint64_t fileTime, WinTime& local) {
  FILETIME t = fileTimeOf(fileTime);
  SYSTEMTIME utc, converted;
  if (!FileTimeToSystemTime(&t, &utc)) return false;
  // The Ex form follows the zone's rules of each year; where the system
  // lacks it (wine 8), the zone's present rules, still by the date's season.
  using ToLocalEx = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, SYSTEMTIME*);
  // Looked up at run time so the program still loads where kernel32 lacks the function; the static
  // keeps the result for later calls. The null zone passed below means the one now set.
  static const auto toLocalEx = reinterpret_cast<ToLocalEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SystemTimeToTzSpecificLocalTimeEx")));
  BOOL done = toLocalEx != nullptr ? toLocalEx(nullptr, &utc, &converted)
                                   : SystemTimeToTzSpecificLocalTime(nullptr, &utc, &converted);
  if (!done) return false;
  local = winTimeOf(converted);
  return true;
}

bool Win32System::utcToLocalToday(uint64_t fileTime, WinTime& local) {
  FILETIME t = fileTimeOf(fileTime), l;
  SYSTEMTIME s;
  // The shift to local time comes first, on the raw file time, and uses the present bias whatever
  // the date. On failure local is left as it was.
  if (!FileTimeToLocalFileTime(&t, &l) || !FileTimeToSystemTime(&l, &s)) return false;
  local = winTimeOf(s);
  return true;
}

WinTime Win32System::localNow() {
  SYSTEMTIME s;
  GetLocalTime(&s);
  return winTimeOf(s);
}

std::wstring Win32System::localeInfo(uint32_t localeType) {
  wchar_t value[128];
  int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, localeType, value, 128);
  // The returned length counts the NUL: a decimal sign "." gives 2, and one character is kept.
  return length > 0 ? std::wstring(value, size_t(length - 1)) : std::wstring();
}

uint64_t Win32System::ticks() { return GetTickCount64(); }

win::HandleKind Win32System::handleKind(int number) {
  HANDLE h = handle(number);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return win::HandleKind::None;
  DWORD mode;
  // Tested before GetFileType, which reports a console as a character device too. What remains
  // under FILE_TYPE_CHAR is a device such as NUL.
  if (GetConsoleMode(h, &mode)) return win::HandleKind::Console;
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR: return win::HandleKind::CharacterDevice;
    case FILE_TYPE_PIPE: return win::HandleKind::Pipe;
    case FILE_TYPE_DISK: return win::HandleKind::DiskFile;
    default: return win::HandleKind::None;
  }
}

uint32_t Win32System::writeFile(int number, const char* data, size_t length) {
  HANDLE h = handle(number);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (length > 0) {
    // WriteFile takes a 32-bit count, so a longer buffer goes out in pieces of at most 1 GiB. A
    // short write, as a pipe may give, is continued from where it stopped.
    DWORD chunk = length > 0x40000000 ? 0x40000000 : DWORD(length);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return GetLastError();
    // A write that succeeds with no bytes would otherwise repeat this loop for ever.
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    length -= written;
  }
  return 0;
}

bool Win32System::consoleInfo(WinConsoleInfo& info) {
  CONSOLE_SCREEN_BUFFER_INFO c;
  if (!GetConsoleScreenBufferInfo(handle(3), &c)) return false;
  info.columns = c.dwSize.X;
  info.rows = c.dwSize.Y;
  info.cursorColumn = c.dwCursorPosition.X;
  info.cursorRow = c.dwCursorPosition.Y;
  info.attributes = c.wAttributes;
  info.windowLeft = c.srWindow.Left;
  info.windowTop = c.srWindow.Top;
  info.windowRight = c.srWindow.Right;
  info.windowBottom = c.srWindow.Bottom;
  return true;
}

void Win32System::setTextAttribute(uint16_t attributes) { SetConsoleTextAttribute(handle(3), attributes); }

void Win32System::setCursorPosition(int16_t column, int16_t row) {
  SetConsoleCursorPosition(handle(3), COORD{column, row});
}

void Win32System::writeConsole(std::wstring_view text) {
  DWORD written = 0;
  WriteConsoleW(handle(3), text.data(), DWORD(text.size()), &written, nullptr);
}

void Win32System::fillOutput(wchar_t c, uint16_t attribute, uint16_t count, int16_t column, int16_t row) {
  DWORD written = 0;
  // Characters and colours are filled by separate calls over the same cells. A count that passes
  // the end of the row carries on in the next one.
  FillConsoleOutputCharacterW(handle(3), c, count, COORD{column, row}, &written);
  FillConsoleOutputAttribute(handle(3), attribute, count, COORD{column, row}, &written);
}

bool Win32System::readCell(int16_t column, int16_t row, wchar_t& c, uint16_t& attribute) {
  DWORD read = 0;
  WORD a = 0;
  // For a cell outside the buffer the call can succeed and read nothing, hence the check on the
  // count.
  if (!ReadConsoleOutputCharacterW(handle(3), &c, 1, COORD{column, row}, &read) || read != 1) return false;
  if (!ReadConsoleOutputAttribute(handle(3), &a, 1, COORD{column, row}, &read) || read != 1) return false;
  attribute = a;
  return true;
}

bool Win32System::getConsoleMode(int number, uint32_t& mode) {
  DWORD m = 0;
  if (!GetConsoleMode(handle(number), &m)) return false;
  mode = m;
  return true;
}

void Win32System::setConsoleMode(int number, uint32_t mode) { SetConsoleMode(handle(number), mode); }

size_t Win32System::pendingInput() {
  DWORD count = 0;
  // Counts every waiting record, mouse and window events included, so a result above 0 does not
  // promise a key.
  if (!GetNumberOfConsoleInputEvents(handle(4), &count)) return 0;
  return count;
}

bool Win32System::readInput(int timeoutMs, bool& isKey, WinKeyEvent& key) {
  HANDLE input = handle(4);
  // A timeout of 0 only polls. A failed wait gives false, just like one that ran out.
  if (WaitForSingleObject(input, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) != WAIT_OBJECT_0) return false;
  INPUT_RECORD record;
  DWORD read = 0;
  if (!ReadConsoleInputW(input, &record, 1, &read) || read != 1) return false;
  // Other records are removed from the queue and also return true, with key left untouched, so
  // callers must look at isKey before key.
  isKey = record.EventType == KEY_EVENT;
  if (isKey) {
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    key.keyDown = k.bKeyDown != 0;
    key.repeatCount = k.wRepeatCount;
    key.virtualKeyCode = k.wVirtualKeyCode;
    key.virtualScanCode = k.wVirtualScanCode;
    key.character = k.uChar.UnicodeChar;
    key.controlKeyState = k.dwControlKeyState;
  }
  return true;
}

void Win32System::setCtrlHandler(bool (*handler)(uint32_t event)) {
  // Stored before consoleCtrl is installed, so the first event already finds it. On removal the
  // pointer is cleared first, and an event in between is passed on as not taken.
  ctrlHandler = handler;
  SetConsoleCtrlHandler(consoleCtrl, handler != nullptr ? TRUE : FALSE);
}
