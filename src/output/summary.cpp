#include "output/summary.h"

#include <cstring>

#include "core/program.h"
#include "output/console.h"
#include "output/display.h"
#include "output/fields.h"

namespace {

// The words of the count lines, stored plural; a count of exactly 1 turns
// the plural ending into FFh skip bytes, any other count writes it back.
struct SummaryTexts {
  char itemsFound[sizeof(" items found:  \x01")];
  char files[sizeof(" files\x01")];
  char directories[sizeof(" directories\x01")];
};

// Overwrites the ending at `at` with `singular` and FFh bytes, or writes the
// plural ending back.
void setNumber(char* text, size_t at, const char* plural, const char* singular, bool one) {
  size_t pluralLength = std::strlen(plural);
  if (!one) {
    std::memcpy(text + at, plural, pluralLength);
    return;
  }
  size_t singularLength = std::strlen(singular);
  std::memcpy(text + at, singular, singularLength);
  std::memset(text + at + singularLength, 0xFF, pluralLength - singularLength);
}

void countAndWord(Program& p, uint32_t count, char* text, size_t at, const char* plural, const char* singular) {
  putNumber(p, count, true);
  setNumber(text, at, plural, singular, count == 1);
  putString(p, text);
}

// " (n H/S)" unless /H is in force or the attribute test asks for hidden
// or system items.
void hiddenNote(Program& p, uint32_t hidden) {
  const SearchOptions& opt = p.opt;
  if (opt.hiddenOrSystemOnly) return;
  if (opt.attrMask & opt.attrValue & (attrHidden | attrSystem)) return;
  if (hidden == 0) return;
  putString(p, " (\x01");
  putNumber(p, hidden, true);
  putString(p, " H/S)\x01");
}

void writeCountLines(Program& p, SummaryTexts& texts) {
  const DisplayState& d = p.display;
  const SearchOptions& opt = p.opt;
  closeDirGroup(p);
  // Normal, Long and a Macro string with a header part have ended their
  // last group with an empty line already.
  if (opt.displayMode != DisplayMode::Normal && opt.displayMode != DisplayMode::Long && opt.headerEnd < 0) endLine(p);
  countAndWord(p, d.itemsFound, texts.itemsFound, 5, "s", "");
  countAndWord(p, d.filesFound, texts.files, 5, "s", "");
  hiddenNote(p, d.hiddenFilesFound);
  putString(p, ", \x01");
  countAndWord(p, d.dirsFound, texts.directories, 9, "ies", "y");
  hiddenNote(p, d.hiddenDirsFound);
  putString(p, ".");
  if (opt.firstLimit != 0) {
    if (opt.firstLimit == uint16_t(d.itemsFound)) {
      putMessage(p, "   /F$");
      putNumber(p, opt.firstLimit, true);
      putMessage(p, " was specified$");
      putString(p, "; there may be more.");
    }
  } else if (p.actions.goToDone) {
    putString(p, "   /G search ended; there may be more.");
  }
  if (d.filesFound != 0) {
    putMessage(p, "   Total of file sizes:  $");
    putSizeTotal(p, d.bytesFound);
  }
}

// The deletion lines, written in every display mode.
void writeDeletionLines(Program& p, SummaryTexts& texts) {
  const ActionState& a = p.actions;
  if (a.filesDeleted != 0) {
    endLine(p);
    countAndWord(p, a.filesDeleted, texts.files, 5, "s", "");
    putMessage(p, " deleted; total of sizes:  $");
    putSizeTotal(p, a.bytesDeleted);
  }
  if (a.dirsRemoved != 0) {
    if (a.filesDeleted == 0) endLine(p);
    countAndWord(p, a.dirsRemoved, texts.directories, 9, "ies", "y");
    putString(p, " removed.");
  }
}

}  // namespace

ExitCode endSearch(Program& p) {
  useConsoleOutput(p);
  if (p.display.itemsFound == 0) {
    if (modeFlags(p) & flagSummary) putString(p, "No matches found.");
    return ExitCode::NothingFound;
  }
  SummaryTexts texts = {" items found:  \x01", " files\x01", " directories\x01"};
  if (modeFlags(p) & flagSummary) writeCountLines(p, texts);
  writeDeletionLines(p, texts);
  return ExitCode::Found;
}
