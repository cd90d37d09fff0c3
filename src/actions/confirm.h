// Confirmation prompts, go-to and delete.
#pragma once
#include <cstdint>

struct Program;

// Makes standard output the console for the prompts; the wide listing off and
// Summary into Normal.
void reopenConsole(Program& p);
