// Program: the whole state of one run, in a few plain records, and its one
// exit path. Tests run a whole program in-process with runProgram.
#pragma once
#include <cstdint>
#include <string>

#include "actions/confirm.h"
#include "output/console.h"
#include "output/display.h"
#include "output/fields.h"
#include "platform/bios.h"
#include "platform/dos_services.h"
#include "search/matcher.h"
#include "search/walk.h"
#include "startup/search_options.h"

// Thrown by terminateProgram; caught by runProgram only.
struct ProgramExit {
  uint8_t code;
};

// Where the switch handlers read: the command tail, or the DELVER value while
// parsingDefaultSwitches is on.
struct SwitchSource {
  std::string tail;             // the command tail, without its CR
  size_t tailPos = 0;
  const char* defaults = nullptr;  // the DELVER value
  size_t defaultsPos = 0;
};

struct Program {
  Program(DosServices& d, Bios& b) : dos(d), bios(b) {}
  DosServices& dos;
  Bios& bios;
  SearchOptions opt;
  SwitchSource source;
  Pager pager;
  NamePattern pattern;
  WalkState walk;
  FieldState fields;
  DisplayState display;
  ActionState actions;
};

// Runs DELVER with a command tail on the given platform; returns the exit
// code. Everything the run writes goes through the platform.
int runProgram(DosServices& dos, Bios& bios, const std::string& commandTail);

// Terminates with the code: DOS terminate, then leaves through ProgramExit.
[[noreturn]] void terminateProgram(Program& p, uint8_t code);
