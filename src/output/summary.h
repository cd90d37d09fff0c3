// The end of the search: the count lines, the limit and size lines, the
// deletion lines, and exit code 0 or 1.
#pragma once

struct Program;

[[noreturn]] void endSearch(Program& p);
