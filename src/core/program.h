// Program: the whole state of one run, in a few plain records. Every
// subsystem reads and changes the run through it; the run leaves through the
// one exit path of core/exit.
#pragma once
#include <cstddef>
#include <string>

#include "core/exit.h"
#include "core/records.h"
#include "core/search_options.h"
#include "platform/bios.h"
#include "platform/dos_services.h"

// Where the switch handlers read: the command tail, or the DELVER value while
// parsingDefaultSwitches is on.
struct SwitchSource {
  std::string tail;  // the command tail, without its CR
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
  CommandState commands;
};
