// Macro strings: the quoted strings of /B, /O and /C, the capture-time check
// of an /O or /C string, its compilation into a MacroProgram (core/
// macro_program) through the &-code table, and the run of that program for
// every reported item.
//
//   macroString (83 bytes):
//   +--------------------------------+-----+----+----+
//   | the text, at most 80 chars     | ' ' | 01 | 00 |
//   +--------------------------------+-----+----+----+
//                                      ^ /B only, when the text does not end in one
//   "&D&H  &N": headerEnd = 4; the text before it is expanded for the first
//   item of each directory only, the text after it for every item.
//
//   &C clause:  & C <attribute letter> d <text when set> d <text when clear> d
//                                                                           ^ clauseEnd
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/switch_source.h"

struct Program;

// The end mark after the text of macroString; it also ends putString
// without a line end.
inline constexpr char macroEndMark = '\x01';

// Which of the three string switches is being captured.
enum class MacroSwitch : uint8_t { Batch, Output, Commands };  // /B, /O, /C

// The reading of macroString as the expansion reads it, done once when the
// string is compiled.
struct MacroExpander {
  size_t read = 0;           // position in macroString
  char clauseDelimiter = 0;  // 0: no &C clause active
  size_t clauseEnd = 0;      // position of the active clause's third delimiter
};

// What performing a code does. The last three are what the capture-time
// check looks for.
enum class MacroAction : uint8_t {
  Piece,      // a field writer
  Name,       // a path piece or name of the item
  Character,  // one fixed character
  LineEnd,    // endLine (&T, &_)
  Spaces,     // `value` spaces
  Ordinal,    // &# and &@: the item number, `value` the padding
  Header,     // &H: endLine, and the header part ends after it
  Summary,    // &U: nothing; at capture it switches the summary on
  Clause,     // &C
};

// One row of the &-code table.
struct MacroCode {
  char code;
  bool onHelpScreen;
  MacroAction action;
  void (*piece)(Program& p);  // Piece, Name
  char value;                 // Character, Spaces, Ordinal
  uint8_t details;            // the EntryDetail bits the piece reads
};

// The &-code table, in the order of "FDPNRXS$ABE&T_QLWZ123JCHI456GUY#@".
extern const MacroCode macroCodes[33];
// The row of an upper-cased code character; nullptr when there is none.
const MacroCode* findMacroCode(char code);

// The /B, /O or /C switch after its letter: the digit of /Bn, the '?' help,
// the quoted string with its limit of 80 characters. A non-empty string
// selects Batch or Macro; an /O or /C string is checked.
SwitchEnd captureMacroSwitch(Program& p, MacroSwitch kind);
// Sets headerEnd and the Macro flag byte from &H and &U; "&C syntax!"
// (exit 16) for a malformed clause. Then compiles the string into
// macroProgram, reading its clauses as the expansion does: a clause the
// check passes but the expansion cannot read becomes an op that ends the run
// with the same message when an item reaches it.
void checkMacroString(Program& p);
// The Macro handler: runs macroProgram for the current item, its line end
// included.
void expandMacroItem(Program& p);
