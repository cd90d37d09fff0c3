#include "search/matcher.h"

#include "startup/program.h"

void compileClasses(Program&) {}

bool classContains(const NamePattern& pattern, int k, char c) {
  uint8_t u = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
  return (pattern.classes[k].words[u >> 4] >> (u & 15)) & 1;
}

bool matchName(const Program&, const char*) { return true; }

bool isExecutableName(const char*) { return true; }
