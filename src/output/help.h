// The help screens, each beginning with a line end and ending in '$'. A lone
// "\n" after a line's CR LF makes a blank line. And the help exit.
#pragma once

#include <string_view>

struct Program;

extern const char mainHelpText[];   // /? and unknown switch letters
extern const char attrHelpText[];   // /A
extern const char dateHelpText[];   // /D and /U, followed by the local date format
extern const char timeHelpText[];   // /T
extern const char sizeHelpText[];   // /S
extern const char batchHelpText[];  // /B
extern const char macroHelpText[];  // /O and /C

// A help screen without its '$', as it is written.
std::string_view helpScreen(const char* text);
// The banner --version prints: the first two lines of the main help screen.
std::string_view versionBanner();
// Writes a help text (restoring first when it follows an error, or with the
// host's own listing, so that it goes to standard error), then the trailer
// when one is given (the /D help's local date format), exit 16.
[[noreturn]] void helpExit(Program& p, const char* text, bool afterError, void (*trailer)(Program&) = nullptr);
