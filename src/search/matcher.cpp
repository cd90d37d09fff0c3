#include "search/matcher.h"

#include <cstring>
#include <iterator>

#include "core/char_classes.h"
#include "core/program.h"

namespace {

void addMember(CharClass& cls, uint8_t c) { cls.words[c >> 4] = uint16_t(cls.words[c >> 4] | (1u << (c & 15))); }

[[noreturn]] void badClass(Program& p) { errorExit(p, "Bad class definition!", ExitCode::BadArgument); }

// One pending alternative of the matcher: a "*" that may still take more of
// the name. `name` is where the run after the "*" would resume in the name,
// `pattern` the pattern position just after that "*".
struct ChoicePoint {
  uint8_t name;
  uint8_t pattern;
};

}  // namespace

void compileClasses(Program& p) {
  NamePattern& np = p.pattern;
  char* pat = np.namePattern;
  size_t i = 0;
  while (pat[i] != '\0') {
    if (pat[i] != '[') {
      ++i;
      continue;
    }
    // pat[start] .. pat[j - 1] is the class text after the "[", its "]"
    // included; it becomes the one letter 'A' + k.
    size_t start = i + 1;
    size_t j = start;
    np.classNegated = false;
    if (pat[j] == '^') {
      ++j;
      np.classNegated = true;
    }
    if (pat[j] == ']') badClass(p);
    if (np.classCount == maxClasses) errorExit(p, "Too many classes!", ExitCode::BadArgument);
    CharClass& cls = np.classes[np.classCount];
    std::memset(&cls, 0, sizeof(cls));
    for (;;) {
      char c = toUpper(pat[j]);
      if (c == '\0' || c == '.' || c == '?' || c == '*') badClass(p);
      ++j;
      if (c == ']') break;
      if (pat[j] == '-') {
        ++j;
        char other = toUpper(pat[j]);
        if (other == '\0' || other == ']') badClass(p);
        ++j;
        uint8_t low = uint8_t(c), high = uint8_t(other);
        if (low > high) {
          uint8_t t = low;
          low = high;
          high = t;
        }
        for (unsigned m = low; m <= high; ++m) addMember(cls, uint8_t(m));
      } else {
        addMember(cls, uint8_t(c));
      }
    }
    if (np.classNegated) {
      for (uint16_t& word : cls.words) word = uint16_t(~word);
    }
    pat[start] = char('A' + np.classCount);
    std::memmove(pat + start + 1, pat + j, std::strlen(pat + j) + 1);
    ++np.classCount;
    i = start + 1;
  }
}

bool classContains(const NamePattern& pattern, int k, char c) {
  uint8_t u = uint8_t(toUpper(c));
  return (pattern.classes[k].words[u >> 4] >> (u & 15)) & 1;
}

bool matchName(const Program& p, const char* name) {
  const char* pat = p.pattern.namePattern;
  if (pat[0] == '*' && pat[1] == '.') {
    // The commonest patterns, "*.*" and "*.EXT", answered without the
    // search: a "*" never takes a ".", so the first one takes the whole
    // base, and the extension is matched by the rest.
    const char* extension = pat + 2;
    bool all = extension[0] == '*' && extension[1] == '\0';
    if (all || (extension[0] != '\0' && std::strpbrk(extension, "*?[.") == nullptr)) {
      const char* dot = std::strchr(name, '.');
      bool matched = all ? dot == nullptr || std::strchr(dot + 1, '.') == nullptr
                         : dot != nullptr && std::strcmp(dot + 1, extension) == 0;
      return matched && (!p.opt.executablesOnly || isExecutableName(name));
    }
  }
  // At most one choice point per "*" of the pattern, and the pattern holds
  // at most 47 characters.
  ChoicePoint stack[sizeof(p.pattern.namePattern)];
  size_t depth = 0;
  size_t n = 0;   // position in the name
  size_t at = 0;  // position in the pattern
  // The positions already tried, a bit per pattern position for each name
  // position of an 8.3 name. A pair met again has failed before (the search
  // goes depth first and its positions only grow), so it fails at once: a
  // pattern of many "*" costs name length x pattern length steps, never an
  // exponential number.
  uint64_t tried[13] = {};
  static_assert(sizeof(p.pattern.namePattern) <= 64, "a bit per pattern position");
  for (;;) {
    bool failed = false;
    char c = name[n];
    char e = pat[at];
    bool seen = false;
    if (n < std::size(tried)) {
      uint64_t bit = uint64_t(1) << at;
      seen = (tried[n] & bit) != 0;
      tried[n] |= bit;
    }
    if (seen) {
      failed = true;
    } else if (c == '\0') {
      while (pat[at] == '*' || pat[at] == '.') ++at;
      if (pat[at] == '\0') break;  // match
      failed = true;
    } else if (e != '?' && e != '*' && e != '[' && e == c) {
      ++n;
      ++at;
    } else if (c != '.' && e == '?') {
      ++n;
      ++at;
    } else if (c != '.' && e == '[' && classContains(p.pattern, pat[at + 1] - 'A', c)) {
      ++n;
      at += 2;
    } else if (e == '*') {
      ++at;
      stack[depth++] = ChoicePoint{uint8_t(n), uint8_t(at)};
    } else {
      failed = true;
    }
    if (!failed) continue;
    // Backtrack: the latest "*" that can still take one more character.
    for (;;) {
      if (depth == 0) return false;
      ChoicePoint& top = stack[depth - 1];
      char taken = name[top.name];
      if (taken == '.' || taken == '\0') {
        --depth;
        continue;
      }
      ++top.name;
      n = top.name;
      at = top.pattern;
      break;
    }
  }
  return !p.opt.executablesOnly || isExecutableName(name);
}

bool isExecutableName(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return false;
  ++dot;
  return std::strncmp(dot, "COM", 3) == 0 || std::strncmp(dot, "EXE", 3) == 0 || std::strncmp(dot, "BAT", 3) == 0;
}
