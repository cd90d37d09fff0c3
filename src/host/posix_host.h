// PosixDos: the DOS services of the POSIX host. Host directories are DOS
// drives (host_drives), every name has its 8.3 alias (short_names), a
// directory is read once per Find First (host_directory), and every DOS path
// the program hands back resolves through the same aliases, helped by a
// cache of the directories found so far.
//
//   "C:\DOS\SUB\" --cache--> "/srv/dos/sub"      (queued directories)
//       miss: C: root, then each component by its alias in its parent
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_services.h"
#include "host/host_directory.h"
#include "host/host_drives.h"
#include "host/posix_output.h"

class PosixDos : public DosServices {
 public:
  // The drives of `map`; the working directory at start chooses the current
  // drive and its current directory.
  PosixDos(PosixOutput& output, DriveMap map);
  ~PosixDos() override;
  PosixDos(const PosixDos&) = delete;
  PosixDos& operator=(const PosixDos&) = delete;

  // Paths up to 4,095 characters; the queue grows up to 256 MiB.
  PlatformLimits limits() override { return PlatformLimits{4095, size_t(256) << 20, 8192}; }
  void getVersion(uint8_t& major, uint8_t& minor) override { major = 7; minor = 10; }
  bool resizeProgramBlock(uint16_t) override { return true; }
  uint8_t* allocateMemory(size_t bytes) override;
  bool resizeMemory(uint8_t*& block, size_t bytes) override;
  void freeMemory(uint8_t* block) override;
  KeyboardIntercept getKeyboardIntercept() override { return intercept_; }
  void setKeyboardIntercept(KeyboardIntercept handler) override { intercept_ = handler; }
  void installCriticalErrorHandler() override {}
  void terminate(uint8_t code) override;
  const char* environment() override;
  void displayOutput(uint8_t c) override;
  void displayString(const char* text) override;
  void writeHandle(int handle, const char* data, size_t length) override;
  uint16_t getDeviceInformation(int handle) override;
  int openFile(const char* name, uint8_t mode) override;
  bool forceDuplicateHandle(int handle, int target) override;
  void closeFile(int handle) override;
  bool getCountryInformation(uint8_t buffer[34]) override;
  void getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) override;
  uint8_t getCurrentDrive() override { return currentDrive_; }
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
  bool getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) override;
  uint16_t changeDirectory(const char* path) override;
  uint16_t deleteFile(const char* path) override;
  uint16_t removeDirectory(const char* path) override;
  uint16_t setFileAttributes(const char* path, uint8_t attributes) override;
  bool getVolumeInformation(const char* root, uint16_t& flags) override;
  bool getLongPathName(const char* shortPath, char* buffer, size_t capacity) override;
  bool appendInstalled() override { return false; }
  uint16_t getAppendState() override { return 0; }
  void setAppendState(uint16_t) override {}

  // The host path a DOS path names, or an empty string (for tests and tools).
  std::string hostPathOf(const char* dosPath);

 private:
  struct Drive {
    HostDrive config;
    std::string root;         // the real host directory; empty when missing
    std::string currentHost;  // the drive's current directory on the host
    std::string currentDos;   // the same in DOS form, no drive, no leading '\'
  };
  // A DOS path resolved to the host.
  struct Resolved {
    int drive = -1;
    std::string host;
    bool directory = false;
    std::vector<std::string> components;  // DOS components from the root
  };

  bool usable(int drive) const { return drive >= 0 && drive < 26 && !drives_[drive].root.empty(); }
  // Takes a DOS path apart into drive and components from the root.
  uint16_t parseDosPath(std::string_view path, int& drive, std::vector<std::string>& components);
  // Walks components from the drive's root through the aliases.
  uint16_t resolveComponents(Resolved& r);
  uint16_t resolveDirectory(std::string_view dosDirectory, Resolved& r);
  uint16_t resolveItem(std::string_view dosPath, Resolved& r);
  const DirectoryListing* listingOf(const std::string& host);
  bool blockedMountPoint(int drive, const std::string& host) const;
  void forgetListings();
  void closeScan();
  // user.DOSATTRIB of an entry of the directory being scanned, as getxattr
  // answers: its length, or -1 with errno.
  ssize_t readDosAttrib(const char* name, char* value, size_t capacity);
  ssize_t readDosAttribByPath(const char* name, char* value, size_t capacity);
  void setCurrentFromWorkingDirectory();

  PosixOutput& output_;
  DriveMap map_;
  Drive drives_[26];
  uint8_t currentDrive_ = 2;
  KeyboardIntercept intercept_ = nullptr;
  std::string environment_;

  // The one directory search in progress.
  int scanFd_ = -1;
  DirectoryListing scan_;
  size_t scanNext_ = 0;
  size_t scanCurrent_ = 0;
  std::string scanDos_;   // the directory part as the program gave it
  std::string scanHost_;
  int scanDrive_ = -1;
  char scanPattern_[11] = {};
  uint8_t scanAttributes_ = 0;
  std::string pathBuffer_;
  bool getxattratWorks_ = true;
  std::vector<unsigned long> noXattrDevices_;

  // DOS directory path (as the program wrote it, or canonical) -> host path.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> directoryCache_;
  // A few directories read for path resolution, reused round-robin.
  struct CachedListing {
    std::string host;
    DirectoryListing listing;
  };
  std::vector<CachedListing> listings_;
  size_t nextListing_ = 0;
};
