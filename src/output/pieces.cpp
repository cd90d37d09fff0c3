/*
 * Cuts the current item's path at its last backslash and its dots and writes the wanted part.
 * Nothing is cached: each piece is found afresh in pathWork, which must hold the item's complete
 * NUL-terminated path at the time of the call.
 */
#include "output/pieces.h"

#include <cstring>

#include "core/char_classes.h"
#include "core/program.h"
#include "output/console.h"

namespace {

const char* pathText(const Program& p) { return p.walk.pathWork.get(); }

// As putChar would write them, in one piece.
void putRange(Program& p, const char* from, const char* to) {
  // An empty range writes nothing, and the test keeps the size_t difference from wrapping.
  if (from < to) putCharacters(p, from, size_t(to - from));
}

const char* nameStart(const Program& p) { return pathText(p) + lastBackslash(p) + 1; }

}  // namespace

bool itemIsDirectory(const Program& p) { return (p.walk.findEntry.attribute & attrDirectory) != 0; }

char caseForEntry(const Program& p, char c) { return itemIsDirectory(p) ? toUpper(c) : toLower(c); }

size_t lastBackslash(const Program& p) {
  const char* last = std::strrchr(pathText(p), '\\');
  return last == nullptr ? noBackslash : size_t(last - pathText(p));
}

void putFullPath(Program& p) {
  const char* s = pathText(p);
  putRange(p, s, s + std::strlen(s));
}

// C:\WINDOWS\WIN.COM gives 10 and C:\X.TXT gives 3. Under uncPath, position 2 follows no drive
// colon, so nothing is added.
size_t directoryLength(const Program& p) {
  size_t last = lastBackslash(p);
  if (last == noBackslash) return 0;
  if (last == 2 && !p.walk.uncPath) ++last;
  return last;
}

void putDirectory(Program& p) { putRange(p, pathText(p), pathText(p) + directoryLength(p)); }

void putDirectoryWithBackslash(Program& p) { putRange(p, pathText(p), nameStart(p)); }

void putName(Program& p) {
  const char* name = nameStart(p);
  putRange(p, name, name + std::strlen(name));
}

void putBaseName(Program& p) {
  const char* name = nameStart(p);
  // The first dot ends the base name but the last one starts the extension: A.B.C gives A here and
  // C in putExtension.
  const char* dot = std::strchr(name, '.');
  putRange(p, name, dot != nullptr ? dot : name + std::strlen(name));
}

void putExtension(Program& p) {
  const char* name = nameStart(p);
  const char* dot = std::strrchr(name, '.');
  if (dot != nullptr) putRange(p, dot + 1, dot + std::strlen(dot));
}

void putPathWithoutDrive(Program& p) {
  const char* s = pathText(p);
  size_t length = std::strlen(s);
  // A path shorter than two characters has no drive to skip and is written whole.
  size_t skip = (p.walk.uncPath || length < 2) ? 0 : 2;
  putRange(p, s + skip, s + length);
}

void putDirectoryWithoutDrive(Program& p) {
  const char* s = pathText(p);
  const char* end = s + directoryLength(p);
  if (!p.walk.uncPath && end - s >= 2) s += 2;
  putRange(p, s, end);
}

void putDrive(Program& p) {
  if (p.walk.uncPath) return;
  putChar(p, static_cast<uint8_t>(pathText(p)[0]));
  putChar(p, ':');
}

void putNameField(Program& p) {
  Pager& pager = p.pager;
  pager.currentColour = pager.itemColour;
  const char* name = nameStart(p);
  unsigned written = 0;
  for (; *name != '\0'; ++name, ++written) putChar(p, static_cast<uint8_t>(caseForEntry(p, *name)));
  pager.currentColour = pager.normalColour;
  // WIN.COM gets 6 spaces; a name of 13 or more characters still gets one, so the next field stays
  // separate.
  putSpaces(p, written < 13 ? 13 - written : 1);
}

void putWeekday(Program& p) {
  // Values above 7 share the "---" entry, which keeps the offset inside dayNames. Day 3 gives
  // offset 12, "Wed".
  uint8_t day = p.walk.entryWeekday > 7 ? 7 : p.walk.entryWeekday;
  putMessage(p, dayNames + 4 * day);
}
