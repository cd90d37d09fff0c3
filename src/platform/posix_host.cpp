/*
 * Maps the memory, console, handle and date calls onto the C library and POSIX, while drive,
 * directory and file-changing calls return fixed answers. Console characters gather in the shared
 * PosixOutput, but writeHandle goes straight to the descriptor. Calls that write to or redirect a
 * handle therefore flush first, which keeps the output in order.
 */
#include "platform/posix_host.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

// Builds a DOS-style environment block: A=1 and B=2 become "A=1", NUL, "B=2", NUL, NUL. It is a
// copy, so later changes to the process environment do not show in it.
PosixDos::PosixDos(PosixOutput& output) : output_(output) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    environment_ += *e;
    environment_ += '\0';
  }
  // The empty string marks the end of the block for a reader that steps from one NUL to the next.
  environment_ += '\0';
}

uint8_t* PosixDos::allocateMemory(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes)); }

bool PosixDos::resizeMemory(uint8_t*& block, size_t bytes) {
  void* grown = std::realloc(block, bytes);
  // A failed realloc leaves the old block allocated, so block keeps its value and the caller still
  // owns it.
  if (grown == nullptr) return false;
  block = static_cast<uint8_t*>(grown);
  return true;
}

void PosixDos::freeMemory(uint8_t* block) { std::free(block); }

void PosixDos::terminate(uint8_t) { output_.flush(); }

const char* PosixDos::environment() { return environment_.data(); }

void PosixDos::displayOutput(uint8_t c) {
  output_.put(char(c));
}

// The text ends at '$', not at NUL, so it must contain one; the '$' itself is not printed.
void PosixDos::displayString(const char* text) {
  for (; *text != '$'; ++text) displayOutput(uint8_t(*text));
}

void PosixDos::writeHandle(int handle, const char* data, size_t length) {
  output_.flush();
  ssize_t ignored = ::write(handle, data, length);
  (void)ignored;
}

uint16_t PosixDos::getDeviceInformation(int) { return 0; }
int PosixDos::openFile(const char*, uint8_t) { return -1; }
bool PosixDos::forceDuplicateHandle(int handle, int target) {
  // Bytes buffered so far belong to the file now behind target, so they must leave before dup2
  // replaces it.
  output_.flush();
  return ::dup2(handle, target) >= 0;
}
void PosixDos::closeFile(int handle) { ::close(handle); }

bool PosixDos::getCountryInformation(uint8_t buffer[34]) {
  // Clearing the record first gives each one-character separator its terminating NUL.
  std::memset(buffer, 0, 34);
  buffer[7] = ',';
  buffer[9] = '.';
  buffer[0x0D] = ':';
  return true;
}

void PosixDos::getCurrentDate(uint16_t& year, uint8_t& month, uint8_t& day) {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 100 and 0 become the year 2000 and month 1.
  year = uint16_t(local.tm_year + 1900);
  month = uint8_t(local.tm_mon + 1);
  day = uint8_t(local.tm_mday);
}

uint8_t PosixDos::getCurrentDrive() { return 2; }
void PosixDos::selectDrive(uint8_t) {}
uint16_t PosixDos::getFreeDiskSpace(uint8_t) { return 0xFFFF; }
bool PosixDos::ioctlIsRemovable(uint8_t, uint16_t&) { return false; }
bool PosixDos::ioctlIsRemote(uint8_t, uint16_t&) { return false; }
bool PosixDos::getLogicalDriveMap(uint8_t, uint8_t&) { return false; }
bool PosixDos::getRedirectionListEntry(uint16_t, char[16], char[128]) { return false; }
uint16_t PosixDos::findFirst(const char*, uint8_t, FindEntry&) { return dosPathNotFound; }
uint16_t PosixDos::findNext(FindEntry&) { return dosNoMoreFiles; }
void PosixDos::completeFindEntry(FindEntry&) {}
bool PosixDos::getCurrentDirectory(uint8_t, char*, size_t) { return false; }
uint16_t PosixDos::changeDirectory(const char*) { return dosPathNotFound; }
uint16_t PosixDos::deleteFile(const char*) { return dosAccessDenied; }
uint16_t PosixDos::removeDirectory(const char*) { return dosAccessDenied; }
uint16_t PosixDos::setFileAttributes(const char*, uint8_t) { return dosAccessDenied; }
bool PosixDos::getVolumeInformation(const char*, uint16_t&) { return false; }
bool PosixDos::getLongPathName(const char*, char*, size_t) { return false; }
