// The end of the search: the count lines, the limit and size lines, the
// deletion lines, and exit code 0 or 1.
#pragma once

#include "core/exit.h"

struct Program;

// Writes the summary to the console; Found or NothingFound.
ExitCode endSearch(Program& p);
