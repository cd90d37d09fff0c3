#include "output/display.h"

#include <iterator>

#include "actions/batch_output.h"
#include "actions/confirm.h"
#include "actions/macro_string.h"
#include "core/program.h"
#include "output/console.h"
#include "output/fields.h"
#include "output/pieces.h"
#include "output/summary.h"

namespace {

// The display-mode tables, indexed by DisplayMode.
const DisplayHandler displayHandlers[] = {
    listNormal,       // Normal
    accountItem,      // Summary: accounting only
    writeBatchLine,   // Batch
    expandMacroItem,  // Macro
    listNaked,        // Naked
    listLong,         // Long
};
const uint8_t displayFlags[] = {0x81, 0x80, 0x00, 0x00, 0x00, 0x81};

// The header of a Normal group: the 8.3 directory with its backslash.
void openNormalGroup(Program& p) {
  if (p.display.dirGroupOpen) return;
  putDirectoryWithBackslash(p);
  endLine(p);
  p.display.dirGroupOpen = true;
}

// Normal line, columns from 0 (all move 7 right under /I, which also leaves
// out the K/M size):
//   0-2 spaces | 3-15 &J | 18-20 &4 | 22-32 &1 | 35-43 &2 | 46-50 &B |
//   53-65 &5, or 7 spaces and "<Dir>" | 68-76 &6
void writeNormalLine(Program& p) {
  beginLine(p);
  if (p.opt.numberedListing) {
    p.fields.numberWidth = 7;
    putNumber(p, p.display.itemsFound + 1, true);
  }
  putSpaces(p, 3);
  putNameField(p);
  putSpaces(p, 2);
  putWeekday(p);
  putSpaces(p, 1);
  putDate(p);
  putSpaces(p, 2);
  putTime(p);
  putSpaces(p, 2);
  putAttributeBits(p);
  putSpaces(p, 2);
  if (itemIsDirectory(p)) {
    putMessage(p, "       <Dir>$");
  } else {
    putSizeBytes(p);
    if (!p.opt.numberedListing) {
      putSpaces(p, 2);
      putSizeKM(p);
    }
  }
  endLine(p);
}

}  // namespace

uint8_t modeFlags(const Program& p) {
  if (p.opt.displayMode == DisplayMode::Macro) return p.opt.macroFlags;
  uint8_t mode = static_cast<uint8_t>(p.opt.displayMode);
  return mode < sizeof(displayFlags) ? displayFlags[mode] : 0;
}

void reportItem(Program& p) {
  uint8_t mode = static_cast<uint8_t>(p.opt.displayMode);
  DisplayHandler handler = mode < std::size(displayHandlers) ? displayHandlers[mode] : accountItem;
  handler(p);
}

void listNormal(Program& p) {
  openNormalGroup(p);
  SearchOptions& opt = p.opt;
  if (opt.wideColumns != 0) {
    putSpaces(p, 2);
    putNameField(p);
    if (--opt.wideColumns == 0) {
      opt.wideColumns = opt.wideColumnsDefault;
      endLine(p);
    }
  } else {
    writeNormalLine(p);
  }
  accountItem(p);
}

void listNaked(Program& p) {
  // The path and its line end in one write.
  beginLine(p);
  putString(p, p.walk.pathWork.get());
  accountItem(p);
}

void listLong(Program& p) {
  if (!p.display.dirGroupOpen) {
    p.fields.longNameColumn = 0;
    putLongDirectory(p);
    endLine(p);
    p.display.dirGroupOpen = true;
  }
  beginLine(p);
  putNameField(p);
  putSpaces(p, 1);
  putDate(p);
  putSpaces(p, 2);
  putPlainSize(p);
  putSpaces(p, 2);
  p.fields.longNameColumn = 39;
  putLongName(p);
  endLine(p);
  accountItem(p);
}

void accountItem(Program& p) {
  DisplayState& d = p.display;
  const FindEntry& entry = p.walk.findEntry;
  ++d.itemsFound;
  if (entry.attribute & attrDirectory) {
    ++d.dirsFound;
    if (entry.attribute & (attrHidden | attrSystem)) ++d.hiddenDirsFound;
  } else {
    ++d.filesFound;
    d.bytesFound += entry.size;
    if (entry.attribute & (attrHidden | attrSystem)) ++d.hiddenFilesFound;
  }
  // Go-to and delete, with their prompts and messages, are never collected
  // as commands under /C.
  bool collecting = p.opt.runCommands;
  p.opt.runCommands = false;
  if (p.opt.goToMatch) {
    bool go =
        p.opt.firstLimit != 0 ? p.opt.firstLimit == uint16_t(d.itemsFound) : askUser(p, goToPrompt) == Answer::Yes;
    if (go) {
      goToItem(p);
      endSearch(p);
    }
  }
  if (p.opt.deleteMatches && (p.opt.noConfirm || askUser(p, deletePrompt) == Answer::Yes)) {
    deleteItem(p);
  }
  p.opt.runCommands = collecting;

  // The /F limit, on the low 16 bits of the count.
  if (p.opt.firstLimit != 0 && p.opt.firstLimit == uint16_t(d.itemsFound)) endSearch(p);
}

void closeDirGroup(Program& p) {
  if (!p.display.dirGroupOpen) return;
  endLine(p);
  p.display.dirGroupOpen = false;
  SearchOptions& opt = p.opt;
  if (opt.wideColumns != 0 && opt.wideColumns != opt.wideColumnsDefault) {
    endLine(p);
    opt.wideColumns = opt.wideColumnsDefault;
  }
}
