#include "actions/report.h"

#include <iterator>

#include "actions/batch_output.h"
#include "actions/commands.h"
#include "actions/confirm.h"
#include "actions/macro_string.h"
#include "core/program.h"
#include "output/console.h"
#include "output/display.h"

namespace {

// Summary: nothing is written for an item.
void writeNothing(Program&) {}

// The handler column of the display-mode table, indexed by DisplayMode (the
// flag column is output/display's).
const DisplayHandler displayHandlers[] = {
    listNormal,       // Normal
    writeNothing,     // Summary: accounting only
    writeBatchLine,   // Batch
    expandMacroItem,  // Macro
    listNaked,        // Naked
    listLong,         // Long
};

}  // namespace

uint8_t reportDetails(const Program& p) {
  const SearchOptions& opt = p.opt;
  uint8_t details = 0;
  if (p.pager.colourOutput) details |= detailDosAttributes;
  if (modeFlags(p) & flagSummary) details |= detailDosAttributes | detailSize;
  if (opt.deleteMatches) details |= detailSize;
  switch (opt.displayMode) {
    case DisplayMode::Normal:
      if (opt.wideColumns == 0) details |= detailsAll;
      break;
    case DisplayMode::Long: details |= detailDateTime | detailSize; break;
    case DisplayMode::Macro: details |= opt.macroProgram.details; break;
    default: break;
  }
  return details;
}

WalkStep reportItem(Program& p) {
  // A command never spans two items.
  if (p.opt.runCommands) resetCommandBuffer(p);
  p.pager.itemColour = itemColourFor(p, p.walk.findEntry.attribute);
  uint8_t mode = static_cast<uint8_t>(p.opt.displayMode);
  DisplayHandler handler = mode < std::size(displayHandlers) ? displayHandlers[mode] : writeNothing;
  handler(p);
  return accountItem(p);
}

WalkStep accountItem(Program& p) {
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
  const SearchOptions& opt = p.opt;
  if ((opt.goToMatch || opt.deleteMatches) && !p.actions.actionsCancelled) {
    // Go-to and delete, with their prompts and messages, are never collected
    // as commands under /C.
    SinkScope console(p.sink, &consoleOutput(p));
    if (opt.goToMatch) {
      bool go = opt.firstLimit != 0 ? opt.firstLimit == uint16_t(d.itemsFound) : askUser(p, goToPrompt) == Answer::Yes;
      if (go) {
        goToItem(p);
        return WalkStep::Stop;
      }
    }
    if (opt.deleteMatches && !p.actions.actionsCancelled &&
        (opt.noConfirm || askUser(p, deletePrompt) == Answer::Yes)) {
      deleteItem(p);
    }
  }
  // The /F limit, on the low 16 bits of the count.
  if (opt.firstLimit != 0 && opt.firstLimit == uint16_t(d.itemsFound)) return WalkStep::Stop;
  return WalkStep::GoOn;
}
