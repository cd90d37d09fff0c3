// Start-up and the run: the start-up steps, the help exit, and runProgram,
// which runs a whole program and catches its exit.
#pragma once
#include <cstdint>
#include <string>

class Bios;
class DosServices;
struct Program;

// Runs DELVER with a command tail on the given platform; returns the exit
// code. Everything the run writes goes through the platform.
int runProgram(DosServices& dos, Bios& bios, const std::string& commandTail);
// Start-up steps 1-10 (version, long names, APPEND, memory, find record,
// critical errors, console, country).
void startUp(Program& p);
// Writes a help text (restoring first when it follows an error), then the
// trailer when one is given (the /D help's local date format), exit 16.
[[noreturn]] void helpExit(Program& p, const char* text, bool afterError, void (*trailer)(Program&) = nullptr);
