#include "search/filespec.h"

#include <cstring>

#include "core/program.h"
#include "search/matcher.h"

namespace {

constexpr size_t maxPatternLength = sizeof(NamePattern::namePattern) - 1;  // 47

[[noreturn]] void tooLong(Program& p) { errorExit(p, "Filespec too long!", ExitCode::BadArgument); }

// Copies `text` into namePattern; "Filespec too long!" when it does not fit.
void setPattern(Program& p, const char* text) {
  size_t length = std::strlen(text);
  if (length > maxPatternLength) tooLong(p);
  std::memcpy(p.pattern.namePattern, text, length + 1);
}

}  // namespace

void prepareFilespec(Program& p) {
  SearchOptions& opt = p.settings;
  char* filespec = opt.filespec;
  char* pattern = p.pattern.namePattern;

  // A final "." or ".." names a directory: it takes its backslash.
  char* last = std::strrchr(filespec, '\\');
  const char* final = last == nullptr ? filespec : last + 1;
  if (std::strcmp(final, ".") == 0 || std::strcmp(final, "..") == 0) {
    std::strcat(filespec, "\\");  // filespec has room for 80 characters
    opt.explicitDirectory = true;
  }

  // Split into the directory part and the name pattern.
  last = std::strrchr(filespec, '\\');
  if (last == nullptr) {
    setPattern(p, filespec);
    std::strcpy(filespec, "\\");
  } else if (last[1] == '\0') {
    std::strcpy(pattern, "*.*");
  } else {
    setPattern(p, last + 1);
    last[1] = '\0';
  }

  // /NR without a directory: the current directory of each drive.
  if (opt.noRecursion && !opt.explicitDirectory) {
    std::strcpy(filespec, ".\\");
    opt.explicitDirectory = true;
  }

  // The directory part is a path, not a pattern.
  if (std::strpbrk(filespec, "?*") != nullptr) {
    errorExit(p, "Wildcards not allowed in directory name!", ExitCode::BadArgument);
  }

  // Every pattern has an extension part; /X leaves the extension to
  // isExecutableName.
  char* dot = std::strchr(pattern, '.');
  size_t length = std::strlen(pattern);
  if (dot == nullptr) {
    if (length + 2 > maxPatternLength) tooLong(p);
    std::memcpy(pattern + length, ".*", 3);
  } else if (opt.executablesOnly) {
    if (size_t(dot - pattern) + 2 > maxPatternLength) tooLong(p);
    dot[1] = '*';
    dot[2] = '\0';
  }

  compileClasses(p);
}
