// Helpers shared by the tests: an in-process run on the in-memory machine,
// temporary trees and CR LF lines. Runs of build/delver are in the spawner.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "support/program_fixture.h"
#include "support/temp_tree.h"

// An in-process run: the machine, its BIOS and the exit code.
struct MachineRun : MachineFixture<> {
  MachineRun() { bios.attach(dos); }
  int run(const std::string& tail);
};

// Joins lines with CR LF after each.
std::string crlf(const std::vector<std::string>& lines);
// The lines of `text`, each ended by CR LF (a last line without one is dropped).
std::vector<std::string> crlfLines(const std::string& text);
