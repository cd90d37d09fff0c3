// The shell file in cmd.exe's dialect, for share/delver.cmd, which CALLs it
// after the run:
//
//   cd /d "C:\Users\me\src"        after a completed go-to
//   set "NAME=50%% off"            each variable SET gave a new value
//   set "NAME="                    each variable SET removed
//
// Every % is doubled (a CALLed file expands %...% once). A path or value
// that holds '"', '!', CR or LF could end the quoting or expand under
// delayed expansion: it is left out with a warning, and so is a name that
// is not a plain variable name or one cmd.exe acts on (PROMPT, COMSPEC,
// PATHEXT, the dynamic ones) or the wrapper's own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/shared/variable_changes.h"

// Why cmd.exe must not be given the variable `name`, or nullptr when it may.
const char* refusedCmdName(std::string_view name);

// The file's text (CR LF lines); `cdTo` empty: no cd line. What is left out
// gets a warning each.
std::string cmdShellFileText(const std::string& cdTo, const std::vector<VariableChange>& changes,
                             std::vector<std::string>& warnings);
