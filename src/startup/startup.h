// Start-up and the run: the start-up steps and runProgram, which runs a
// whole program and catches its exit.
#pragma once
#include <cstdint>
#include <string>

#include "core/exit.h"

class Bios;
class DosServices;
struct Program;

// Runs DELVER with a command tail on the given platform, in order: the
// start-up, the DELVER variable, the command tail, the search preparation,
// the walk, the summary; returns the exit code. Everything the run writes
// goes through the platform.
// `hostListing`: the name of the host's own listing that replaces the
// display (SearchOptions::hostListing), or nullptr.
int runProgram(DosServices& dos, Bios& bios, const std::string& commandTail, const char* hostListing = nullptr);
// Once the command tail is read: the search preparation, the walk, the
// summary, the end of the program; its exit code.
ExitCode runSearch(Program& p);
// The start-up: DOS version, long names, APPEND, memory, the tree buffer,
// critical errors, the console, the country.
void startUp(Program& p);
