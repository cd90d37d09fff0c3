// PosixDos: the DOS services of the POSIX host: Linux directories presented
// as DOS drives with 8.3 names, the terminal as the console.
#pragma once
#include <string>

#include "platform/dos_services.h"
#include "platform/posix_output.h"

// Holds little state of its own: the environment copy, the stored keyboard handler and a reference
// to the output buffer. Services with no counterpart on this host are answered inline with a
// constant, so callers need no special case for the platform.
class PosixDos : public DosServices {
 public:
  explicit PosixDos(PosixOutput& output);
  // The middle value is 268,435,456; the cast makes the shift work in size_t rather than int.
  PlatformLimits limits() override { return PlatformLimits{4095, size_t(256) << 20, 8192}; }
  void getVersion(uint8_t& major, uint8_t& minor) override { major = 7; minor = 10; }
  bool resizeProgramBlock(uint16_t) override { return true; }
  // These three share the malloc heap: a block from allocateMemory must go back through
  // freeMemory, not delete. resizeMemory takes the pointer by reference because a grown block may
  // move, which leaves other copies of the old pointer invalid.
  uint8_t* allocateMemory(size_t bytes) override;
  bool resizeMemory(uint8_t*& block, size_t bytes) override;
  void freeMemory(uint8_t* block) override;
  // The handler is only stored, so a caller can save the current one and put it back later.
  KeyboardIntercept getKeyboardIntercept() override { return intercept_; }
  void setKeyboardIntercept(KeyboardIntercept handler) override { intercept_ = handler; }
  void installCriticalErrorHandler() override {}
  void terminate(uint8_t code) override;
  // The pointer refers to storage inside this object: the caller must not free it or use it after
  // the object is gone.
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
  // Drive numbers come in two forms: this result and drive0 count from 0 (C: is 2), while drive1
  // counts from 1 (C: is 3).
  uint8_t getCurrentDrive() override;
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

 private:
  KeyboardIntercept intercept_ = nullptr;
  std::string environment_;
  // Not owned: the PosixOutput must outlive this object, and whatever else prints through it
  // shares the same order of output.
  PosixOutput& output_;
};
