// The one exit path: a run that ends early (an error, an abort, a help
// screen) leaves through terminateProgram, after restoreSystemState has
// undone the start-up's changes; runProgram catches the ProgramExit, so
// tests run whole programs in-process. A run that walks to its end returns
// its code through endProgram.
#pragma once
#include <cstdint>

struct Program;

// The exit codes of a run (the README's table lists them).
enum class ExitCode : uint8_t {
  Found = 0,           // something was found
  NothingFound = 1,    // nothing was found
  BadArgument = 2,     // file specification, drive list, DELVER_DRIVES entry
  Aborted = 3,         // aborted by the user
  NoMemory = 4,        // memory could not be had
  DosTooOld = 5,       // a DOS version below 3.20
  TreeOverflow = 6,    // the queue of directories is full
  CommandTooLong = 7,  // a command was too long
  NoComspec = 8,       // /C without a COMSPEC variable
  OutputFailed = 9,    // standard output could not be written
  BadSwitch = 16,      // a bad switch or switch argument, or a help screen
};

// The message of an allocation that failed anywhere in a run (exit 4).
inline constexpr const char outOfMemoryMessage[] = "Out of memory!";

// Thrown by terminateProgram; caught by runProgram only.
struct ProgramExit {
  uint8_t code;
};

// Undoes the start-up's changes: APPEND, the keyboard hook, standard output
// made a copy of standard error, colour off and output through DOS.
void restoreSystemState(Program& p);
// Restore, "\r\nError:  " and the '$'-ended message, exit with the code.
[[noreturn]] void errorExit(Program& p, const char* message, ExitCode code);
// The end of a run that searched: restore, DOS terminate, the code.
ExitCode endProgram(Program& p, ExitCode code);
// Terminates with the code: DOS terminate, then leaves through ProgramExit.
[[noreturn]] void terminateProgram(Program& p, ExitCode code);
