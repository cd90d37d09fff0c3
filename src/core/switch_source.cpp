/*
 * Reads switches from one of two strings, each with its own position, so reading one leaves the
 * place in the other alone.
 */
#include "core/switch_source.h"

#include "core/program.h"

namespace {

char tailAt(const SwitchSource& source, size_t position) {
  return position < source.tail.size() ? source.tail[position] : '\0';
}

}  // namespace

char peekChar(const Program& p) {
  const SwitchSource& source = p.source;
  if (source.parsingDefaultSwitches) return source.defaults[source.defaultsPos];
  return tailAt(source, source.tailPos);
}

void advanceChar(Program& p) {
  // Both sources show their end as '\0'; the position stays there however often this is called.
  if (peekChar(p) == '\0') return;
  SwitchSource& source = p.source;
  if (source.parsingDefaultSwitches) {
    ++source.defaultsPos;
  } else if (source.tailPos < source.tail.size()) {
    ++source.tailPos;
  }
}
