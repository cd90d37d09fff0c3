// A Program built on the in-memory machine, for tests that call single
// operations instead of running a whole command tail.
#pragma once
#include <cstring>
#include <string>

#include "platform/memory_bios.h"
#include "platform/memory_machine.h"
#include "startup/program.h"

struct ProgramOnMachine {
  MemoryMachine dos;
  MemoryBios bios;
  Program p{dos, bios};

  // Runs an operation that may end the program: the exit code, or -1 when
  // the operation returned.
  template <typename Operation>
  int attempt(Operation operation) {
    try {
      operation();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }
  void setFilespec(const std::string& text) {
    std::memset(p.opt.filespec, 0, sizeof(p.opt.filespec));
    std::memcpy(p.opt.filespec, text.data(), text.size());
  }
};
