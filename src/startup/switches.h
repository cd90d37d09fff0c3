// The switch table, its handlers and the DELVER default-switch variable.
#pragma once

#include "startup/command_tail.h"

struct Program;

using SwitchHandler = SwitchEnd (*)(Program& p);

struct SwitchEntry {
  char letter;
  SwitchHandler handler;
};

// The handler of an upper-cased switch letter, or nullptr.
SwitchHandler findSwitch(char letter);
// The value of a variable ("NAME=" with its '='), or nullptr.
const char* findEnvironmentVariable(const Program& p, const char* nameWithEquals);
// Finds COMSPEC and applies the switches of the DELVER variable.
void scanDefaultSwitches(Program& p);
