// PosixDos: the DOS services of the POSIX host, an adapter over its parts.
// Host directories are DOS drives (host_drives) and every DOS path resolves
// through the 8.3 aliases (path_resolver); a directory is read once per Find
// First (host_finds); deletes and attribute changes go through the entry's
// parent directory (host_changes); standard output is buffered
// (posix_output). A drive whose path is a disk image file is read from the
// image (image_drive, image_finds); read-only, so every change there is
// access denied, unless the drive opens it for writing: then files and empty
// directories are deleted on it (fat_writer).
#pragma once
#include <string>
#include <vector>

#include "host/posix/child_spawner.h"
#include "host/posix/dos_environment.h"
#include "host/posix/host_drives.h"
#include "host/posix/host_finds.h"
#include "host/posix/path_resolver.h"
#include "host/posix/posix_output.h"
#include "host/posix/read_ahead.h"
#include "host/shared/image_finds.h"
#include "platform/dos_services.h"

class PosixDos : public DosServices {
 public:
  // The drives of `map`; the working directory at start chooses the current
  // drive and its current directory.
  PosixDos(PosixOutput& output, DriveMap map);
  ~PosixDos() override;
  // Standard output is a listing for another program (--print): never the
  // console, so no paging, colour or keyboard, even on a terminal.
  void setOutputReadByProgram() { outputReadByProgram_ = true; }
  PosixDos(const PosixDos&) = delete;
  PosixDos& operator=(const PosixDos&) = delete;

  // Paths up to 4,095 characters (and a search string of the path and its
  // "*.*"), a queue that grows up to 256 MiB, a long-path scratch of 8,192
  // bytes, commands up to 8,191 characters.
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
  const char* environment() override;
  // The child through the spawner: COMSPEC -c TEXT for a POSIX shell, else
  // COMSPEC /C TEXT; a copy of the host environment with DELVER_HOST_PATH
  // and DELVER_HOST_DIR naming the item; in the host directory of the
  // current drive and directory.
  uint16_t loadAndExecute(const char* program, const ExecParameterBlock& block) override;
  uint16_t getChildReturnCode() override { return childReturnCode_; }
  // The program's PSP (2) has the root command interpreter (1) as its
  // parent, whose environment is the store for the shell file: present only
  // when DELVER_SHELL_FILE is set.
  uint16_t getPsp() override { return 2; }
  uint16_t readPspWord(uint16_t psp, uint16_t offset) override;
  bool readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) override;
  uint8_t* segmentBytes(uint16_t segment) override;
  void displayOutput(uint8_t c) override;
  void displayString(const char* text) override;
  void writeHandle(int handle, const char* data, size_t length) override;
  uint16_t getDeviceInformation(int handle) override;
  int openFile(const char* name, uint8_t mode) override;
  bool forceDuplicateHandle(int handle, int target) override;
  void closeFile(int handle) override;
  bool getCountryInformation(uint8_t buffer[34]) override;
  void getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) override;
  uint8_t getCurrentDrive() override { return resolver_.currentDrive(); }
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
  void planWalk(const WalkPlan& plan) override;
  void endWalk() override;
  void directoryQueued(const char* path, size_t length) override;
  bool getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) override;
  uint16_t changeDirectory(const char* path) override;
  uint16_t deleteFile(const char* path) override;
  uint16_t removeDirectory(const char* path) override;
  uint16_t setFileAttributes(const char* path, uint8_t attributes) override;
  // unlink and rmdir need no write bit on the entry.
  bool deletesReadOnlyAsIs() override { return true; }
  bool getVolumeInformation(const char* root, uint16_t& flags) override;
  bool getLongPathName(const char* shortPath, char* buffer, size_t capacity) override;
  bool appendInstalled() override { return false; }
  uint16_t getAppendState() override { return 0; }
  void setAppendState(uint16_t) override {}

  // The shell file's lines, once: at the end of the run, or before a
  // SIGTERM or SIGHUP ends it.
  void endShellEffects();
  // The host path a DOS path names, or an empty string (for tests and tools).
  std::string hostPathOf(const char* dosPath);
  // The first drive whose image is opened for writing by another run
  // (its lock is held); -1: none.
  int imageDriveInUse() const { return resolver_.imageInUse(); }
  // The first drive whose image cannot be opened for writing (its mode, a
  // read-only filesystem), with the errno; -1: none.
  int imageDriveNotWritable(int& error) const { return resolver_.imageNotWritable(error); }
  // The host's PATH as the environment block holds it, with the host text
  // of each entry and the entries that had no DOS form.
  const DosPathVariable& dosPath() const { return dosPath_; }
  // Child processes start through `spawner` from now on.
  void setSpawner(ChildSpawner& spawner) { spawner_ = &spawner; }
  // The host directory that is the current directory of a drive (0 = A:),
  // for the go-to's "cd" line to the calling shell; empty when it lies
  // inside a disk image, which the shell cannot enter.
  std::string currentHostDirectory(uint8_t drive0) const;

 private:
  // A DOS path of a file or directory: first by the scan in progress, then
  // by the resolver.
  uint16_t resolveItem(std::string_view dosPath, ResolvedPath& r);
  // 7160h by resolution: the long path of any DOS path.
  bool longPathOf(const char* shortPath, std::string& longPath);
  // The open directory that holds a resolved item, for the calls that
  // change it: the directory being scanned when the item is one of its
  // entries (the very directory that was listed), else the item's directory
  // opened beneath its drive's root without following a link. -1 when neither.
  int itemParent(const ResolvedPath& r, UniqueFd& owned, std::string& leaf);
  // 41h / 3Ah on an image drive; a fault of the image gets its line on
  // standard error (the volume's own fault once).
  uint16_t deleteInImage(const char* path, const ResolvedPath& r, bool directory);
  uint32_t volumeFaultsShown_ = 0;  // a bit per drive
  // Finishes the deletions waiting on every image: before output that may
  // report them, a child, the end of the walk or the run.
  void commitImages();
  // Find First of a directory that could not be opened: one line on
  // standard error when it is there but unreadable (access denied, I/O
  // error); 3 (path not found) in every case.
  uint16_t unreadableDirectory(std::string_view directory, int error);
  // The host directory of a DOS directory path; empty when none.
  std::string hostDirectoryOf(const std::string& dosDirectory);
  // The lasting effects for the calling shell, at the end of the run.
  void writeShellEffects();
  void writeWarnings(std::vector<std::string>& warnings);

  PosixOutput& output_;
  bool outputReadByProgram_ = false;
  PathResolver resolver_;
  DirectoryScan scan_;
  ImageScan imageScan_;
  // Destroyed before the resolver, whose root descriptors its workers use.
  ReadAhead readAhead_{ReadAhead::defaultWorkers()};
  uint8_t plannedDetails_ = detailsAll;
  KeyboardIntercept intercept_ = nullptr;
  DosPathVariable dosPath_;
  std::string environment_;
  PosixSpawner defaultSpawner_;
  ChildSpawner* spawner_ = &defaultSpawner_;
  uint16_t childReturnCode_ = 0;
  std::string startDirectory_;      // the working directory at start
  std::string shellFile_;           // DELVER_SHELL_FILE; empty: not set
  std::vector<uint8_t> rootStore_;  // the root interpreter's environment
  bool wentTo_ = false;             // a go-to changed the directory or drive
  bool ended_ = false;
};
