#include "actions/batch_output.h"

#include "core/program.h"
#include "output/console.h"
#include "output/pieces.h"

void writeBatchLine(Program& p) {
  // The end mark after the command suppresses putString's line end.
  putString(p, p.opt.macroString);
  putFullPath(p);
  for (uint8_t d = 1; d <= p.opt.batchArgCount; ++d) {
    putChar(p, ' ');
    putChar(p, '%');
    putChar(p, uint8_t('0' + d));
  }
  endLine(p);
}
