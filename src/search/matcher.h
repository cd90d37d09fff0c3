// The name matcher: the compiled name pattern with its character classes,
// tested against every 8.3 name the walk finds.
#pragma once
#include <cstdint>

struct NamePattern;
struct Program;

// Compiles every "[...]" of namePattern into a class; ends the program with
// "Bad class definition!" or "Too many classes!" (exit 2).
void compileClasses(Program& p);
// Membership of c (upper-cased) in class k.
bool classContains(const NamePattern& pattern, int k, char c);
// True when the 8.3 name (at most 12 characters, as in a find record)
// matches the compiled pattern (and, under /X, is an
// executable name).
bool matchName(const Program& p, const char* name);
// True when the three characters after the first "." are COM, EXE or BAT.
bool isExecutableName(const char* name);
