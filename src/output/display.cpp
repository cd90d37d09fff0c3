#include "output/display.h"

#include "output/console.h"
#include "output/summary.h"
#include "startup/program.h"

uint8_t modeFlags(const Program& p) {
  static const uint8_t flagTable[] = {0x81, 0x80, 0x00, 0x00, 0x00, 0x81};
  if (p.opt.displayMode == DisplayMode::Macro) return p.opt.macroFlags;
  return flagTable[static_cast<uint8_t>(p.opt.displayMode)];
}

void reportItem(Program& p) {
  putString(p, p.walk.pathWork.get());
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
  if (p.opt.firstLimit != 0 && p.opt.firstLimit == uint16_t(d.itemsFound)) endSearch(p);
}

void closeDirGroup(Program& p) {
  if (!p.display.dirGroupOpen) return;
  endLine(p);
  p.display.dirGroupOpen = false;
}
