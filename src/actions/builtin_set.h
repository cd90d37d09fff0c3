// The built-in SET: a generated "SET NAME=value" changes the environment of
// the root command interpreter, found through the parent field of each PSP,
// so that the variable is still there after the program ends.
//
//   root environment block (capacity = MCB paragraphs x 16):
//   +-------+---+-------+---+---+----------- ... ---+
//   | A=1   | 0 | B=2   | 0 | 0 |  free             |
//   +-------+---+-------+---+---+----------- ... ---+
//                             ^ end: the NUL after the last entry
//   SET A=3 removes "A=1" (closing the gap) and appends "A=3" at the end.
#pragma once
#include <cstddef>
#include <cstdint>

struct Program;

// Applies the text after "SET" (NAME=value, possibly after spaces; `length`
// characters, then the CR). Writes "SET:  Syntax error", "SET:  Can't find
// parent environment" or "SET:  Out of environment space" when it cannot;
// nothing on success.
void builtinSet(Program& p, const uint8_t* text, size_t length);
