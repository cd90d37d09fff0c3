// Start-up and the exits: the start-up steps, the error and help exits and
// the restore that every exit runs.
#pragma once
#include <cstdint>

struct Program;

// Start-up steps 1-10 (version, long names, APPEND, memory, find record,
// critical errors, console, country).
void startUp(Program& p);
// Undoes the start-up's changes: APPEND, the keyboard hook, standard output
// made a copy of standard error, colour and command collection off.
void restoreSystemState(Program& p);
// Restore, "\r\nError:  " and the '$'-ended message, exit with the code.
[[noreturn]] void errorExit(Program& p, const char* message, uint8_t code);
// Writes a help text (restoring first when it follows an error), then the
// trailer when one is given (the /D help's local date format), exit 16.
[[noreturn]] void helpExit(Program& p, const char* text, bool afterError,
                           void (*trailer)(Program&) = nullptr);
