#include "actions/macro_string.h"

#include <string_view>

#include "core/char_classes.h"
#include "core/program.h"
#include "output/console.h"
#include "output/display.h"
#include "output/fields.h"
#include "output/help.h"
#include "output/pieces.h"

using Action = MacroAction;

const MacroCode macroCodes[33] = {
    {'F', true, Action::Name, putFullPath, 0, 0},
    {'D', true, Action::Name, putDirectory, 0, 0},
    {'P', true, Action::Name, putDirectoryWithBackslash, 0, 0},
    {'N', true, Action::Name, putName, 0, 0},
    {'R', true, Action::Name, putBaseName, 0, 0},
    {'X', true, Action::Name, putExtension, 0, 0},
    {'S', true, Action::Name, putPathWithoutDrive, 0, 0},
    {'$', false, Action::Name, putPathWithoutDrive, 0, 0},
    {'A', true, Action::Piece, putAttributes, 0, detailDosAttributes | detailReadOnly},
    {'B', true, Action::Piece, putAttributeBits, 0, detailDosAttributes | detailReadOnly},
    {'E', true, Action::Character, nullptr, '\x1B', 0},
    {'&', true, Action::Character, nullptr, '&', 0},
    {'T', true, Action::LineEnd, nullptr, 0, 0},
    {'_', false, Action::LineEnd, nullptr, 0, 0},
    {'Q', true, Action::Character, nullptr, '"', 0},
    {'L', true, Action::Name, putDrive, 0, 0},
    {'W', true, Action::Name, putLongPath, 0, 0},
    {'Z', true, Action::Name, putLongName, 0, 0},
    {'1', true, Action::Piece, putDate, 0, detailDateTime},
    {'2', true, Action::Piece, putTime, 0, detailDateTime},
    {'3', true, Action::Piece, putPlainSize, 0, detailSize},
    {'J', false, Action::Name, putNameField, 0, 0},
    {'C', false, Action::Clause, nullptr, 0, 0},
    {'H', false, Action::Header, nullptr, 0, 0},
    {'I', false, Action::Spaces, nullptr, 5, 0},
    {'4', false, Action::Piece, putWeekday, 0, detailDateTime},
    {'5', false, Action::Piece, putSizeBytes, 0, detailSize},
    {'6', false, Action::Piece, putSizeKM, 0, detailSize},
    {'G', false, Action::Name, putDirectoryWithoutDrive, 0, 0},
    {'U', false, Action::Summary, nullptr, 0, 0},
    {'Y', false, Action::Name, putLongDirectory, 0, 0},
    {'#', false, Action::Ordinal, nullptr, ' ', 0},
    {'@', false, Action::Ordinal, nullptr, '0', 0},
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

// The codes the capture-time check acts on: &H, &U and &C.
bool actsAtCapture(const MacroCode* code) {
  return code != nullptr &&
         (code->action == Action::Header || code->action == Action::Summary || code->action == Action::Clause);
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
      if (afterAmpersand && actsAtCapture(findMacroCode(c))) clauseSyntax(p);
      afterAmpersand = false;
    }
  }
}

// Position of the next `d` at or after `from`, compared exactly; npos when
// the text ends first.
size_t nextDelimiter(const char* s, size_t from, char d) {
  for (; !endsText(s[from]); ++from) {
    if (s[from] == d) return from;
  }
  return std::string_view::npos;
}

// The EntryDetail bit a clause's attribute bit is read from; none for the
// directory bit, which every entry has.
uint8_t clauseDetails(uint8_t bit) {
  if (bit == attrReadOnly) return detailReadOnly;
  return bit == attrDirectory ? 0 : detailDosAttributes;
}

// Compiles macroString by reading it as the expansion reads it: codes folded
// and found in the &-code table, a clause's delimiters compared exactly.
class MacroCompiler {
 public:
  MacroCompiler(const char* s, MacroProgram& m) : s_(s), m_(m) {}

  // The ops read from `start` to the end mark, the End op included.
  void compileEntry(size_t start) {
    MacroExpander x;
    x.read = start;
    compileText(x);
  }

 private:
  MacroOp& emit(MacroOpKind kind) {
    // The ops of an entry are bounded (see MacroProgram); the spare op only
    // guards the bound.
    MacroOp& op = m_.opCount < MacroProgram::maxOps ? m_.ops[m_.opCount++] : spare_;
    op = MacroOp{};
    op.kind = kind;
    return op;
  }

  // A character of text: it joins the Text op just before it unless that op
  // belongs to an earlier text (`textStart` is where the current one began).
  void addText(char c, size_t textStart) {
    if (m_.textLength == MacroProgram::maxText) return;
    bool joins = m_.opCount > textStart && m_.ops[m_.opCount - 1].kind == MacroOpKind::Text;
    MacroOp& op = joins ? m_.ops[m_.opCount - 1] : emit(MacroOpKind::Text);
    if (!joins) op.text = m_.textLength;
    m_.text[m_.textLength++] = c;
    ++op.count;
  }

  // From x.read up to the end mark, or, inside a clause, up to its delimiter.
  // Ends early after an op that ends the run.
  void compileText(MacroExpander& x) {
    size_t textStart = m_.opCount;
    for (;;) {
      char c = s_[x.read++];
      if (endsText(c)) {
        emit(MacroOpKind::End);
        return;
      }
      if (x.clauseDelimiter != 0 && c == x.clauseDelimiter) return;
      if (c != '&') {
        addText(c, textStart);
        continue;
      }
      // An unknown code (the end mark too) writes the '&' alone, and the
      // character after it is read as text. Inside a clause its delimiter
      // always ends the text, also right after an '&'.
      char next = s_[x.read];
      const MacroCode* code =
          (x.clauseDelimiter != 0 && next == x.clauseDelimiter) ? nullptr : findMacroCode(toUpper(next));
      if (code == nullptr) {
        addText('&', textStart);
        continue;
      }
      ++x.read;
      switch (code->action) {
        case Action::Piece:
        case Action::Name: {
          MacroOp& op = emit(code->action == Action::Name ? MacroOpKind::Name : MacroOpKind::Piece);
          op.piece = code->piece;
          m_.details |= code->details;
          break;
        }
        case Action::Character:
          if (code->value == '"') {
            emit(MacroOpKind::Quote);
          } else {
            addText(code->value, textStart);
          }
          break;
        case Action::LineEnd:
        case Action::Header: emit(MacroOpKind::LineEnd); break;
        case Action::Spaces: emit(MacroOpKind::Spaces).count = uint8_t(code->value); break;
        case Action::Ordinal: {
          // A width digit that is the active clause's delimiter ends the text
          // instead.
          char width = s_[x.read];
          if (x.clauseDelimiter != 0 && width == x.clauseDelimiter) width = '\0';
          MacroOp& op = emit(MacroOpKind::Ordinal);
          op.zeros = code->value == '0';
          op.widthDigit = width;
          if (isDigit(width)) ++x.read;  // putItemNumber takes a digit as the width
          break;
        }
        case Action::Clause:
          if (!compileClause(x)) return;
          textStart = m_.opCount;
          break;
        case Action::Summary: break;
      }
    }
  }

  // &C, its attribute letter at x.read: the Clause op and its two texts, or
  // a ClauseSyntax op (false) where the expansion would end the run: a clause
  // inside a clause, a bad letter or delimiter, a missing delimiter.
  bool compileClause(MacroExpander& x) {
    uint8_t bit = clauseBit(s_[x.read]);
    char d = s_[x.read + 1];
    size_t setText = x.read + 2;
    size_t second = std::string_view::npos, third = std::string_view::npos;
    if (x.clauseDelimiter == 0 && bit != 0 && d != '&' && !endsText(d)) {
      second = nextDelimiter(s_, setText, d);
      if (second != std::string_view::npos) third = nextDelimiter(s_, second + 1, d);
    }
    if (third == std::string_view::npos) {
      emit(MacroOpKind::ClauseSyntax);
      return false;
    }
    m_.details |= clauseDetails(bit);
    size_t clause = m_.opCount;
    emit(MacroOpKind::Clause).bit = bit;
    MacroExpander inside;
    inside.clauseDelimiter = d;
    inside.clauseEnd = third;
    inside.read = setText;
    compileText(inside);
    m_.ops[clause].count = uint8_t(m_.opCount - clause - 1);
    size_t clearStart = m_.opCount;
    inside.read = second + 1;
    compileText(inside);
    m_.ops[clause].clearOps = uint8_t(m_.opCount - clearStart);
    x.read = inside.clauseEnd + 1;
    return true;
  }

  const char* s_;
  MacroProgram& m_;
  MacroOp spare_;
};

// Marks what a code writes with its origin for the command check.
class WritingAs {
 public:
  WritingAs(Program& p, CharOrigin origin) : p_(p), saved_(p.commands.writing) { p.commands.writing = origin; }
  ~WritingAs() { p_.commands.writing = saved_; }
  WritingAs(const WritingAs&) = delete;
  WritingAs& operator=(const WritingAs&) = delete;

 private:
  Program& p_;
  CharOrigin saved_;
};

// Runs the ops from `k` up to `to` or the End op (the item's line end).
void runOps(Program& p, const MacroProgram& m, size_t k, size_t to) {
  for (; k < to; ++k) {
    const MacroOp& op = m.ops[k];
    switch (op.kind) {
      case MacroOpKind::Text: putCharacters(p, m.text + op.text, op.count); break;
      case MacroOpKind::Piece: op.piece(p); break;
      case MacroOpKind::Name: {
        // A name may hold shell syntax.
        WritingAs name(p, CharOrigin::ItemName);
        op.piece(p);
        break;
      }
      case MacroOpKind::Quote: {
        WritingAs quote(p, CharOrigin::CodeQuote);
        putChar(p, '"');
        break;
      }
      case MacroOpKind::Spaces: putSpaces(p, op.count); break;
      case MacroOpKind::Ordinal: putItemNumber(p, op.zeros, op.widthDigit); break;
      case MacroOpKind::LineEnd: endLine(p); break;
      case MacroOpKind::Clause: {
        size_t set = k + 1, clear = set + op.count, after = clear + op.clearOps;
        if (p.walk.findEntry.attribute & op.bit) {
          runOps(p, m, set, clear);
        } else {
          runOps(p, m, clear, after);
        }
        k = after - 1;
        break;
      }
      case MacroOpKind::ClauseSyntax: clauseSyntax(p);
      case MacroOpKind::End: endLine(p); return;
    }
  }
}

}  // namespace

const MacroCode* findMacroCode(char code) {
  for (const MacroCode& row : macroCodes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

SwitchEnd captureMacroSwitch(Program& p, MacroSwitch kind) {
  SearchOptions& opt = p.settings;
  opt.macroStringGiven = kind != MacroSwitch::Batch;
  if (kind == MacroSwitch::Output) opt.runCommands = false;
  if (kind == MacroSwitch::Commands) opt.runCommands = true;
  opt.macroString[0] = '\0';
  opt.macroProgram = MacroProgram{};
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
    const MacroCode* code = afterAmpersand ? findMacroCode(c) : nullptr;
    if (code != nullptr) {
      switch (code->action) {
        case Action::Header:
          opt.headerEnd = int(k + 1);
          opt.macroFlags |= macroFlagHeader;
          break;
        case Action::Summary: opt.macroFlags |= macroFlagSummary; break;
        case Action::Clause: k = checkClause(p, s, k); break;
        default: break;
      }
    }
    afterAmpersand = false;
  }
  MacroProgram& m = opt.macroProgram;
  m = MacroProgram{};
  m.opCount = 0;
  MacroCompiler compiler(s, m);
  compiler.compileEntry(0);
  if (opt.headerEnd >= 0) {
    m.afterHeader = m.opCount;
    compiler.compileEntry(size_t(opt.headerEnd));
  }
}

void expandMacroItem(Program& p) {
  const MacroProgram& m = p.opt.macroProgram;
  size_t entry = 0;
  // The header part: only for the first item of a directory.
  if (p.opt.headerEnd >= 0) {
    if (p.display.dirGroupOpen) entry = m.afterHeader;
    p.display.dirGroupOpen = true;
  }
  runOps(p, m, entry, m.opCount);
}
