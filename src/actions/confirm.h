// Confirmation prompts, go-to and delete.
#pragma once
#include <cstdint>

struct Program;

struct ActionState {
  bool actionsCancelled = false;  // C or F2 answered
  bool goToDone = false;
  uint32_t filesDeleted = 0;
  uint32_t bytesDeleted = 0;
  uint32_t dirsRemoved = 0;
};

// Makes standard output the console for the prompts; the wide listing off and
// Summary into Normal.
void reopenConsole(Program& p);
