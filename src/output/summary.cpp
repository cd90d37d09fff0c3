#include "output/summary.h"

#include "output/console.h"
#include "output/display.h"
#include "startup/program.h"
#include "startup/startup.h"

void endSearch(Program& p) {
  p.opt.runCommands = false;
  if (p.display.itemsFound == 0) {
    if (modeFlags(p) & flagSummary) putString(p, "No matches found.");
    restoreSystemState(p);
    terminateProgram(p, 1);
  }
  restoreSystemState(p);
  terminateProgram(p, 0);
}
