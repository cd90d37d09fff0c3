// The words of a /C command as a POSIX shell splits them, for the checks
// that follow an item's text past the one reading the shell gives it:
//
//   rm -f &N          a name "-rf" would be an option of rm  -> Option
//   rm -f -- &N       after the user's "--" it is an operand
//   sh -c &Z          the name is the command string of -c   -> ReadAgain
//   sh -c 'wc "$1"' sh &N   the name is a positional argument
//   eval, trap, ssh, su -c, xargs (without -0, also fed by a pipe):
//                     their arguments are shell text again   -> ReadAgain
//
// The command's name is looked for behind assignments and the prefixes env,
// exec, command, sudo, nohup and busybox, each with its options, and with
// any directory in front of it (/bin/sh is sh).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/records.h"

enum class WordRefusal : uint8_t {
  None,
  Option,     // item text begins a word, so the command may read it as an option
  ReadAgain,  // item text reaches a command that reads its arguments as shell text
};

struct RefusedWord {
  WordRefusal why = WordRefusal::None;
  size_t at = 0;  // the first item character of the word
};

// The first word of `text` in which item text would be an option or read
// as shell text again; `why` None when there is none. The quoting is
// followed as in the syntax check (a word's quotes are removed before the
// command sees it).
RefusedWord itemInCommandWords(const uint8_t* text, const CharOrigin* origins, size_t length, bool fishQuoting = false);
