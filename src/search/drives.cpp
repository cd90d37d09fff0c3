#include "search/drives.h"

#include <cstring>

#include "actions/commands.h"
#include "actions/confirm.h"
#include "core/program.h"
#include "output/console.h"
#include "output/display.h"
#include "output/summary.h"
#include "search/filespec.h"
#include "search/path_search.h"
#include "search/walk.h"

namespace {

constexpr uint8_t driveB = 1;

void filesOnly(SearchOptions& opt) {
  opt.attrMask |= attrDirectory;
  opt.attrValue &= uint8_t(~attrDirectory);
}

template <typename T>
void putInOrder(T& low, T& high) {
  if (low > high) {
    T t = low;
    low = high;
    high = t;
  }
}

bool driveIsUsable(Program& p, char letter) {
  uint8_t drive1 = uint8_t(letter - 'A' + 1);
  if (p.opt.driveMask & (1u << (letter - 'A'))) return false;
  if (p.opt.localHardDrivesOnly) {
    uint16_t result = 0;
    if (!p.dos.ioctlIsRemovable(drive1, result) || result == 0) return false;
    uint16_t attributes = 0;
    if (!p.dos.ioctlIsRemote(drive1, attributes) || (attributes & 0x9000) != 0) return false;
  }
  return p.dos.getFreeDiskSpace(drive1) != 0xFFFF;
}

}  // namespace

void startSearch(Program& p) {
  settlePhantomDrive(p);
  prepareFilespec(p);
  prepareSearch(p);
  walkDrives(p);
}

void settlePhantomDrive(Program& p) {
  uint8_t result = 0;
  if (p.dos.getLogicalDriveMap(1, result) && result != 0) {
    p.opt.driveMask |= 1u << driveB;
    p.dos.setLogicalDriveMap(1);
  }
}

void prepareSearch(Program& p) {
  SearchOptions& opt = p.opt;
  WalkState& walk = p.walk;
  // 1. A filespec that names a directory searches the current drive only.
  if (opt.explicitDirectory && !opt.driveListGiven) {
    walk.currentDrive = walk.lastDrive = char('A' + p.dos.getCurrentDrive());
    opt.driveListGiven = true;
  }
  // 2. A drive list cancels /R.
  if (opt.driveListGiven) opt.localHardDrivesOnly = false;
  // 3. Go-to takes precedence over delete.
  if (opt.goToMatch) {
    opt.deleteMatches = false;
    if (opt.firstLimit == 0) reopenConsole(p);
  }
  // 4. Batch or Macro without a string falls back to Normal.
  if ((opt.displayMode == DisplayMode::Batch || opt.displayMode == DisplayMode::Macro) && opt.macroString[0] == '\0') {
    opt.displayMode = DisplayMode::Normal;
    opt.wideColumns = 0;
  }
  // 5. Sizes and /X concern files only.
  if (opt.sizeRangeGiven || opt.executablesOnly) filesOnly(opt);
  // 6. A: and B: only when the user is on one of them.
  if (!opt.driveListGiven && p.dos.getCurrentDrive() >= 2) walk.currentDrive = 'C';
  // 7. Batch output lists files unless the command line named a type.
  if (opt.displayMode == DisplayMode::Batch && !opt.typeSwitchGiven) filesOnly(opt);
  // 8. Each range in order.
  putInOrder(opt.dateLow, opt.dateHigh);
  putInOrder(opt.timeLow, opt.timeHigh);
  putInOrder(opt.sizeLow, opt.sizeHigh);
  // 9. /12 and /24 decide the clock.
  if (opt.timeStyle == TimeStyle::Hour12) opt.country.timeFormat = 0;
  if (opt.timeStyle == TimeStyle::Hour24) opt.country.timeFormat = 1;
  // 10. Delete: files only unless the command line named a type.
  if (opt.deleteMatches) {
    if (!opt.typeSwitchGiven) filesOnly(opt);
    if (!opt.noConfirm) reopenConsole(p);
  }
  // 11. Only Macro strings have a header part.
  if (opt.displayMode != DisplayMode::Macro) opt.headerEnd = -1;
  // 12. Running commands: no paging, and COMSPEC must be there.
  if (opt.displayMode == DisplayMode::Macro && opt.runCommands) {
    p.pager.linesLeft = 0;
    p.actions.executingCommands = true;
    resetCommandBuffer(p);
    if (opt.comspec == nullptr || opt.comspec[0] == '\0')
      errorExit(p, "COMSPEC variable not set!", ExitCode::NoComspec);
    if (!opt.noConfirm) reopenConsole(p);
  } else {
    opt.runCommands = false;
  }
  // 13.
  excludeDuplicateShares(p);
  // 14.
  if (opt.displayMode == DisplayMode::Batch) putString(p, "@echo off");
  // 15. A network path without drive letter; the path search of /T never
  // uses the directory part, and its items keep their drive.
  if (opt.filespec[0] == '\\' && opt.filespec[1] == '\\' && !opt.pathSearch) walk.uncPath = true;
  // 16.
  if (modeFlags(p) & flagEmptyLineFirst) endLine(p);
}

void excludeDuplicateShares(Program& p) {
  if (p.opt.keepDuplicateShares || p.opt.pathSearch || p.opt.driveListGiven) return;
  // The TreeBuffer is the scratch: 26 slots of 256 bytes, then two reply areas.
  char* slots = reinterpret_cast<char*>(p.walk.tree.data);
  for (int n = 0; n < 26; ++n) {
    slots[n * 256] = char('A' + n);
    slots[n * 256 + 1] = '\0';
  }
  char* localName = slots + 16384;
  char* networkName = slots + 16640;
  for (uint16_t index = 0; p.dos.getRedirectionListEntry(index, localName, networkName); ++index) {
    char letter = localName[0];
    if (letter < 'A' || letter > 'Z' || localName[1] != ':') continue;
    char* slot = slots + (letter - 'A') * 256;
    int backslashes = 0;
    size_t k = 0;
    for (; networkName[k] != '\0' && k < 255; ++k) {
      slot[k] = networkName[k];
      if (networkName[k] == '\\' && ++backslashes == 4) {
        ++k;
        break;
      }
    }
    slot[k] = '\0';
  }
  for (int n = 1; n < 26; ++n) {
    for (int lower = 0; lower < n; ++lower) {
      if (std::strcmp(slots + n * 256, slots + lower * 256) == 0) {
        p.opt.driveMask |= 1u << n;
        break;
      }
    }
  }
}

void walkDrives(Program& p) {
  WalkState& walk = p.walk;
  planWalk(p);
  if (p.opt.pathSearch) {
    searchPath(p);
  } else if (walk.uncPath) {
    startQueue(p, p.opt.filespec);
    walkQueue(p);
  } else {
    for (char letter = walk.currentDrive; letter <= walk.lastDrive; ++letter) {
      walk.currentDrive = letter;
      if (!driveIsUsable(p, letter)) continue;
      char start[sizeof(p.opt.filespec) + 2];
      start[0] = letter;
      start[1] = ':';
      std::strcpy(start + 2, p.opt.filespec);
      startQueue(p, start);
      walkQueue(p);
    }
  }
  endSearch(p);
}
