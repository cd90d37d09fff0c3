// The switch table, its handlers and the DELVER default-switch variable.
#pragma once

#include "core/switch_source.h"

struct Program;

using SwitchHandler = SwitchEnd (*)(Program& p);

struct SwitchEntry {
  char letter;
  SwitchHandler handler;
};

// The handler of an upper-cased switch letter, or nullptr.
SwitchHandler findSwitch(char letter);
// With the host's own listing (hostListing), before the handler of `letter`
// runs: a display or action switch of the tail, or an action switch of the
// DELVER variable, ends the run with exit code 2 naming the switch (the
// size form of /S and help screens excepted); a display switch of the
// variable gives way.
void refuseOverHostListing(Program& p, char letter);
// Finds COMSPEC and applies the switches of the DELVER variable.
void scanDefaultSwitches(Program& p);
