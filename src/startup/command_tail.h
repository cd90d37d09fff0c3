// The command tail: the file specification and drive lists, then the switch
// loop, which reads through the switch source (core/switch_source).
#pragma once

struct Program;

// Reads the file specification and drive lists, then runs switchLoop;
// returns at the end of the tail (a NUL or CR).
void scanCommandTail(Program& p);
// The command-line switch loop, up to the end of the tail.
void switchLoop(Program& p);
