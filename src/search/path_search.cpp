#include "search/path_search.h"

#include <cstring>

#include "core/char_classes.h"
#include "core/environment.h"
#include "core/program.h"
#include "search/walk.h"

namespace {

// The current directory of the current drive with its final backslash, in
// pathWork; false when it cannot be had or does not fit.
bool currentDirectoryInPathWork(Program& p, size_t& length) {
  char* path = p.walk.pathWork.get();
  uint8_t drive0 = p.dos.getCurrentDrive();
  path[0] = char('A' + drive0);
  path[1] = ':';
  path[2] = '\\';
  // Room for the directory, its final backslash and the NUL.
  if (!p.dos.getCurrentDirectory(uint8_t(drive0 + 1), path + 3, p.walk.maxPath - 3)) return false;
  length = std::strlen(path);
  if (length > 3) {
    path[length++] = '\\';
    path[length] = '\0';
  }
  return true;
}

// Collects the PATH entry at `value` in pathWork, up to its ';' or the end;
// `value` is left at that character. The length, or 0 for an empty entry
// or one too long for pathWork with its final backslash.
size_t collectEntry(Program& p, const char*& value) {
  char* path = p.walk.pathWork.get();
  const size_t room = p.walk.maxPath;
  size_t length = 0;
  bool overlong = false;
  for (; *value != ';' && *value != '\0'; ++value) {
    char c = toUpper(*value);
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '/') c = '\\';
    if (length == room) {
      overlong = true;
    } else {
      path[length++] = c;
    }
  }
  if (length == 0 || overlong) return 0;
  if (path[length - 1] != '\\') {
    if (length == room) return 0;
    path[length++] = '\\';
  }
  path[length] = '\0';
  return length;
}

}  // namespace

WalkStep searchPath(Program& p, const ItemReport& report) {
  clearQueue(p);
  size_t length = 0;
  const bool currentQueued = currentDirectoryInPathWork(p, length);
  if (currentQueued) enqueueDirectory(p, p.walk.pathWork.get(), length);
  const char* value = findEnvironmentVariable(p, "PATH=");
  while (value != nullptr) {
    length = collectEntry(p, value);
    const char* entry = p.walk.pathWork.get();
    // Only the current directory is left out; a repeated entry is searched
    // again.
    if (length != 0 && !(currentQueued && std::strcmp(entry, queueHead(p)) == 0)) {
      enqueueDirectory(p, entry, length);
    }
    if (*value == '\0') break;
    ++value;
  }
  return walkQueue(p, report);
}
