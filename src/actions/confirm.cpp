#include "actions/confirm.h"

#include "core/program.h"

void reopenConsole(Program& p) {
  int handle = p.dos.openFile("CON", 0x41);
  if (handle >= 0) {
    p.dos.forceDuplicateHandle(handle, 1);
    p.dos.closeFile(handle);
  }
  p.opt.wideColumns = 0;
  if (p.opt.displayMode == DisplayMode::Summary) p.opt.displayMode = DisplayMode::Normal;
}
