// Filespec preparation: splits filespec into the directory part the walk
// starts from and the name pattern the matcher compiles.
#pragma once

struct Program;

// Leaves the directory part (ending in a backslash) in filespec and the
// compiled pattern in NamePattern; errors end the program with exit code 2.
void prepareFilespec(Program& p);
