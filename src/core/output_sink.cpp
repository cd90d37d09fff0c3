/*
 * Writes to standard output through DOS, at once or, while collectingLine is on, by way of the
 * pager's lineText. A full buffer is written out before more goes in, so a line over 256
 * characters takes several writes, still in order.
 */
#include "core/output_sink.h"

#include <algorithm>
#include <cstring>

#include "core/program.h"

namespace {

void putDosChar(Program& p, uint8_t c) {
  Pager& pager = p.pager;
  if (!pager.collectingLine) {
    p.dos.displayOutput(c);
    return;
  }
  if (pager.lineLength == sizeof(pager.lineText)) flushCollectedLine(p);
  pager.lineText[pager.lineLength++] = char(c);
}

void putDosCharacters(Program& p, const char* text, size_t length) {
  Pager& pager = p.pager;
  if (!pager.collectingLine) {
    p.dos.writeHandle(1, text, length);
    return;
  }
  for (size_t room; length > 0; text += room, length -= room) {
    // The flush leaves room for at least one character, so each pass advances: with 250 held and
    // 10 to add, 6 go in, then 4 after a flush.
    if (pager.lineLength == sizeof(pager.lineText)) flushCollectedLine(p);
    room = std::min(length, sizeof(pager.lineText) - pager.lineLength);
    std::memcpy(pager.lineText + pager.lineLength, text, room);
    pager.lineLength = uint16_t(pager.lineLength + room);
  }
}

}  // namespace

const OutputSink dosOutput = {putDosChar, putDosCharacters, true, true};

void flushCollectedLine(Program& p) {
  Pager& pager = p.pager;
  if (pager.lineLength != 0) p.dos.writeHandle(1, pager.lineText, pager.lineLength);
  pager.lineLength = 0;
}
