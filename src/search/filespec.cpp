#include "search/filespec.h"

#include <cstring>
#include <string>
#include <string_view>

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

// The fewest characters `part` can match: a class counts one, '*' none.
size_t fewestCharacters(std::string_view part) {
  size_t count = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '*') continue;
    if (part[i] == '[') {
      size_t close = part.find(']', i + 2);
      if (close != std::string_view::npos) i = close;
    }
    ++count;
  }
  return count;
}

// A pattern no 8.3 name can match gets a note on standard error; the search
// runs all the same.
void noteImpossiblePattern(Program& p, const char* pattern) {
  std::string_view text(pattern);
  size_t dot = text.find('.');
  std::string_view name = text.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  std::string note;
  if (text[0] == '.') {
    note = "Note: " + std::string(text) + " begins with a dot";
  } else if (fewestCharacters(name) > 8) {
    note = "Note: " + std::string(name) + " has more than 8 characters";
  } else if (fewestCharacters(extension) > 3) {
    note = "Note: " + std::string(extension) + " has more than 3 characters";
  } else {
    return;
  }
  note += "; no 8.3 name can match it\r\n";
  p.dos.writeHandle(2, note.data(), note.size());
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

  // The note, if any, only for a pattern that compiles.
  std::string shown(pattern);
  compileClasses(p);
  noteImpossiblePattern(p, shown.c_str());
}
