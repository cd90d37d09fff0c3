/*
 * Walks the block's NUL-ended strings in order; an empty one ends it.
 */
#include "core/environment.h"

#include "core/program.h"

const char* findEnvironmentVariable(const Program& p, const char* nameWithEquals) {
  const char* entry = p.opt.envSegment;
  if (entry == nullptr) return nullptr;
  while (*entry != '\0') {
    const char* name = nameWithEquals;
    const char* c = entry;
    while (*name != '\0' && *c == *name) {
      ++c;
      ++name;
    }
    // For "PATH=" and the entry "PATH=C:\DOS", c now points at "C:\DOS", inside the block.
    if (*name == '\0') return c;
    while (*entry != '\0') ++entry;
    ++entry;
  }
  return nullptr;
}
