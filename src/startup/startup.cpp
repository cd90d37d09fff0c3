/*
 * Brings the program up on the given platform, runs the switch readers and the search, and turns
 * every way out of that run into one exit code. The steps share one Program object: startUp fills
 * its limits, buffers, pager and country settings, and the switch handlers then read and override
 * them, so it has to run first. An early end travels as a ProgramExit exception, which runProgram
 * catches before it hands the platform buffers back.
 */
#include "startup/startup.h"

#include <cstring>
#include <memory>
#include <new>

#include "actions/report.h"
#include "core/program.h"
#include "output/console.h"
#include "output/summary.h"
#include "search/drives.h"
#include "startup/command_tail.h"
#include "startup/preparation.h"
#include "startup/switches.h"

namespace {

constexpr uint16_t programParagraphs = 0x450;  // 17,664 bytes
constexpr size_t treeBufferBytes = 65536;

// Bit 80h marks a device and bit 02h the console output device. With output sent to a file or
// another device, the pager keeps its values and no keyboard hook is installed.
void detectConsole(Program& p) {
  uint16_t info = p.dos.getDeviceInformation(1);
  if ((info & 0x80) == 0 || (info & 0x02) == 0) return;
  Pager& pager = p.pager;
  pager.pageLength = pager.linesLeft = 22;
  pager.pagingActive = true;
  pager.colourOutput = true;
  p.changes.previousKeyboardIntercept = p.dos.getKeyboardIntercept();
  p.dos.setKeyboardIntercept(keyboardHook);
  p.changes.keyboardHookInstalled = true;
  uint8_t mode = 0;
  p.bios.getVideoMode(mode, pager.videoPage);
  uint8_t state[64] = {};
  if (p.bios.getFunctionalityState(state)) {
    uint8_t rows = state[0x22];
    uint16_t columns = uint16_t(state[0x05] | (state[0x06] << 8));
    // The 22 set above is the fallback; a display of 50 rows gives pages of 48 lines.
    pager.pageLength = pager.linesLeft = uint8_t(rows - 2);
    pager.screenColumns = columns;
    // A wide column takes 15 characters: 80 columns give 79 / 15 = 5. /W copies this value later.
    p.settings.wideColumnsDefault = uint8_t((columns - 1) / 15);
    setupVideo(p);
    // A display of no colours (the host's answer under NO_COLOR) is written
    // through DOS, as after /NV.
    if (state[0x27] == 0 && state[0x28] == 0) pager.colourOutput = false;
  } else {
    // Without the display's state there is no colour set and no cursor
    // record: console text goes through DOS, uncoloured.
    pager.colourOutput = false;
  }
  // Comes after colourOutput is settled, just as /NV calls it after clearing that flag.
  useConsoleOutput(p);
}

// When the call fails, the country settings stay as they were. /US, /UK and /UJ can still replace
// them later.
void readCountry(Program& p) {
  uint8_t buffer[34] = {};
  if (!p.dos.getCountryInformation(buffer)) return;
  CountryInfo& c = p.settings.country;
  c.dateFormat = buffer[0];
  c.thousandsSeparator = char(buffer[7]);
  c.decimalSeparator = char(buffer[9]);
  c.timeSeparator = char(buffer[0x0D]);
  c.timeFormat = uint8_t(buffer[0x11] & 1);
}

}  // namespace

void startUp(Program& p) {
  std::memcpy(p.pager.promptText, pagerPromptDefault, sizeof(pagerPromptDefault));

  uint8_t major = 0, minor = 0;
  p.dos.getVersion(major, minor);
  // The minor version counts in hundredths: 3.10 is refused, 3.20 and 4.0 pass.
  if (major < 3 || (major == 3 && minor < 20)) errorExit(p, "Requires DOS 3.2 or higher!", ExitCode::DosTooOld);

  uint16_t volumeFlags = 0;
  // Both bits are needed: 4000h for the long-name calls and 0002h for names that keep their case.
  bool longNames =
      p.dos.getVolumeInformation("C:\\", volumeFlags) && (volumeFlags & 0x4000) != 0 && (volumeFlags & 0x0002) != 0;

  if (p.dos.appendInstalled()) {
    uint16_t state = p.dos.getAppendState();
    if (state & 1) {
      // Saved before bit 0, APPEND's active bit, is cleared: 8001h is kept and 8000h is set.
      p.changes.savedAppendState = state;
      p.dos.setAppendState(uint16_t(state & ~1u));
    }
  }

  if (!p.dos.resizeProgramBlock(programParagraphs)) errorExit(p, "Resizing program block!", ExitCode::NoMemory);

  PlatformLimits limits = p.dos.limits();
  if (longNames) {
    uint8_t* scratch = p.dos.allocateMemory(limits.longPathScratch);
    // Without this memory the run goes on in 8.3 names, and /L then does nothing.
    if (scratch != nullptr) {
      p.fields.lfnScratch = reinterpret_cast<char*>(scratch);
      p.fields.lfnScratchSize = limits.longPathScratch;
      p.settings.lfnAvailable = true;
    }
  }

  p.walk.tree.data = p.dos.allocateMemory(treeBufferBytes);
  if (p.walk.tree.data == nullptr) errorExit(p, "Allocating tree buffer!", ExitCode::NoMemory);
  p.walk.tree.capacity = treeBufferBytes;
  p.walk.tree.limit = limits.treeBufferLimit < treeBufferBytes ? treeBufferBytes : limits.treeBufferLimit;
  p.walk.maxPath = limits.maxPath;
  // Never below maxPath; pathWork adds one byte for the closing NUL.
  p.walk.maxSearch = limits.maxSearch > limits.maxPath ? limits.maxSearch : limits.maxPath;
  p.walk.pathWork = std::make_unique<char[]>(p.walk.maxSearch + 1);

  p.dos.installCriticalErrorHandler();
  detectConsole(p);
  readCountry(p);
}

ExitCode runSearch(Program& p) {
  // Must come first, since reportDetails and the walk use the finished settings.
  prepareSearch(p);
  walkDrives(p, ItemReport{reportItem, reportDetails(p)});
  return endProgram(p, endSearch(p));
}

int runProgram(DosServices& dos, Bios& bios, const std::string& commandTail, const char* hostListing) {
  auto program = std::make_unique<Program>(dos, bios);
  Program& p = *program;
  p.settings.hostListing = hostListing;
  // The tail ends at a CR or NUL, as DOS hands it over.
  size_t end = commandTail.find_first_of(std::string("\r\0", 2));
  p.source.tail = commandTail.substr(0, end);
  int code = 0;
  // Two levels are needed: errorExit leaves the inner handler by a ProgramExit, which a handler of
  // the same try would not catch.
  try {
    try {
      startUp(p);
      scanDefaultSwitches(p);
      scanCommandTail(p);
      code = int(runSearch(p));
    } catch (const std::bad_alloc&) {
      // Memory the platform could not get, in any call of the run: the
      // program's own out-of-memory exit, through the one exit path.
      errorExit(p, outOfMemoryMessage, ExitCode::NoMemory);
    }
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  if (p.walk.tree.data != nullptr) dos.freeMemory(p.walk.tree.data);
  if (p.fields.lfnScratch != nullptr) dos.freeMemory(reinterpret_cast<uint8_t*>(p.fields.lfnScratch));
  return code;
}
