// Win32Api: every Win32 call the Windows host makes, as one interface, in
// plain types, so that the host builds and is tested anywhere against a
// fake (tests/win/fake_win32) and Win32System (win32_system.cpp) forwards
// to kernel32, user32 and mpr on Windows. Texts are UTF-16 in std::wstring
// (wchar_t is 16 bits there, 32 bits in the fake); times are FILETIMEs:
// 100 ns units since 1601-01-01.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The Win32 values the host reads, under their Win32 names.
namespace win {
inline constexpr uint32_t fileAttributeReadOnly = 0x01;
inline constexpr uint32_t fileAttributeHidden = 0x02;
inline constexpr uint32_t fileAttributeSystem = 0x04;
inline constexpr uint32_t fileAttributeDirectory = 0x10;
inline constexpr uint32_t fileAttributeArchive = 0x20;
inline constexpr uint32_t fileAttributeReparsePoint = 0x400;
inline constexpr uint32_t invalidFileAttributes = 0xFFFFFFFF;
inline constexpr uint32_t reparseTagNameSurrogate = 0x20000000;  // IsReparseTagNameSurrogate
inline constexpr uint32_t reparseTagMountPoint = 0xA0000003;     // junctions, volume mounts
inline constexpr uint32_t reparseTagSymlink = 0xA000000C;

inline constexpr uint32_t errorFileNotFound = 2;
inline constexpr uint32_t errorPathNotFound = 3;
inline constexpr uint32_t errorAccessDenied = 5;
inline constexpr uint32_t errorNoMoreFiles = 18;
inline constexpr uint32_t errorNotReady = 21;
inline constexpr uint32_t errorSharingViolation = 32;
inline constexpr uint32_t errorBadNetPath = 53;
inline constexpr uint32_t errorFileExists = 80;
inline constexpr uint32_t errorInvalidName = 123;
inline constexpr uint32_t errorDirNotEmpty = 145;

inline constexpr uint32_t driveUnknown = 0, driveNoRootDir = 1, driveRemovable = 2, driveFixed = 3, driveRemote = 4,
                          driveCdRom = 5, driveRamDisk = 6;

inline constexpr uint32_t statusControlCExit = 0xC000013A;

// LOCALE_* numbers of GetLocaleInfoEx.
inline constexpr uint32_t localeIDate = 0x21, localeSThousand = 0x0F, localeSDecimal = 0x0E, localeSDate = 0x1D,
                          localeSTime = 0x1E, localeITime = 0x23, localeSCurrency = 0x14;

// Standard handles: what GetFileType and GetConsoleMode say of one.
enum class HandleKind { Console, CharacterDevice, DiskFile, Pipe, None };
}  // namespace win

// WIN32_FIND_DATAW as the host reads it.
struct WinFindData {
  uint32_t attributes = 0;
  uint64_t lastWriteTime = 0;
  uint64_t size = 0;
  uint32_t reparseTag = 0;  // dwReserved0 when the reparse bit is set
  std::wstring name;        // cFileName
  std::wstring alias;       // cAlternateFileName: empty when Windows gave none
};

// SYSTEMTIME.
struct WinTime {
  uint16_t year = 1601, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// One console input record, the key events of it (KEY_EVENT_RECORD).
struct WinKeyEvent {
  bool keyDown = false;
  uint16_t repeatCount = 1;
  uint16_t virtualKeyCode = 0;
  uint16_t virtualScanCode = 0;
  wchar_t character = 0;
  uint32_t controlKeyState = 0;  // bits of RIGHT_ALT 1, LEFT_ALT 2, RIGHT_CTRL 4, LEFT_CTRL 8, SHIFT 10h
};

// The console screen buffer as GetConsoleScreenBufferInfo tells it.
struct WinConsoleInfo {
  int16_t columns = 80, rows = 25;           // dwSize
  int16_t cursorColumn = 0, cursorRow = 0;   // dwCursorPosition
  uint16_t attributes = 0x07;                // wAttributes
  int16_t windowTop = 0, windowBottom = 24;  // srWindow
  int16_t windowLeft = 0, windowRight = 79;
};

class Win32Api {
 public:
  virtual ~Win32Api() = default;

  // --- Directories and files ---
  // FindFirstFileExW(FindExInfoStandard, FindExSearchNameMatch,
  // FIND_FIRST_EX_LARGE_FETCH) and FindNextFileW until ERROR_NO_MORE_FILES:
  // every entry of `pattern` in the order the file system gives; 0 or the
  // Win32 error of the first call.
  virtual uint32_t findAll(const std::wstring& pattern, std::vector<WinFindData>& entries) = 0;
  // GetFileAttributesW: invalidFileAttributes with `error` when it fails.
  virtual uint32_t fileAttributes(const std::wstring& path, uint32_t& error) = 0;
  // DeleteFileW, RemoveDirectoryW, SetFileAttributesW: 0 or the Win32 error.
  virtual uint32_t deleteFile(const std::wstring& path) = 0;
  virtual uint32_t removeDirectory(const std::wstring& path) = 0;
  virtual uint32_t setFileAttributes(const std::wstring& path, uint32_t attributes) = 0;
  // GetCurrentDirectoryW.
  virtual std::wstring currentDirectory() = 0;
  // Writes a file whole or not at all: a temporary file beside it
  // (CreateFileW, WriteFile), moved into place (MoveFileExW); only where
  // the path is a regular file or absent. 0 or the Win32 error.
  virtual uint32_t replaceFile(const std::wstring& path, std::string_view bytes) = 0;

  // --- Drives and volumes ---
  virtual uint32_t logicalDrives() = 0;                        // GetLogicalDrives
  virtual uint32_t driveType(const std::wstring& root) = 0;    // GetDriveTypeW
  virtual bool diskFreeSpace(const std::wstring& root) = 0;    // GetDiskFreeSpaceW: false with no media
  virtual std::wstring queryDosDevice(wchar_t letter) = 0;     // QueryDosDeviceW of "X:"
  virtual std::wstring networkConnection(wchar_t letter) = 0;  // WNetGetConnectionW of "X:"; empty: none
  // GetVolumePathNameW then GetVolumeInformationW: the file system's name
  // ("NTFS", "FAT32"); empty when unknown.
  virtual std::wstring fileSystemOf(const std::wstring& path) = 0;

  // --- Process ---
  virtual std::wstring commandLine() = 0;  // GetCommandLineW
  // GetEnvironmentStringsW: NAME=value strings, each ended by a NUL.
  virtual std::wstring environmentStrings() = 0;
  // CreateProcessW(application, commandLine, handles inherited,
  // CREATE_UNICODE_ENVIRONMENT, environment, directory), then the wait:
  // 0 and the exit code, or the Win32 error of the start. Ctrl-C and
  // Ctrl-Break are the child's while it runs.
  virtual uint32_t runChild(const std::wstring& application, const std::wstring& commandLine,
                            const std::wstring& environment, const std::wstring& directory, uint32_t& exitCode) = 0;

  // --- Text: the OEM code page ---
  virtual uint32_t oemCodePage() = 0;  // GetOEMCP
  // MultiByteToWideChar(CP_OEMCP).
  virtual std::wstring oemToWide(std::string_view bytes) = 0;
  // WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS): false when a
  // character has no byte of its own there.
  virtual bool wideToOem(std::wstring_view text, std::string& bytes) = 0;

  // --- Time and locale ---
  // FileTimeToSystemTime then SystemTimeToTzSpecificLocalTimeEx(nullptr):
  // with the time-zone rules of that date.
  virtual bool utcToLocal(uint64_t fileTime, WinTime& local) = 0;
  // FileTimeToLocalFileTime then FileTimeToSystemTime: today's bias, which
  // Windows used to turn a FAT time into UTC.
  virtual bool utcToLocalToday(uint64_t fileTime, WinTime& local) = 0;
  virtual WinTime localNow() = 0;                            // GetLocalTime
  virtual std::wstring localeInfo(uint32_t localeType) = 0;  // GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT)
  virtual uint64_t ticks() = 0;                              // GetTickCount64, ms

  // --- Standard handles (0 input, 1 output, 2 error) ---
  virtual win::HandleKind handleKind(int handle) = 0;
  // WriteFile: 0 or the Win32 error.
  virtual uint32_t writeFile(int handle, const char* data, size_t length) = 0;

  // --- Console ---
  virtual bool consoleInfo(WinConsoleInfo& info) = 0;               // GetConsoleScreenBufferInfo
  virtual void setTextAttribute(uint16_t attributes) = 0;           // SetConsoleTextAttribute
  virtual void setCursorPosition(int16_t column, int16_t row) = 0;  // SetConsoleCursorPosition
  virtual void writeConsole(std::wstring_view text) = 0;            // WriteConsoleW
  virtual void fillOutput(wchar_t c, uint16_t attribute, uint16_t count, int16_t column, int16_t row) = 0;
  // ReadConsoleOutputCharacterW / ReadConsoleOutputAttribute of one cell.
  virtual bool readCell(int16_t column, int16_t row, wchar_t& c, uint16_t& attribute) = 0;
  virtual bool getConsoleMode(int handle, uint32_t& mode) = 0;  // GetConsoleMode
  virtual void setConsoleMode(int handle, uint32_t mode) = 0;   // SetConsoleMode
  virtual size_t pendingInput() = 0;                            // GetNumberOfConsoleInputEvents
  // ReadConsoleInputW of one record, waiting up to timeoutMs (-1: for
  // ever); false when none came; `isKey` false for other records.
  virtual bool readInput(int timeoutMs, bool& isKey, WinKeyEvent& key) = 0;
  // SetConsoleCtrlHandler: `handler(event)` (0 Ctrl-C, 1 Ctrl-Break)
  // returns true when it took the event; nullptr removes it.
  virtual void setCtrlHandler(bool (*handler)(uint32_t event)) = 0;
};
