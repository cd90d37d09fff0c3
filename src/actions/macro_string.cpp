#include "actions/macro_string.h"

#include "core/char_classes.h"
#include "core/program.h"
#include "output/console.h"
#include "output/display.h"
#include "output/fields.h"
#include "output/help.h"
#include "output/pieces.h"

using Action = MacroAction;

const MacroCode macroCodes[33] = {
    {'F', true, Action::Name, putFullPath, 0},
    {'D', true, Action::Name, putDirectory, 0},
    {'P', true, Action::Name, putDirectoryWithBackslash, 0},
    {'N', true, Action::Name, putName, 0},
    {'R', true, Action::Name, putBaseName, 0},
    {'X', true, Action::Name, putExtension, 0},
    {'S', true, Action::Name, putPathWithoutDrive, 0},
    {'$', false, Action::Name, putPathWithoutDrive, 0},
    {'A', true, Action::Piece, putAttributes, 0},
    {'B', true, Action::Piece, putAttributeBits, 0},
    {'E', true, Action::Character, nullptr, '\x1B'},
    {'&', true, Action::Character, nullptr, '&'},
    {'T', true, Action::LineEnd, nullptr, 0},
    {'_', false, Action::LineEnd, nullptr, 0},
    {'Q', true, Action::Character, nullptr, '"'},
    {'L', true, Action::Name, putDrive, 0},
    {'W', true, Action::Name, putLongPath, 0},
    {'Z', true, Action::Name, putLongName, 0},
    {'1', true, Action::Piece, putDate, 0},
    {'2', true, Action::Piece, putTime, 0},
    {'3', true, Action::Piece, putPlainSize, 0},
    {'J', false, Action::Name, putNameField, 0},
    {'C', false, Action::Clause, nullptr, 0},
    {'H', false, Action::LineEnd, nullptr, 0},
    {'I', false, Action::Spaces, nullptr, 5},
    {'4', false, Action::Piece, putWeekday, 0},
    {'5', false, Action::Piece, putSizeBytes, 0},
    {'6', false, Action::Piece, putSizeKM, 0},
    {'G', false, Action::Name, putDirectoryWithoutDrive, 0},
    {'U', false, Action::Nothing, nullptr, 0},
    {'Y', false, Action::Name, putLongDirectory, 0},
    {'#', false, Action::Ordinal, nullptr, ' '},
    {'@', false, Action::Ordinal, nullptr, '0'},
};

namespace {

constexpr size_t macroTextMax = 80;
constexpr uint8_t macroFlagHeader = flagEmptyLineFirst;                 // &H: a line end before the walk
constexpr uint8_t macroFlagSummary = flagEmptyLineFirst | flagSummary;  // &U: that, and the summary

bool endsText(char c) { return c == macroEndMark || c == '\0'; }

[[noreturn]] void clauseSyntax(Program& p) { errorExit(p, "&C syntax!", ExitCode::BadSwitch); }

// The attribute bit of an &C letter (folded); 0 for any other character.
uint8_t clauseBit(char letter) {
  for (size_t k = 0; attributeLetters[k] != '\0'; ++k) {
    if (attributeLetters[k] == toUpper(letter)) return attributeLetterBits[k];
  }
  return 0;
}

// The capture-time test of a clause whose 'C' is at `at`: the attribute
// letter, a delimiter that is neither '&' nor the end, and two more
// delimiters before the end, with no &H, &C or &U between them. Characters
// are folded before they are compared with the delimiter. Returns the
// position of the third delimiter.
size_t checkClause(Program& p, const char* s, size_t at) {
  if (clauseBit(s[at + 1]) == 0) clauseSyntax(p);
  char delimiter = s[at + 2];
  if (delimiter == '&' || endsText(delimiter)) clauseSyntax(p);
  bool afterAmpersand = false;
  int delimiters = 0;
  size_t k = at + 3;
  for (;; ++k) {
    if (endsText(s[k])) clauseSyntax(p);
    char c = toUpper(s[k]);
    if (c == delimiter) {
      afterAmpersand = false;
      if (++delimiters == 2) return k;
    } else if (c == '&') {
      afterAmpersand = !afterAmpersand;
    } else {
      if (afterAmpersand && (c == 'H' || c == 'C' || c == 'U')) clauseSyntax(p);
      afterAmpersand = false;
    }
  }
}

// Position of the next `d` at or after `from`, compared exactly; the
// clause is malformed when the text ends first.
size_t nextDelimiter(Program& p, const char* s, size_t from, char d) {
  for (; !endsText(s[from]); ++from) {
    if (s[from] == d) return from;
  }
  clauseSyntax(p);
}

// &C at expansion: chooses the text for the item's attribute bit.
void beginClause(Program& p, MacroExpander& x) {
  const char* s = p.opt.macroString;
  if (x.clauseDelimiter != 0) clauseSyntax(p);
  uint8_t bit = clauseBit(s[x.read]);
  char d = s[x.read + 1];
  if (bit == 0 || d == '&' || endsText(d)) clauseSyntax(p);
  size_t setText = x.read + 2;
  size_t second = nextDelimiter(p, s, setText, d);
  x.clauseEnd = nextDelimiter(p, s, second + 1, d);
  x.clauseDelimiter = d;
  x.read = (p.walk.findEntry.attribute & bit) ? setText : second + 1;
}

void perform(Program& p, MacroExpander& x, const MacroCode& code) {
  switch (code.action) {
    case Action::Piece: code.piece(p); break;
    case Action::Name: {
      // Marked for the command check: a name may hold shell syntax.
      CharOrigin saved = p.commands.writing;
      p.commands.writing = CharOrigin::ItemName;
      code.piece(p);
      p.commands.writing = saved;
      break;
    }
    case Action::Character: {
      // &Q's quotation mark is one a code wrote.
      CharOrigin saved = p.commands.writing;
      if (code.value == '"') p.commands.writing = CharOrigin::CodeQuote;
      putChar(p, uint8_t(code.value));
      p.commands.writing = saved;
      break;
    }
    case Action::LineEnd: endLine(p); break;
    case Action::Spaces: putSpaces(p, unsigned(code.value)); break;
    case Action::Ordinal: {
      // A width digit that is the active clause's delimiter ends the text
      // instead.
      char next = p.opt.macroString[x.read];
      if (x.clauseDelimiter != 0 && next == x.clauseDelimiter) next = '\0';
      if (putItemNumber(p, code.value == '0', next)) ++x.read;
      break;
    }
    case Action::Clause: beginClause(p, x); break;
    case Action::Nothing: break;
  }
}

}  // namespace

const MacroCode* findMacroCode(char code) {
  for (const MacroCode& row : macroCodes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

uint8_t macroStringDetails(const Program& p) {
  struct PieceDetails {
    void (*piece)(Program& p);
    uint8_t details;
  };
  static const PieceDetails pieceDetails[] = {
      {putAttributes, detailDosAttributes | detailReadOnly},
      {putAttributeBits, detailDosAttributes | detailReadOnly},
      {putDate, detailDateTime},
      {putTime, detailDateTime},
      {putWeekday, detailDateTime},
      {putPlainSize, detailSize},
      {putSizeBytes, detailSize},
      {putSizeKM, detailSize},
  };
  // Every '&' with a code after it, as the expansion reads them (an &C
  // clause's delimiter can only make this find more).
  const char* s = p.opt.macroString;
  uint8_t details = 0;
  for (size_t k = 0; !endsText(s[k]); ++k) {
    if (s[k] != '&') continue;
    const MacroCode* code = findMacroCode(toUpper(s[k + 1]));
    if (code == nullptr) continue;
    ++k;
    if (code->action == Action::Clause) details |= detailDosAttributes | detailReadOnly;
    for (const PieceDetails& row : pieceDetails) {
      if (code->action == Action::Piece && code->piece == row.piece) details |= row.details;
    }
  }
  return details;
}

SwitchEnd captureMacroSwitch(Program& p, MacroSwitch kind) {
  SearchOptions& opt = p.settings;
  opt.macroStringGiven = kind != MacroSwitch::Batch;
  if (kind == MacroSwitch::Output) opt.runCommands = false;
  if (kind == MacroSwitch::Commands) opt.runCommands = true;
  opt.macroString[0] = '\0';
  opt.batchArgCount = 0;
  // Up to the opening quote: a digit is n of /Bn, '?' the help, and anything
  // else (':' or '=') is skipped. A separator or the end: no string.
  for (;;) {
    char c = peekChar(p);
    if (isSeparatorOrEnd(c)) return SwitchEnd::SkipWord;
    advanceChar(p);
    if (c == '"') break;
    if (c == '?') {
      opt.runCommands = false;
      helpExit(p, opt.macroStringGiven ? macroHelpText : batchHelpText, false);
    }
    if (isDigit(c)) opt.batchArgCount = uint8_t(c - '0');
  }
  // The string, up to the closing quote (consumed) or the end (not).
  char* text = opt.macroString;
  size_t length = 0;
  for (;;) {
    char c = peekChar(p);
    if (isEndOfText(c)) break;
    advanceChar(p);
    if (c == '"') break;
    if (length == macroTextMax) errorExit(p, "/B or /O string -- 80 characters max!", ExitCode::BadSwitch);
    text[length++] = c == '\t' ? ' ' : c;
  }
  if (length == 0) return SwitchEnd::SkipWord;
  // A batch command is separated from the path written after it.
  if (kind == MacroSwitch::Batch && text[length - 1] != ' ') text[length++] = ' ';
  text[length++] = macroEndMark;
  text[length] = '\0';
  if (kind == MacroSwitch::Batch) {
    opt.displayMode = DisplayMode::Batch;
  } else {
    opt.displayMode = DisplayMode::Macro;
    checkMacroString(p);
  }
  return SwitchEnd::SkipWord;
}

void checkMacroString(Program& p) {
  SearchOptions& opt = p.settings;
  opt.headerEnd = -1;
  opt.macroFlags = 0;
  const char* s = opt.macroString;
  // "&&" is a literal ampersand: every '&' toggles, anything else clears.
  bool afterAmpersand = false;
  for (size_t k = 0; !endsText(s[k]); ++k) {
    char c = toUpper(s[k]);
    if (c == '&') {
      afterAmpersand = !afterAmpersand;
      continue;
    }
    if (afterAmpersand) {
      if (c == 'H') {
        opt.headerEnd = int(k + 1);
        opt.macroFlags |= macroFlagHeader;
      } else if (c == 'U') {
        opt.macroFlags |= macroFlagSummary;
      } else if (c == 'C') {
        k = checkClause(p, s, k);
      }
    }
    afterAmpersand = false;
  }
}

void expandMacroItem(Program& p) {
  const char* s = p.opt.macroString;
  MacroExpander x;
  // The header part: only for the first item of a directory.
  if (p.opt.headerEnd >= 0) {
    if (p.display.dirGroupOpen) x.read = size_t(p.opt.headerEnd);
    p.display.dirGroupOpen = true;
  }
  for (;;) {
    char c = s[x.read++];
    if (endsText(c)) break;
    if (x.clauseDelimiter != 0 && c == x.clauseDelimiter) {
      x.read = x.clauseEnd + 1;
      x.clauseDelimiter = 0;
      continue;
    }
    if (c != '&') {
      putChar(p, uint8_t(c));
      continue;
    }
    // An unknown code (the end mark too) writes the '&' alone, and the
    // character after it is read as text. Inside a clause its delimiter
    // always ends the text, also right after an '&'.
    char next = s[x.read];
    const MacroCode* code =
        (x.clauseDelimiter != 0 && next == x.clauseDelimiter) ? nullptr : findMacroCode(toUpper(next));
    if (code == nullptr) {
      putChar(p, '&');
      continue;
    }
    ++x.read;
    perform(p, x, *code);
  }
  endLine(p);
}
