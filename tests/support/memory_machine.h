// MemoryMachine: an in-memory DOS machine for tests. Drives hold trees of
// entries in DOS directory order; every DOS answer the program relies on can
// be set: the version, APPEND, failing memory calls, drive kinds, the
// redirection list, the environment, the country, today's date. What the
// program writes is captured per destination.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dos_date.h"
#include "platform/dos_services.h"

class MemoryBios;

struct MemoryEntry {
  std::string name;  // 8.3, upper case
  uint8_t attribute = attrArchive;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  std::string longName;               // empty: the 8.3 name is the long name
  std::vector<MemoryEntry> children;  // directories only, in DOS order
};

struct MemoryDrive {
  MemoryEntry root;
  std::string currentDirectory;  // without drive and leading backslash
  bool removable = false;
  bool remote = false;
  bool substituted = false;
  std::string networkName;  // reported by the redirection list when remote
};

class MemoryMachine : public DosServices {
 public:
  MemoryMachine();

  // --- Setting the machine up ---
  MemoryDrive& addDrive(char letter);
  // Adds a file or directory by full path ("C:\DOS\EDIT.COM", or on a
  // network share "\\SRV\DATA\X.TXT"), creating the directories above it;
  // entries appear in the order they are added.
  MemoryEntry& addFile(const std::string& path, uint32_t size = 0, uint16_t date = 0, uint16_t time = 0,
                       uint8_t attribute = attrArchive);
  MemoryEntry& addDirectory(const std::string& path, uint8_t attribute = attrDirectory);
  MemoryEntry* lookup(const std::string& path);
  void setEnvironment(const std::vector<std::string>& variables);
  void clearEnvironment() { hasEnvironment_ = false; }

  uint8_t versionMajor = 7, versionMinor = 10;
  bool longNamesSupported = false;  // the 71A0h probe of C:
  bool appendPresent = false;
  uint16_t appendState = 0;
  std::vector<uint16_t> appendStatesSet;  // every B707h call
  bool failProgramResize = false;
  // Allocation requests are counted from 1; those whose number is listed fail.
  std::vector<int> failAllocations;
  // Resize Memory Block fails (the queue cannot grow).
  bool failMemoryResize = false;
  // The Find First of this number (from 1) throws std::bad_alloc, as a host
  // that cannot get memory for a listing does; 0: never.
  int outOfMemoryAtFind = 0;
  size_t treeBufferLimit = 65536;
  uint8_t currentDrive = 2;  // C:
  bool phantomB = false;     // A: and B: share one physical drive
  bool logicalMapSet = false;
  // Extra redirection-list entries (printers and the like), after the drives.
  std::vector<std::pair<std::string, std::string>> extraRedirections;
  uint8_t country[34] = {};
  uint16_t todayYear = 1996;
  uint8_t todayMonth = 3, todayDay = 31;
  bool criticalHandlerInstalled = false;
  // Delete File and Remove Directory on these paths fail with the code.
  std::map<std::string, uint16_t> deleteErrors;
  bool failResizes = false;  // every 4Ah on a block fails
  // Delete File and Remove Directory take read-only entries as they are (a
  // host where unlink needs no write bit); false: access denied, as DOS.
  bool deletesReadOnly = false;

  // --- Processes: PSPs, memory control blocks and their blocks, children ---
  struct MemoryPsp {
    uint16_t parent = 0;       // PSP:16h
    uint16_t environment = 0;  // PSP:2Ch
  };
  struct MemoryBlock {
    MemoryControlBlock mcb;
    std::vector<uint8_t> bytes;
  };
  // The program at 1000h, its parent the root command interpreter at 0800h
  // (its own parent) with an empty environment block of 256 bytes at 0900h.
  uint16_t programPsp = 0x1000;
  std::map<uint16_t, MemoryPsp> psps;
  std::map<uint16_t, MemoryBlock> segments;
  // The root interpreter's environment: the strings in a block of
  // `paragraphs` paragraphs; and its strings as they are now.
  void setRootEnvironment(const std::vector<std::string>& variables, uint16_t paragraphs);
  std::vector<std::string> rootEnvironment();
  MemoryBlock& rootEnvironmentBlock();
  // Every child started, and what the next ones do.
  struct Child {
    std::string program;
    std::vector<uint8_t> commandTail;  // length byte through the CR
    const char* environment = nullptr;
    std::string itemPath;
  };
  std::vector<Child> children;
  uint16_t execError = 0;        // 4B00h fails with this code when not 0
  uint16_t childReturnCode = 0;  // what 4Dh reports
  std::function<void()> whileChildRuns;

  // --- Output: where handle 1 refers to, and what each destination got ---
  enum class Target { File, Console, Error };
  bool stdoutIsConsole = false;    // at start, handle 1 is the console
  bool stdoutIsNulDevice = false;  // a character device that is not the console
  Target handle1 = Target::File;
  std::string fileOutput;               // standard output redirected to a file
  std::string consoleOutput;            // everything shown on the console (DOS and BIOS output)
  MemoryBios* consoleScreen = nullptr;  // the screen DOS console output is drawn on
  std::string errorOutput;              // standard error
  std::vector<int> terminations;
  // Everything standard output and the console received, as one stream.
  std::string out() const { return fileOutput + consoleOutput; }

  // --- DosServices ---
  PlatformLimits limits() override;
  void getVersion(uint8_t& major, uint8_t& minor) override;
  bool resizeProgramBlock(uint16_t paragraphs) override;
  uint8_t* allocateMemory(size_t bytes) override;
  bool resizeMemory(uint8_t*& block, size_t bytes) override;
  void freeMemory(uint8_t* block) override;
  KeyboardIntercept getKeyboardIntercept() override { return keyboardIntercept; }
  void setKeyboardIntercept(KeyboardIntercept handler) override { keyboardIntercept = handler; }
  void installCriticalErrorHandler() override { criticalHandlerInstalled = true; }
  void terminate(uint8_t code) override { terminations.push_back(code); }
  const char* environment() override;
  uint16_t loadAndExecute(const char* program, const ExecParameterBlock& block) override;
  uint16_t getChildReturnCode() override { return childReturnCode; }
  uint16_t getPsp() override { return programPsp; }
  uint16_t readPspWord(uint16_t psp, uint16_t offset) override;
  bool readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) override;
  uint8_t* segmentBytes(uint16_t segment) override;
  void displayOutput(uint8_t c) override;
  void displayString(const char* text) override;
  void writeHandle(int handle, const char* data, size_t length) override;
  uint16_t getDeviceInformation(int handle) override;
  int openFile(const char* name, uint8_t mode) override;
  bool forceDuplicateHandle(int handle, int target) override;
  void closeFile(int) override {}
  bool getCountryInformation(uint8_t buffer[34]) override;
  void getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) override;
  uint8_t getCurrentDrive() override { return currentDrive; }
  void selectDrive(uint8_t drive0) override;
  uint16_t getFreeDiskSpace(uint8_t drive1) override;
  bool ioctlIsRemovable(uint8_t drive1, uint16_t& result) override;
  bool ioctlIsRemote(uint8_t drive1, uint16_t& attributes) override;
  bool getLogicalDriveMap(uint8_t drive1, uint8_t& result) override;
  bool setLogicalDriveMap(uint8_t drive1) override;
  bool getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) override;
  uint16_t findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) override;
  uint16_t findNext(FindEntry& entry) override;
  void completeFindEntry(FindEntry&) override {}
  bool getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) override;
  uint16_t changeDirectory(const char* path) override;
  uint16_t deleteFile(const char* path) override;
  uint16_t removeDirectory(const char* path) override;
  uint16_t setFileAttributes(const char* path, uint8_t attributes) override;
  bool deletesReadOnlyAsIs() override { return deletesReadOnly; }
  bool getVolumeInformation(const char* root, uint16_t& flags) override;
  bool getLongPathName(const char* shortPath, char* buffer, size_t capacity) override;
  bool appendInstalled() override { return appendPresent; }
  uint16_t getAppendState() override { return appendState; }
  void setAppendState(uint16_t state) override;

  KeyboardIntercept keyboardIntercept = nullptr;
  std::vector<std::string> findSpecs;  // every Find First search string
  // Called when Find Next reports that a directory has no further entry.
  std::function<void()> onNoMoreFiles;

 private:
  // A DOS path split into its drive and the entry it names (nullptr: none).
  MemoryEntry* resolve(const std::string& path, char* driveOut, MemoryEntry** parentOut);
  // The error for a path that names nothing: path not found when even its
  // directory part is missing, else `notFound`.
  uint16_t notFoundError(const std::string& path, uint16_t notFound);
  std::map<char, MemoryDrive> drives_;
  std::map<std::string, MemoryEntry> shares_;  // "\\SRV\SHARE": its root
  bool hasEnvironment_ = true;
  std::string environment_ = std::string(1, '\0');
  int allocationCount_ = 0;
  std::map<uint8_t*, std::unique_ptr<uint8_t[]>> blocks_;
  std::map<uint8_t*, size_t> blockSizes_;
  std::vector<FindEntry> results_;
  size_t nextResult_ = 0;
};
