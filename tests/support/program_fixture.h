// The fixtures for whole programs in-process on the in-memory machine, one
// family:
//   MachineFixture<M>   the machine (MemoryMachine or one derived from it)
//                       and its BIOS
//   ProgramFixture<M>   and a Program on them, with attempt() for operations
//                       that may end the run
//   ProgramOnMachine    a ProgramFixture with the search and its queue
// exitCodeOf is the one place outside runProgram that catches the exit.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/program.h"
#include "search/walk.h"
#include "startup/startup.h"
#include "support/memory_bios.h"
#include "support/memory_machine.h"

// Runs an operation that may end the program: the exit code, or -1 when the
// operation returned.
template <typename Operation>
int exitCodeOf(Operation&& operation) {
  try {
    operation();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

template <typename Machine = MemoryMachine>
struct MachineFixture {
  MachineFixture() = default;
  MachineFixture(const MachineFixture&) = delete;
  MachineFixture& operator=(const MachineFixture&) = delete;
  Machine dos;
  MemoryBios bios;
};

template <typename Machine = MemoryMachine>
struct ProgramFixture : MachineFixture<Machine> {
  Program p{this->dos, this->bios};

  // The exit code an operation ended the run with, or -1 when it returned.
  template <typename Operation>
  int attempt(Operation&& operation) {
    return exitCodeOf(operation);
  }
};

struct ProgramOnMachine : ProgramFixture<> {
  void setFilespec(const std::string& text) {
    std::memset(p.settings.filespec, 0, sizeof(p.settings.filespec));
    std::memcpy(p.settings.filespec, text.data(), text.size());
  }
  // Start-up, then the search for a file specification as the command tail
  // would leave it (options set beforehand stand): the exit code.
  int search(const std::string& filespec) {
    int code = -1;
    int exit = attempt([&] {
      startUp(p);
      setFilespec(filespec);
      if (filespec.find('\\') != std::string::npos) p.settings.explicitDirectory = true;
      code = int(runSearch(p));
    });
    return exit != -1 ? exit : code;
  }
  // The strings of the TreeBuffer queue, head first.
  std::vector<std::string> queue() const {
    std::vector<std::string> strings;
    const char* s = queueHead(p);
    while (*s != '\0') {
      strings.emplace_back(s);
      s += strings.back().size() + 1;
    }
    return strings;
  }
};
