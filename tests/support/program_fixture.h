// A Program built on the in-memory machine, for tests that call single
// operations instead of running a whole command tail.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "search/drives.h"
#include "search/walk.h"
#include "core/program.h"
#include "startup/startup.h"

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
  // Start-up, then the search for a file specification as the command tail
  // would leave it (options set beforehand stand): the exit code.
  int search(const std::string& filespec) {
    return attempt([&] {
      startUp(p);
      setFilespec(filespec);
      if (filespec.find('\\') != std::string::npos) p.opt.explicitDirectory = true;
      startSearch(p);
    });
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
