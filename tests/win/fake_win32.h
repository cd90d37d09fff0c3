// FakeWin32: the Win32 seam in memory, in the spirit of the in-memory
// machine: drives of any kind with trees of entries that carry exactly the
// aliases, attributes, reparse tags and times a test gives them, in the
// order it gives them; an environment, a locale, a time zone with summer
// time, code page 437 (a part of it), standard handles that collect what
// is written, a console screen buffer with a window and queued input
// records (when they run out, a wait ends with Ctrl-Break), and children
// that are recorded, not run.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/windows/win32_api.h"

struct FakeEntry {
  std::wstring name;
  std::wstring alias;
  uint32_t attributes = win::fileAttributeArchive;
  uint64_t lastWriteTime = 0;
  uint64_t size = 0;
  uint32_t reparseTag = 0;
  std::vector<FakeEntry> children;  // of a directory, in the order given
};

struct FakeDrive {
  uint32_t type = win::driveFixed;
  std::wstring fileSystem = L"NTFS";
  bool media = true;  // GetDiskFreeSpaceW succeeds
  std::wstring dosDevice = L"\\Device\\HarddiskVolume1";
  std::wstring network;  // WNetGetConnectionW
  FakeEntry root{L"", L"", win::fileAttributeDirectory, 0, 0, 0, {}};
};

// A FILETIME of a UTC calendar time.
uint64_t fileTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

class FakeWin32 : public Win32Api {
 public:
  FakeWin32();

  // The drive of a letter, made on first use.
  FakeDrive& drive(wchar_t letter);
  // Adds an entry at a path ("C:\DIR\NAME"), its directories made as
  // needed; returns it.
  FakeEntry& add(const std::wstring& path, uint32_t attributes = win::fileAttributeArchive,
                 const std::wstring& alias = L"", uint64_t size = 0, uint64_t lastWriteTime = 0);
  FakeEntry& directory(const std::wstring& path, const std::wstring& alias = L"");
  // The entry at a path, through names or aliases; nullptr when none.
  FakeEntry* find(const std::wstring& path);
  // Sets the environment from "NAME=value" strings.
  void setEnvironment(const std::vector<std::wstring>& variables);

  // What the host did.
  std::vector<std::wstring> pathsAsked;  // every path a file call was given
  std::string written[4];                // by handle: 1 output, 2 error, 3 console
  struct Child {
    std::wstring application, commandLine, environment, directory;
  };
  std::vector<Child> children;
  std::map<std::wstring, std::string> files;  // written whole by replaceFile
  uint32_t childExitCode = 0;
  uint32_t childStartError = 0;

  // What it finds.
  std::wstring cwd = L"C:\\";
  std::wstring commandLineText = L"delver.exe";
  std::map<uint32_t, std::wstring> locale;
  int summerHours = 1;     // the zone's summer time: April to October, one hour ahead of UTC
  int todayBiasHours = 1;  // FileTimeToLocalFileTime's bias: today is in summer
  WinTime now{2024, 6, 15, 12, 0, 0};
  uint64_t tickCount = 0;
  win::HandleKind kinds[5] = {win::HandleKind::Console, win::HandleKind::Pipe, win::HandleKind::Pipe,
                              win::HandleKind::Console, win::HandleKind::Console};
  uint32_t writeErrorOf[4] = {0, 0, 0, 0};

  // The console: a screen buffer of cells, a cursor and a window.
  WinConsoleInfo screen;
  std::vector<wchar_t> cells;
  std::vector<uint16_t> cellAttributes;
  uint32_t modes[5] = {0, 0, 0, 0x03, 0x07};  // output processed + wrap; input processed, line, echo
  std::deque<WinKeyEvent> input;
  bool (*ctrlHandler)(uint32_t) = nullptr;
  void resizeScreen(int16_t columns, int16_t rows);
  std::wstring screenLine(int16_t row) const;
  // A key pressed and released: its make code, character and control state.
  void typeKey(uint16_t scanCode, wchar_t character, uint32_t controlState = 0);

  // --- Win32Api ---
  uint32_t findAll(const std::wstring& pattern, std::vector<WinFindData>& entries) override;
  uint32_t fileAttributes(const std::wstring& path, uint32_t& error) override;
  uint32_t deleteFile(const std::wstring& path) override;
  uint32_t removeDirectory(const std::wstring& path) override;
  uint32_t setFileAttributes(const std::wstring& path, uint32_t attributes) override;
  std::wstring currentDirectory() override { return cwd; }
  uint32_t replaceFile(const std::wstring& path, std::string_view bytes) override {
    files[path] = std::string(bytes);
    return 0;
  }
  uint32_t logicalDrives() override;
  uint32_t driveType(const std::wstring& root) override;
  bool diskFreeSpace(const std::wstring& root) override;
  std::wstring queryDosDevice(wchar_t letter) override;
  std::wstring networkConnection(wchar_t letter) override;
  std::wstring fileSystemOf(const std::wstring& path) override;
  std::wstring commandLine() override { return commandLineText; }
  std::wstring environmentStrings() override { return environment_; }
  uint32_t runChild(const std::wstring& application, const std::wstring& commandLine, const std::wstring& environment,
                    const std::wstring& directory, uint32_t& exitCode) override;
  uint32_t oemCodePage() override { return 437; }
  std::wstring oemToWide(std::string_view bytes) override;
  bool wideToOem(std::wstring_view text, std::string& bytes) override;
  bool utcToLocal(uint64_t fileTime, WinTime& local) override;
  bool utcToLocalToday(uint64_t fileTime, WinTime& local) override;
  WinTime localNow() override { return now; }
  std::wstring localeInfo(uint32_t localeType) override;
  uint64_t ticks() override { return tickCount; }
  win::HandleKind handleKind(int handle) override;
  uint32_t writeFile(int handle, const char* data, size_t length) override;
  bool consoleInfo(WinConsoleInfo& info) override;
  void setTextAttribute(uint16_t attributes) override { screen.attributes = attributes; }
  void setCursorPosition(int16_t column, int16_t row) override;
  void writeConsole(std::wstring_view text) override;
  void fillOutput(wchar_t c, uint16_t attribute, uint16_t count, int16_t column, int16_t row) override;
  bool readCell(int16_t column, int16_t row, wchar_t& c, uint16_t& attribute) override;
  bool getConsoleMode(int handle, uint32_t& mode) override;
  void setConsoleMode(int handle, uint32_t mode) override;
  size_t pendingInput() override { return input.size(); }
  bool readInput(int timeoutMs, bool& isKey, WinKeyEvent& key) override;
  void setCtrlHandler(bool (*handler)(uint32_t event)) override { ctrlHandler = handler; }

 private:
  FakeEntry* parentOf(const std::wstring& path, std::wstring& leaf);
  std::map<wchar_t, FakeDrive> drives_;
  std::wstring environment_;
};
