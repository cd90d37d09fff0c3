// DosServices: every operating-system operation the core performs. The core
// calls nothing else; the POSIX host and the in-memory test machine implement
// it. Drive numbers: "drive0" counts from 0 = A:, "drive1" from 1 = A:.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/find_entry.h"

// DOS error codes the core names.
enum DosError : uint16_t {
  dosOk = 0,
  dosFileNotFound = 2,
  dosPathNotFound = 3,
  dosAccessDenied = 5,
  dosInvalidDrive = 15,
  dosNoMoreFiles = 18,
};

// The keyboard-intercept handler (INT 15h function 4Fh): given the raw scan
// code and the BIOS keyboard flag byte (0040:0017h), returns the scan code to
// pass on; may change the BIOS keyboard status byte (0040:0096h).
using KeyboardIntercept = uint8_t (*)(uint8_t scanCode, uint8_t keyboardFlags, uint8_t& keyboardStatus);

// Sizes that differ between a real DOS and the POSIX host.
struct PlatformLimits {
  size_t maxPath;          // longest path the platform gives (80 on DOS)
  size_t treeBufferLimit;  // largest TreeBuffer (65,536 bytes on DOS)
  size_t longPathScratch;  // long-name work area (528 bytes on DOS)
  size_t maxCommand;       // longest command text for a child (124 on DOS)
  // Longest Find First search string; 0: maxPath (DOS, where the directory
  // and its "*.*" share pathWork). Where it is longer, the limit applies to
  // the entries' paths alone.
  size_t maxSearch = 0;
};

// A memory control block: the paragraph just below a memory block.
struct MemoryControlBlock {
  uint8_t signature = 0;    // 'M', or 'Z' for the last block
  uint16_t owner = 0;       // the owner's PSP segment
  uint16_t paragraphs = 0;  // the block's size in 16-byte paragraphs
};

// The EXEC parameter block of Load and Execute (4B00h).
struct ExecParameterBlock {
  const char* environment = nullptr;     // the child's environment: a copy of this block
  const uint8_t* commandTail = nullptr;  // length byte, text, CR
  const void* firstFcb = nullptr;        // 0:0
  const void* secondFcb = nullptr;       // 0:0
  // Not in DOS: the DOS path of the item the command was made for, so a
  // host can tell the child where the item is (nullptr: none).
  const char* itemPath = nullptr;
};

// Termination types of a child (4Dh, AH).
inline constexpr uint8_t childEndedNormally = 0;
inline constexpr uint8_t childEndedByCtrlC = 1;

// The walk's plan, decided before it starts.
struct WalkPlan {
  // The EntryDetail bits the run reads: completeFindEntry may fill only
  // those.
  uint8_t details = detailsAll;
  // Queued directories may be read ahead of the walk: the run changes
  // nothing in the tree (no command, no delete).
  bool readAhead = false;
  // The names the walk will complete (its own matcher; callable from any
  // thread while the walk runs), so that their details can be read ahead.
  bool (*wanted)(const void* context, const char* name) = nullptr;
  const void* context = nullptr;
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  virtual PlatformLimits limits() = 0;

  // --- Process ---
  // 30h: the DOS version (minor in hundredths).
  virtual void getVersion(uint8_t& major, uint8_t& minor) = 0;
  // 4Ah on the program's own block: false when it cannot be resized.
  virtual bool resizeProgramBlock(uint16_t paragraphs) = 0;
  // 48h: a block of `bytes` bytes, or nullptr.
  virtual uint8_t* allocateMemory(size_t bytes) = 0;
  // 4Ah on a block from allocateMemory; the block may move (hosts that can);
  // false (block unchanged) when it cannot be had.
  virtual bool resizeMemory(uint8_t*& block, size_t bytes) = 0;
  virtual void freeMemory(uint8_t* block) = 0;
  // 35h / 25h for vector 15h (keyboard intercept); nullptr: none installed.
  virtual KeyboardIntercept getKeyboardIntercept() = 0;
  virtual void setKeyboardIntercept(KeyboardIntercept handler) = 0;
  // 25h for vector 24h: install the handler that answers every critical
  // error with fail.
  virtual void installCriticalErrorHandler() = 0;
  // 4Ch: the process ends with `code` (output flushed). Returns to the
  // caller, which leaves the program through its one exit path.
  virtual void terminate(uint8_t code) = 0;
  // The environment block: NAME=value strings, each NUL-terminated, ended by
  // an empty string; nullptr when the program has no environment.
  virtual const char* environment() = 0;
  // 4B00h: runs `program` (NUL-terminated path) with the parameter block and
  // returns when the child has ended; dosOk, or the DOS error code when it
  // could not be started.
  virtual uint16_t loadAndExecute(const char* program, const ExecParameterBlock& block) = 0;
  // 4Dh: the last child's termination type (AH) and exit code (AL).
  virtual uint16_t getChildReturnCode() = 0;

  // --- Process data: other processes' PSPs, memory control blocks and
  // environment blocks, read and written directly (segments) ---
  virtual uint16_t getPsp() = 0;  // 62h: the program's own PSP segment
  // The word at `offset` of the PSP at `psp` (16h parent, 2Ch environment).
  virtual uint16_t readPspWord(uint16_t psp, uint16_t offset) = 0;
  // The memory control block below `segment`; false when there is none.
  virtual bool readMemoryControlBlock(uint16_t segment, MemoryControlBlock& mcb) = 0;
  // The bytes of the memory block at `segment`; nullptr when there is none.
  virtual uint8_t* segmentBytes(uint16_t segment) = 0;

  // --- Handles and console ---
  virtual void displayOutput(uint8_t c) = 0;         // 02h, to handle 1
  virtual void displayString(const char* text) = 0;  // 09h, text ended by '$'
  // 40h: write bytes to a handle (2 = standard error).
  virtual void writeHandle(int handle, const char* data, size_t length) = 0;
  virtual uint16_t getDeviceInformation(int handle) = 0;          // 4400h, DX
  virtual int openFile(const char* name, uint8_t mode) = 0;       // 3Dh, -1 failed
  virtual bool forceDuplicateHandle(int handle, int target) = 0;  // 46h
  virtual void closeFile(int handle) = 0;                         // 3Eh

  // --- Country and clock ---
  // 38h, AL = 0: the 34-byte country information buffer.
  virtual bool getCountryInformation(uint8_t buffer[34]) = 0;
  virtual void getCurrentDate(uint16_t& year, uint8_t& month,
                              uint8_t& day) = 0;  // 2Ah

  // --- Drives ---
  virtual uint8_t getCurrentDrive() = 0;                  // 19h, drive0
  virtual void selectDrive(uint8_t drive0) = 0;           // 0Eh
  virtual uint16_t getFreeDiskSpace(uint8_t drive1) = 0;  // 36h, FFFFh: no drive
  // 4408h: result 0 removable, 1 fixed; false when the call fails.
  virtual bool ioctlIsRemovable(uint8_t drive1, uint16_t& result) = 0;
  // 4409h: device attribute word (1000h remote, 8000h substituted).
  virtual bool ioctlIsRemote(uint8_t drive1, uint16_t& attributes) = 0;
  // 440Eh / 440Fh: logical drive map.
  virtual bool getLogicalDriveMap(uint8_t drive1, uint8_t& result) = 0;
  virtual bool setLogicalDriveMap(uint8_t drive1) = 0;
  // 5F02h: false at the end of the list.
  virtual bool getRedirectionListEntry(uint16_t index, char localName[16], char networkName[128]) = 0;

  // --- Directories and files (paths: NUL-terminated 8.3 text) ---
  // 4Eh / 4Fh with the search attributes; dosOk or an error code.
  virtual uint16_t findFirst(const char* searchSpec, uint8_t attributes, FindEntry& entry) = 0;
  virtual uint16_t findNext(FindEntry& entry) = 0;
  // Fills the attribute, time, date and size of the entry the last find call
  // returned, when the platform left them for later.
  virtual void completeFindEntry(FindEntry& entry) = 0;
  // Optional, said once before the walk: what it reads and whether the
  // platform may read ahead of it. Ignoring it is always right.
  virtual void planWalk(const WalkPlan& plan) { (void)plan; }
  // Optional, said on every exit before the run's records go: the walk is
  // over, whatever its plan started stops, and the plan's `wanted` and
  // `context` are never called or read again.
  virtual void endWalk() {}
  // Optional: a directory the walk queued (the TreeBuffer string, without
  // its NUL), in queue order; it will come to Find First in that order.
  virtual void directoryQueued(const char* path, size_t length) { (void)path, (void)length; }
  // 47h: the current directory of a drive without drive and leading
  // backslash; false for an invalid drive.
  virtual bool getCurrentDirectory(uint8_t drive1, char* buffer, size_t capacity) = 0;
  virtual uint16_t changeDirectory(const char* path) = 0;                        // 3Bh
  virtual uint16_t deleteFile(const char* path) = 0;                             // 41h
  virtual uint16_t removeDirectory(const char* path) = 0;                        // 3Ah
  virtual uint16_t setFileAttributes(const char* path, uint8_t attributes) = 0;  // 4301h
  // Not in DOS: true when deleteFile and removeDirectory take a read-only
  // entry as it is (no attribute needs clearing first, and none is). A host
  // whose read-only bit lives on a shared inode says so, so that a delete
  // never changes a file another link still names.
  virtual bool deletesReadOnlyAsIs() = 0;
  // 71A0h: false when unsupported; `flags` is BX.
  virtual bool getVolumeInformation(const char* root, uint16_t& flags) = 0;
  // 7160h CL=02h CH=80h: the long path of an 8.3 path; false when none.
  virtual bool getLongPathName(const char* shortPath, char* buffer, size_t capacity) = 0;

  // --- Multiplex: APPEND ---
  virtual bool appendInstalled() = 0;               // B700h, AL = FFh
  virtual uint16_t getAppendState() = 0;            // B706h
  virtual void setAppendState(uint16_t state) = 0;  // B707h
};
