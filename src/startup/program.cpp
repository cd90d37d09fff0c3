#include "startup/program.h"

#include <memory>

#include "startup/command_tail.h"
#include "startup/startup.h"
#include "startup/switches.h"

void terminateProgram(Program& p, uint8_t code) {
  p.dos.terminate(code);
  throw ProgramExit{code};
}

int runProgram(DosServices& dos, Bios& bios, const std::string& commandTail) {
  auto program = std::make_unique<Program>(dos, bios);
  Program& p = *program;
  // The tail ends at a CR or NUL, as DOS hands it over.
  size_t end = commandTail.find_first_of(std::string("\r\0", 2));
  p.source.tail = commandTail.substr(0, end);
  int code = 0;
  try {
    startUp(p);
    scanDefaultSwitches(p);
    scanCommandTail(p);  // ends in the search, which ends the process
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  if (p.walk.tree.data != nullptr) dos.freeMemory(p.walk.tree.data);
  if (p.fields.lfnScratch != nullptr) dos.freeMemory(reinterpret_cast<uint8_t*>(p.fields.lfnScratch));
  return code;
}
