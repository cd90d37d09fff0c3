#include "search/filters.h"

#include "startup/program.h"

bool passesFilters(Program&) { return true; }

uint8_t itemColourFor(const Program& p, uint8_t attribute) {
  if ((attribute & (attrHidden | attrSystem | attrDirectory)) == 0) return p.pager.normalColour;
  if (attribute & (attrHidden | attrSystem)) return p.pager.hiddenColour;
  return p.pager.directoryColour;
}

uint8_t dayOfWeek(uint16_t) { return 7; }
