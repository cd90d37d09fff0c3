#include "startup/preparation.h"

#include "actions/commands.h"
#include "core/program.h"
#include "output/console.h"
#include "output/display.h"
#include "search/drives.h"
#include "search/filespec.h"

namespace {

// DOS open mode 41h: write access (bits 0-2: 1), sharing deny none
// (bits 4-6: 4); standard output only writes to the console, and whatever
// else holds it open keeps it.
constexpr uint8_t consoleOpenMode = 0x41;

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

}  // namespace

void reopenConsole(Program& p) {
  int handle = p.dos.openFile("CON", consoleOpenMode);
  if (handle >= 0) {
    p.dos.forceDuplicateHandle(handle, 1);
    p.dos.closeFile(handle);
  }
  p.settings.wideColumns = 0;
  if (p.opt.displayMode == DisplayMode::Summary) p.settings.displayMode = DisplayMode::Normal;
}

void prepareSearch(Program& p) {
  settlePhantomDrive(p);
  prepareFilespec(p);
  SearchOptions& opt = p.settings;
  WalkState& walk = p.walk;
  // A filespec that names a directory searches the current drive only.
  if (opt.explicitDirectory && !opt.driveListGiven) {
    walk.currentDrive = walk.lastDrive = char('A' + p.dos.getCurrentDrive());
    opt.driveListGiven = true;
  }
  // A drive list cancels /R.
  if (opt.driveListGiven) opt.localHardDrivesOnly = false;
  // Go-to takes precedence over delete.
  if (opt.goToMatch) {
    opt.deleteMatches = false;
    if (opt.firstLimit == 0) reopenConsole(p);
  }
  // Batch or Macro without a string falls back to Normal.
  if ((opt.displayMode == DisplayMode::Batch || opt.displayMode == DisplayMode::Macro) && opt.macroString[0] == '\0') {
    opt.displayMode = DisplayMode::Normal;
    opt.wideColumns = 0;
  }
  // Sizes and /X concern files only.
  if (opt.sizeRangeGiven || opt.executablesOnly) filesOnly(opt);
  // A: and B: only when the user is on one of them.
  if (!opt.driveListGiven && p.dos.getCurrentDrive() >= 2) walk.currentDrive = 'C';
  // Batch output lists files unless the command line named a type.
  if (opt.displayMode == DisplayMode::Batch && !opt.typeSwitchGiven) filesOnly(opt);
  putInOrder(opt.dateLow, opt.dateHigh);
  putInOrder(opt.timeLow, opt.timeHigh);
  putInOrder(opt.sizeLow, opt.sizeHigh);
  // /12 and /24 decide the clock.
  if (opt.timeStyle == TimeStyle::Hour12) opt.country.timeFormat = 0;
  if (opt.timeStyle == TimeStyle::Hour24) opt.country.timeFormat = 1;
  // Delete: files only unless the command line named a type.
  if (opt.deleteMatches) {
    if (!opt.typeSwitchGiven) filesOnly(opt);
    if (!opt.noConfirm) reopenConsole(p);
  }
  // Only Macro strings have a header part.
  if (opt.displayMode != DisplayMode::Macro) opt.headerEnd = -1;
  // Running commands: no paging, COMSPEC must be there, and the output of
  // the walk feeds the CommandBuffer.
  if (opt.displayMode == DisplayMode::Macro && opt.runCommands) {
    p.pager.linesLeft = 0;
    p.actions.executingCommands = true;
    resetCommandBuffer(p);
    if (opt.comspec == nullptr || opt.comspec[0] == '\0')
      errorExit(p, "COMSPEC variable not set!", ExitCode::NoComspec);
    if (!opt.noConfirm) reopenConsole(p);
    p.sink = &commandOutput;
  } else {
    opt.runCommands = false;
  }
  excludeDuplicateShares(p);
  if (opt.displayMode == DisplayMode::Batch) putString(p, "@echo off");
  // A network path without drive letter; the path search of /T never
  // uses the directory part, and its items keep their drive.
  if (opt.filespec[0] == '\\' && opt.filespec[1] == '\\' && !opt.pathSearch) walk.uncPath = true;
  if (modeFlags(p) & flagEmptyLineFirst) endLine(p);
}
