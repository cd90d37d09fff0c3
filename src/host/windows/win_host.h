// WinDos: the DOS services of the Windows host, over the Win32 seam. A DOS
// path is a Windows path: Windows resolves its own 8.3 aliases in every
// component. Names that have none (volumes with 8.3 creation off) get
// aliases from the shared assigner, and a map per directory resolves them.
//
//   drives     GetLogicalDrives and the kind of each (removable, remote,
//              substituted), or DELVER_DRIVES: a letter for a directory
//   finds      one directory read whole per Find First, in the order the
//              file system gives; "." and ".." first in a subdirectory, as
//              in DOS, never at a drive's root; junctions and other name
//              surrogates listed as files, so the walk never enters them
//   dates      NTFS keeps UTC: local time with the rules of that date; FAT
//              keeps local time, which Windows turned to UTC with today's
//              bias: turned back the same way
//   paths      past 259 characters through "\\?\"
//   text       the program's bytes are in the OEM code page; a long name the
//              code page cannot hold is shown by its 8.3 name
//   children   COMSPEC "/C" TEXT through CreateProcessW, with
//              DELVER_HOST_PATH and DELVER_HOST_DIR naming the item
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/shared/short_names.h"
#include "host/windows/win32_api.h"
#include "host/windows/win_output.h"
#include "platform/dos_services.h"

// A drive as the Windows host sees it.
struct WinDrive {
  bool present = false;
  std::wstring root;  // "C:" for a drive of Windows, or a directory ("T:\tree"); no backslash at the end
  bool removable = false;
  bool remote = false;
  bool substituted = false;
  std::string networkName;  // of a remote drive, for the redirection list
  bool localTimes = false;  // FAT: stored times are local
  std::string currentDos;   // the current directory, without drive and leading backslash
};

// The drive letters and what each stands for.
struct WinDriveMap {
  WinDrive drives[26];
  bool fromVariable = false;  // DELVER_DRIVES
};

// The drives of Windows itself, through the seam.
WinDriveMap windowsDriveMap(Win32Api& api);

// The drives of a DELVER_DRIVES value, relative paths taken from
// `workingDirectory`; false with the malformed entry in `badEntry` (disk
// images have no Windows reader yet: such an entry is refused).
bool driveMapFromVariable(Win32Api& api, const std::wstring& value, const std::wstring& workingDirectory,
                          WinDriveMap& map, std::string& badEntry);

class WinDos : public DosServices {
 public:
  WinDos(Win32Api& api, WinOutput& output, WinDriveMap map);
  WinDos(const WinDos&) = delete;
  WinDos& operator=(const WinDos&) = delete;

  // As the POSIX host: paths up to 4,095 characters, commands up to 8,191.
  PlatformLimits limits() override { return PlatformLimits{4095, size_t(256) << 20, 8192, 8191, 4095 + 3}; }
  void getVersion(uint8_t& major, uint8_t& minor) override {
    major = 7;
    minor = 10;
  }
  bool resizeProgramBlock(uint16_t) override { return true; }
  uint8_t* allocateMemory(size_t bytes) override;
  bool resizeMemory(uint8_t*& block, size_t bytes) override;
  void freeMemory(uint8_t* block) override;
  KeyboardIntercept getKeyboardIntercept() override { return intercept_; }
  void setKeyboardIntercept(KeyboardIntercept handler) override { intercept_ = handler; }
  void installCriticalErrorHandler() override {}
  void terminate(uint8_t code) override;
  const char* environment() override { return environment_.data(); }
  uint16_t loadAndExecute(const char* program, const ExecParameterBlock& block) override;
  uint16_t getChildReturnCode() override { return childReturnCode_; }

  // The program's PSP (2) has the root command interpreter (1) as its
  // parent, whose environment is the store for the shell file: present only
  // when DELVER_SHELL_FILE is set.
  uint16_t getPsp() override { return 2; }
  uint16_t readPspWord(uint16_t psp, uint16_t offset) override;
  bool readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) override;
  uint8_t* segmentBytes(uint16_t segment) override;

  void displayOutput(uint8_t c) override { output_.put(char(c)); }
  void displayString(const char* text) override;
  void writeHandle(int handle, const char* data, size_t length) override;
  uint16_t getDeviceInformation(int handle) override;
  int openFile(const char* name, uint8_t mode) override;
  bool forceDuplicateHandle(int handle, int target) override;
  void closeFile(int handle) override;

  bool getCountryInformation(uint8_t buffer[34]) override;
  void getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) override;

  uint8_t getCurrentDrive() override { return uint8_t(currentDrive_); }
  void selectDrive(uint8_t drive0) override;
  uint16_t getFreeDiskSpace(uint8_t drive1) override;
  bool ioctlIsRemovable(uint8_t drive1, uint16_t& result) override;
  bool ioctlIsRemote(uint8_t drive1, uint16_t& attributes) override;
  bool getLogicalDriveMap(uint8_t drive1, uint8_t& result) override;
  bool setLogicalDriveMap(uint8_t) override { return false; }
  bool getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) override;

  uint16_t findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) override;
  uint16_t findNext(FindEntry& entry) override;
  void completeFindEntry(FindEntry& entry) override;
  void planWalk(const WalkPlan& plan) override { details_ = plan.details; }
  bool getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) override;
  uint16_t changeDirectory(const char* path) override;
  uint16_t deleteFile(const char* path) override;
  uint16_t removeDirectory(const char* path) override;
  uint16_t setFileAttributes(const char* path, uint8_t attributes) override;
  // DeleteFileW and RemoveDirectoryW refuse a read-only entry: the bit is
  // cleared first, as on DOS.
  bool deletesReadOnlyAsIs() override { return false; }
  bool getVolumeInformation(const char* root, uint16_t& flags) override;
  bool getLongPathName(const char* shortPath, char* buffer, size_t capacity) override;

  bool appendInstalled() override { return false; }
  uint16_t getAppendState() override { return 0; }
  void setAppendState(uint16_t) override {}

  // The Windows path a DOS path names (for --host-path, DELVER_HOST_PATH
  // and tests); empty when it names nothing.
  std::wstring hostPathOf(const char* dosPath);
  // The drives as settled at start.
  const WinDrive& drive(int d) const { return drives_[d]; }
  // The DOS form of a Windows directory on one of the drives ("C:\TOOLS");
  // empty when no drive holds it or it does not exist.
  std::string dosPathOfDirectory(const std::wstring& windowsPath);
  // The PATH entries: the DOS value, and for each DOS entry made the
  // Windows text it came from.
  const std::string& dosPathValue() const { return dosPathValue_; }

 private:
  // One entry of the directory being searched.
  struct Entry {
    WinFindData data;
    std::string shortName;  // OEM bytes; empty: none (left out)
  };
  // Reads a directory whole; its 8.3 names given, invented where Windows
  // gave none (and remembered for resolution).
  uint32_t readDirectory(const std::wstring& directory, std::vector<Entry>& entries, WinFindData dots[2],
                         bool& dotsSeen);
  // The DOS path made absolute: "X:\A\B", the current drive and directory
  // filled in; false when the drive is not there.
  bool absoluteDos(std::string_view path, std::string& absolute, int& drive);
  // The Windows path of an absolute DOS path, through the invented aliases.
  std::wstring windowsPathOf(const std::string& absolute, int drive);
  // The Windows path of a DOS path that exists, the directories on its way
  // read for aliases when it is not found at first; the Win32 attributes.
  uint16_t resolveExisting(const char* dosPath, std::wstring& windowsPath, uint32_t& attributes, int& drive);
  std::wstring longPath(const std::wstring& path) const;
  std::string oem(std::wstring_view text);
  std::wstring wide(std::string_view text) { return api_.oemToWide(text); }
  void packTimes(int drive, uint64_t fileTime, uint16_t& date, uint16_t& time);
  std::wstring childEnvironment(const std::wstring& itemPath);
  void writeShellEffects();

  Win32Api& api_;
  WinOutput& output_;
  WinDrive drives_[26];
  bool fromVariable_ = false;
  int currentDrive_ = 2;
  KeyboardIntercept intercept_ = nullptr;
  std::string environment_;
  std::string dosPathValue_;
  uint16_t childReturnCode_ = 0;
  uint8_t details_ = detailsAll;

  // The search in progress.
  std::vector<Entry> entries_;
  WinFindData dots_[2];
  bool searchOpen_ = false;
  bool subdirectory_ = false;
  int searchDrive_ = 0;
  size_t next_ = 0;
  size_t current_ = 0;  // 0 and 1 the dots, then entries_ from 2
  char pattern_[11] = {};
  uint8_t attributes_ = 0;

  // Invented aliases, by directory (its Windows path upper-cased): alias to
  // Windows name.
  std::map<std::wstring, std::map<std::string, std::wstring>> aliases_;
  ShortNameAssigner assigner_;

  // The shell file: DELVER_SHELL_FILE, the root interpreter's store.
  std::wstring shellFile_;
  std::vector<uint8_t> rootStore_;
  bool wentTo_ = false;
  bool ended_ = false;
};
