#include "output/display.h"

#include <iterator>

#include "core/program.h"
#include "output/console.h"
#include "output/fields.h"
#include "output/pieces.h"

namespace {

// The flag column of the display-mode table, indexed by DisplayMode (the
// handler column is actions/report's).
constexpr uint8_t displayFlags[] = {
    flagEmptyLineFirst | flagSummary,  // Normal
    flagSummary,                       // Summary
    0,                                 // Batch
    0,                                 // Macro: from its string
    0,                                 // Naked
    flagEmptyLineFirst | flagSummary,  // Long
};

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
  return mode < std::size(displayFlags) ? displayFlags[mode] : 0;
}

uint8_t itemColourFor(const Program& p, uint8_t attribute) {
  if ((attribute & (attrHidden | attrSystem | attrDirectory)) == 0) return p.pager.normalColour;
  if (attribute & (attrHidden | attrSystem)) return p.pager.hiddenColour;
  return p.pager.directoryColour;
}

void listNormal(Program& p) {
  openNormalGroup(p);
  if (p.opt.wideColumns == 0) return writeNormalLine(p);
  putSpaces(p, 2);
  putNameField(p);
  DisplayState& display = p.display;
  if (++display.wideCellsUsed == p.opt.wideColumns) {
    display.wideCellsUsed = 0;
    endLine(p);
  }
}

void listNaked(Program& p) {
  // The path and its line end in one write.
  beginLine(p);
  putString(p, p.walk.pathWork.get());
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
}

void closeDirGroup(Program& p) {
  if (!p.display.dirGroupOpen) return;
  endLine(p);
  p.display.dirGroupOpen = false;
  if (p.display.wideCellsUsed != 0) {
    endLine(p);
    p.display.wideCellsUsed = 0;
  }
}
