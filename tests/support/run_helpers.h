// Helpers shared by the tests: an in-process run on the in-memory machine,
// temporary trees, CR LF lines and (off Windows) the spawner's runs of
// build/delver.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "support/program_fixture.h"
#include "support/temp_tree.h"
#ifndef _WIN32
// The runs of build/delver, for the tests that include only this header
// (the Windows build of the in-process tests has no spawner).
#include "support/spawner.h"
#endif

// An in-process run: the machine, its BIOS and the exit code.
struct MachineRun : MachineFixture<> {
  MachineRun() { bios.attach(dos); }
  int run(const std::string& tail);
};

// Joins lines with CR LF after each.
std::string crlf(const std::vector<std::string>& lines);
// The lines of `text`, each ended by CR LF (a last line without one is dropped).
std::vector<std::string> crlfLines(const std::string& text);
