#include "search/filespec.h"

#include <cstring>

#include "search/matcher.h"
#include "startup/program.h"

void prepareFilespec(Program& p) {
  char* filespec = p.opt.filespec;
  char* last = std::strrchr(filespec, '\\');
  if (last == nullptr) {
    std::strcpy(p.pattern.namePattern, "*.*");
    std::strcpy(filespec, "\\");
  } else {
    last[1] = '\0';
    std::strcpy(p.pattern.namePattern, "*.*");
  }
  compileClasses(p);
}
