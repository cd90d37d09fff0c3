/*
 * Splits the command tail into drive lists, a file specification and switches. scanCommandTail
 * collects upper-cased characters in filespec until a ':' shows that they were a drive list, or a
 * blank or the end shows that they were the specification. switchLoop then reads on from
 * source.tailPos and lets the SwitchEnd of a handler decide how much of the word to skip.
 */
#include "startup/command_tail.h"

#include <cstring>

#include "core/char_classes.h"
#include "core/program.h"
#include "output/help.h"
#include "startup/switches.h"

namespace {

char tailAt(const Program& p, size_t position) {
  const std::string& tail = p.source.tail;
  return position < tail.size() ? tail[position] : '\0';
}

// A set bit shuts a drive out, so including one clears its bit: 'C' clears bit 2. The letter must
// be upper case.
void includeDrive(Program& p, char letter) { p.settings.driveMask &= ~(1u << (letter - 'A')); }

[[noreturn]] void illegalDriveList(Program& p) { errorExit(p, "Illegal drive spec!", ExitCode::BadArgument); }

// The characters collected before a ':' form a drive list, read from right
// to left: letters, and ranges of two letters joined by '-'.
void readDriveList(Program& p, int collected) {
  // The first list shuts out all drives before adding its own; later lists only add, so A:C: gives
  // both A and C.
  if (!p.opt.driveListGiven) {
    p.settings.driveMask = 0xFFFFFFFFu;
    p.settings.driveListGiven = true;
  }
  const char* list = p.opt.filespec;
  if (collected == 0) {
    includeDrive(p, char('A' + p.dos.getCurrentDrive()));
    return;
  }
  // For AC-E the range C to E is taken first, k falls from 3 to 0, and then A is taken alone.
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

void beginSwitches(Program& p, size_t position) {
  p.source.tailPos = position;
  switchLoop(p);
}

}  // namespace

void scanCommandTail(Program& p) {
  char* filespec = p.settings.filespec;
  int collected = 0;
  size_t i = 0;
  for (;;) {
    char c = toUpper(tailAt(p, i));
    if (isEndOfText(c)) {
      if (collected == 0) std::strcpy(filespec, "*.*");
      p.source.tailPos = i;
      return;
    }
    if (isBlank(c)) {
      ++i;
      if (collected == 0) continue;
      return beginSwitches(p, i);
    }
    // Right after a drive list a '/' starts a path, so C:/DOS is not read as a switch.
    if (collected == 0 && !p.opt.pathFollowsDriveList && (c == '/' || c == '-')) {
      std::strcpy(filespec, "*.*");
      return beginSwitches(p, i + 1);
    }
    ++i;
    if (c == ':') {
      readDriveList(p, collected);
      collected = 0;
      filespec[0] = '\0';
      char next = tailAt(p, i);
      if (next == '/' || next == '-') p.settings.pathFollowsDriveList = true;
      continue;
    }
    if (c == '/') c = '\\';
    if (c == '\\') p.settings.explicitDirectory = true;
    if (collected == 79) errorExit(p, "Filespec too long!", ExitCode::BadArgument);
    filespec[collected++] = c;
    filespec[collected] = '\0';
  }
}

void switchLoop(Program& p) {
  for (;;) {
    char c = peekChar(p);
    if (isEndOfText(c)) return;
    advanceChar(p);
    if (isSwitchSeparator(c)) continue;
    SwitchHandler handler = findSwitch(toUpper(c));
    if (handler == nullptr) helpExit(p, mainHelpText, true);
    refuseOverHostListing(p, toUpper(c));
    SwitchEnd end = handler(p);
    // After Continue the very next character may be another switch letter; the other results drop
    // the rest of the word.
    if (end == SwitchEnd::Continue) continue;
    if (end == SwitchEnd::SkipOne) advanceChar(p);
    while (!isSeparatorOrEnd(peekChar(p))) advanceChar(p);
    if (isSwitchSeparator(peekChar(p))) advanceChar(p);
  }
}
