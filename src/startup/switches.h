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
// Finds COMSPEC and applies the switches of the DELVER variable.
void scanDefaultSwitches(Program& p);
