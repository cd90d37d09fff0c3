// Win32System: the seam on Windows, each call forwarded to kernel32,
// user32 or mpr. Built only for Windows.
#pragma once
#include "host/windows/win32_api.h"

// Answers the host's requests with real Windows calls and hands back plain values, so callers meet
// no Windows structure. The object's own state is two console handles, opened on first use through
// handle() and closed by the destructor. Drawing and key reading always use these two, while calls
// that take a number can name a standard handle as well. The Ctrl-C handler and the mark for a
// running child belong to the process, not to the object, so a second object would share them.
class Win32System : public Win32Api {
 public:
  // Sets the error mode of the whole process, which children started by runChild inherit.
  Win32System();
  ~Win32System() override;
  // A copy would hold the same two handles and close them a second time.
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  uint32_t findAll(const std::wstring& pattern, std::vector<WinFindData>& entries) override;
  uint32_t fileAttributes(const std::wstring& path, uint32_t& error) override;
  uint32_t deleteFile(const std::wstring& path) override;
  uint32_t removeDirectory(const std::wstring& path) override;
  uint32_t setFileAttributes(const std::wstring& path, uint32_t attributes) override;
  std::wstring currentDirectory() override;
  uint32_t replaceFile(const std::wstring& path, std::string_view bytes) override;
  uint32_t logicalDrives() override;
  uint32_t driveType(const std::wstring& root) override;
  bool diskFreeSpace(const std::wstring& root) override;
  std::wstring queryDosDevice(wchar_t letter) override;
  std::wstring networkConnection(wchar_t letter) override;
  std::wstring fileSystemOf(const std::wstring& path) override;
  std::wstring commandLine() override;
  std::wstring environmentStrings() override;
  uint32_t runChild(const std::wstring& application, const std::wstring& commandLine, const std::wstring& environment,
                    const std::wstring& directory, uint32_t& exitCode) override;
  uint32_t oemCodePage() override;
  std::wstring oemToWide(std::string_view bytes) override;
  bool wideToOem(std::wstring_view text, std::string& bytes) override;
  bool utcToLocal(uint64_t fileTime, WinTime& local) override;
  bool utcToLocalToday(uint64_t fileTime, WinTime& local) override;
  WinTime localNow() override;
  std::wstring localeInfo(uint32_t localeType) override;
  uint64_t ticks() override;
  win::HandleKind handleKind(int handle) override;
  uint32_t writeFile(int handle, const char* data, size_t length) override;
  bool consoleInfo(WinConsoleInfo& info) override;
  void setTextAttribute(uint16_t attributes) override;
  void setCursorPosition(int16_t column, int16_t row) override;
  void writeConsole(std::wstring_view text) override;
  void fillOutput(wchar_t c, uint16_t attribute, uint16_t count, int16_t column, int16_t row) override;
  bool readCell(int16_t column, int16_t row, wchar_t& c, uint16_t& attribute) override;
  bool getConsoleMode(int handle, uint32_t& mode) override;
  void setConsoleMode(int handle, uint32_t mode) override;
  size_t pendingInput() override;
  bool readInput(int timeoutMs, bool& isKey, WinKeyEvent& key) override;
  void setCtrlHandler(bool (*handler)(uint32_t event)) override;

 private:
  // Returns a HANDLE as void*, so this header does without windows.h. An unknown number gives
  // INVALID_HANDLE_VALUE. The caller must not close the result.
  void* handle(int number);
  void* consoleOutput_ = nullptr;  // CONOUT$, opened when first asked for
  void* consoleInput_ = nullptr;   // CONIN$
};
