// The help screens, each beginning with a line end and ending in '$'. A lone
// "\n" after a line's CR LF makes a blank line.
#pragma once

extern const char mainHelpText[];   // /? and unknown switch letters
extern const char attrHelpText[];   // /A
extern const char dateHelpText[];   // /D and /U, followed by the local date format
extern const char timeHelpText[];   // /T
extern const char sizeHelpText[];   // /S
extern const char batchHelpText[];  // /B
extern const char macroHelpText[];  // /O and /C
