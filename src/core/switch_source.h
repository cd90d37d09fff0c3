// The switch source: where the switch handlers read, the command tail or the
// DELVER value, one character at a time; and how a handler ends.
#pragma once
#include <cstddef>
#include <string>

struct Program;

// Where the switch handlers read: the command tail, or the DELVER value while
// parsingDefaultSwitches is on.
struct SwitchSource {
  std::string tail;  // the command tail, without its CR
  size_t tailPos = 0;
  const char* defaults = nullptr;  // the DELVER value
  size_t defaultsPos = 0;
  bool parsingDefaultSwitches = false;  // reading the DELVER value
};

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
