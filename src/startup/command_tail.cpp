#include "startup/command_tail.h"

#include <cstring>

#include "core/char_classes.h"
#include "core/program.h"
#include "search/drives.h"
#include "startup/help.h"
#include "startup/startup.h"
#include "startup/switches.h"

namespace {

char tailAt(const Program& p, size_t position) {
  const std::string& tail = p.source.tail;
  return position < tail.size() ? tail[position] : '\0';
}

void includeDrive(Program& p, char letter) { p.opt.driveMask &= ~(1u << (letter - 'A')); }

[[noreturn]] void illegalDriveList(Program& p) { errorExit(p, "Illegal drive spec!", ExitCode::BadArgument); }

// The characters collected before a ':' form a drive list, read from right
// to left: letters, and ranges of two letters joined by '-'.
void readDriveList(Program& p, int collected) {
  if (!p.opt.driveListGiven) {
    p.opt.driveMask = 0xFFFFFFFFu;
    p.opt.driveListGiven = true;
  }
  const char* list = p.opt.filespec;
  if (collected == 0) {
    includeDrive(p, char('A' + p.dos.getCurrentDrive()));
    return;
  }
  for (int k = collected - 1; k >= 0;) {
    char right = list[k];
    if (!isLetter(right)) illegalDriveList(p);
    if (k >= 1 && list[k - 1] == '-') {
      if (k < 2 || !isLetter(list[k - 2])) illegalDriveList(p);
      char left = list[k - 2];
      char low = left < right ? left : right;
      char high = left < right ? right : left;
      for (char d = low; d <= high; ++d) includeDrive(p, d);
      k -= 3;
      // The left letter of a range is used up: a '-' before it has no letter
      // on its right.
      if (k >= 0 && list[k] == '-') illegalDriveList(p);
    } else {
      includeDrive(p, right);
      k -= 1;
    }
  }
}

[[noreturn]] void beginSwitches(Program& p, size_t position) {
  p.source.tailPos = position;
  switchLoop(p);
}

}  // namespace

char peekChar(const Program& p) {
  if (p.opt.parsingDefaultSwitches) return p.source.defaults[p.source.defaultsPos];
  return tailAt(p, p.source.tailPos);
}

void advanceChar(Program& p) {
  if (peekChar(p) == '\0') return;
  if (p.opt.parsingDefaultSwitches) {
    ++p.source.defaultsPos;
  } else if (p.source.tailPos < p.source.tail.size()) {
    ++p.source.tailPos;
  }
}

void scanCommandTail(Program& p) {
  char* filespec = p.opt.filespec;
  int collected = 0;
  size_t i = 0;
  for (;;) {
    char c = toUpper(tailAt(p, i));
    if (isEndOfText(c)) {
      if (collected == 0) std::strcpy(filespec, "*.*");
      p.source.tailPos = i;
      startSearch(p);
    }
    if (isBlank(c)) {
      ++i;
      if (collected == 0) continue;
      beginSwitches(p, i);
    }
    if (collected == 0 && !p.opt.pathFollowsDriveList && (c == '/' || c == '-')) {
      std::strcpy(filespec, "*.*");
      beginSwitches(p, i + 1);
    }
    ++i;
    if (c == ':') {
      readDriveList(p, collected);
      collected = 0;
      filespec[0] = '\0';
      char next = tailAt(p, i);
      if (next == '/' || next == '-') p.opt.pathFollowsDriveList = true;
      continue;
    }
    if (c == '/') c = '\\';
    if (c == '\\') p.opt.explicitDirectory = true;
    if (collected == 79) errorExit(p, "Filespec too long!", ExitCode::BadArgument);
    filespec[collected++] = c;
    filespec[collected] = '\0';
  }
}

void switchLoop(Program& p) {
  for (;;) {
    char c = peekChar(p);
    if (isEndOfText(c)) startSearch(p);
    advanceChar(p);
    if (isSwitchSeparator(c)) continue;
    SwitchHandler handler = findSwitch(toUpper(c));
    if (handler == nullptr) helpExit(p, mainHelpText, true);
    SwitchEnd end = handler(p);
    if (end == SwitchEnd::Continue) continue;
    if (end == SwitchEnd::SkipOne) advanceChar(p);
    while (!isSeparatorOrEnd(peekChar(p))) advanceChar(p);
    if (isSwitchSeparator(peekChar(p))) advanceChar(p);
  }
}
