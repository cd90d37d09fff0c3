// Command execution (/C): the characters of each item's expansion are
// collected in CommandBuffer, and each line end runs the collected line
// through the command interpreter named by COMSPEC, after its echo and,
// without /Y, the "Execute?" prompt. A line beginning "SET " is applied by
// the built-in SET instead.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/output_sink.h"
#include "core/records.h"

struct Program;

// The sink of the walk's output in a run that executes commands: the
// characters go to putCommandChar.
extern const OutputSink commandOutput;

// Empties CommandBuffer: length 2, "/C", CR.
void resetCommandBuffer(Program& p);
// Takes one character of the walk's output under /C: CR runs the command,
// LF is dropped, a leading space is dropped; "Command buffer overflow!"
// (exit 7) past the longest text.
void putCommandChar(Program& p, uint8_t c);
// Echo, prompt, then the built-in SET or the child, all to the console;
// the key check after it. Capture goes on unless a C answer cancelled it.
void runCommand(Program& p);

// The first position of `text` whose character came from an item name and
// a POSIX shell would read as syntax, or `length` when there is none. The
// quoting is followed as the shell reads it, the user's own quotes and
// backslashes included. Unquoted, only letters, digits and "_-.~:,+=@%/\"
// are plain, and a backslash only before another character of a name; a
// '~' only after a character of a plain word (never at a word's start, nor
// after '=', ':', ',' or '{'), a '=' never after a word's leading name (an
// assignment, or zsh's "=name" at the start); in
// double quotes '$', '`', '"' and a backslash that escapes anything but a
// character of a name are not; in
// single quotes the quote is not (nor, for fish, a backslash before a quote
// or backslash). An item character right after the user's '$' is syntax,
// and past a command substitution, "${", "$[" or a $'...' string every item
// character is held to the unquoted rule.
size_t shellSyntaxFromItem(const uint8_t* text, const CharOrigin* origins, size_t length, bool fishQuoting = false);

// The same for cmd.exe: the first item character that holds %, ! or "
// anywhere, or & | < > ^ ( ) outside double quotes (where cmd.exe reads
// them as syntax); `length` when there is none.
size_t cmdSyntaxFromItem(const uint8_t* text, const CharOrigin* origins, size_t length);
