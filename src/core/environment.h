// The program's environment block: the lookup of a variable, used for
// COMSPEC and DELVER at start-up and for PATH by the path search.
#pragma once

struct Program;

// The value of a variable ("NAME=" with its '='), or nullptr.
const char* findEnvironmentVariable(const Program& p, const char* nameWithEquals);
