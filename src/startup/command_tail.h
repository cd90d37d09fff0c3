// The command tail: the file specification and drive lists, then the switch
// loop; peekChar and advanceChar read the current switch source.
#pragma once

struct Program;

// How a switch handler ends.
enum class SwitchEnd {
  SkipWord,  // drop up to and including the next separator
  SkipOne,   // consume one more character, then as SkipWord
  Continue,  // read the next character as the next switch letter
};

// The character at the scan position of the current switch source.
char peekChar(const Program& p);
// Consumes one character of the current switch source (never past its end).
void advanceChar(Program& p);
// Reads the file specification and drive lists, then runs switchLoop.
[[noreturn]] void scanCommandTail(Program& p);
// The command-line switch loop.
[[noreturn]] void switchLoop(Program& p);
