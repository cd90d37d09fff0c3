// MacroProgram: an /O or /C string compiled once, when it is captured, into
// the operations its expansion performs for every item (actions/macro_string
// compiles and runs it).
//
//   "&N&CD/<dir>/-/&T"
//   ops: | Name &N | Clause 10h 1 1 | Text "<dir>" | Text "-" | LineEnd | End |
//                    set text ops ^      clear text ops ^
//
// A string with a header part (&H) has a second entry, the ops read from
// headerEnd on: | ops from the start ... End | ops from headerEnd ... End |
//                 ^ 0                          ^ afterHeader
#pragma once
#include <cstddef>
#include <cstdint>

struct Program;

enum class MacroOpKind : uint8_t {
  Text,          // `count` characters of MacroProgram::text from `text`
  Piece,         // a field writer
  Name,          // a path piece or name of the item, marked as the item's
  Quote,         // &Q's quotation mark, marked as one a code wrote
  Spaces,        // `count` spaces (&I)
  Ordinal,       // &# and &@: the item number
  LineEnd,       // a line end inside the string (&T, &_, &H)
  Clause,        // &C: the `count` ops of the set text, then the `clearOps` of the clear text
  ClauseSyntax,  // a clause the expansion cannot read: ends the run with "&C syntax!"
  End,           // the end of the string: the item's line end
};

struct MacroOp {
  MacroOpKind kind = MacroOpKind::End;
  uint8_t bit = 0;                      // Clause: the attribute bit that chooses the set text
  uint8_t count = 0;                    // Text: characters; Spaces: spaces; Clause: ops of the set text
  uint8_t clearOps = 0;                 // Clause: ops of the clear text
  uint8_t text = 0;                     // Text: offset in MacroProgram::text
  char widthDigit = 0;                  // Ordinal: the character after the code; a digit is the width
  bool zeros = false;                   // Ordinal: padded with zeros (&@), else with spaces
  void (*piece)(Program& p) = nullptr;  // Piece, Name
};

struct MacroProgram {
  // Every op reads characters of the string no other op reads (End its end
  // mark), and a character of text comes from at least one: an entry, at
  // most 81 characters with the end mark, has at most 81 ops and 81
  // characters of text.
  static constexpr size_t maxOps = 2 * 81;
  static constexpr size_t maxText = 2 * 81;
  MacroOp ops[maxOps] = {};  // empty: a lone End
  char text[maxText] = {};
  uint8_t opCount = 1;
  uint8_t textLength = 0;
  uint8_t afterHeader = 0;  // the first op read from headerEnd (when it is set)
  uint8_t details = 0;      // EntryDetail bits the ops read
};
