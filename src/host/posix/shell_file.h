// Lasting effects through the calling shell. A program cannot change the
// directory or the variables of the shell that started it; the shell
// function of the README passes a file in DELVER_SHELL_FILE and sources it
// after the run. The host keeps a store for the root command interpreter's
// environment (initialised from the program's environment, changed by the
// built-in SET), and at the end writes, in POSIX shell syntax only:
//
//   cd -- '/home/me/src'            after a completed go-to
//   export NAME='it'\''s'           each variable SET gave a new value
//   unset NAME                      each variable SET removed
//
// Every value is single-quoted, so the file is safe to source whatever the
// names and values hold; PATH is written back in host form.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/dos_environment.h"
#include "host/shared/variable_changes.h"

// The store's capacity for an environment block of `initialSize` bytes:
// the larger of 32,768 and initialSize + 4,096, in whole paragraphs, at
// most 65,520 (0 when the block itself does not fit).
size_t rootStoreCapacity(size_t initialSize);

// 'text' for a POSIX shell: every ' written as '\''.
std::string singleQuoted(std::string_view text);
// Why the shell must not be given the variable `name` (not a valid name;
// one the shell evaluates or runs), or nullptr when it may.
const char* refusedShellName(std::string_view name);

// A DOS PATH value in host form: each entry made from a host entry at start
// as that host text, any other through `hostDirectory` (empty: none, left
// out with a warning), then the host entries that had no DOS form at start.
std::string hostPathValue(std::string_view dosValue, const DosPathVariable& start,
                          const std::function<std::string(const std::string& dosEntry)>& hostDirectory,
                          std::vector<std::string>& warnings);

// The file's text. `cdTo` empty: no cd line. Refused names are left out
// with a warning each; PATH goes through `pathValue`.
std::string shellFileText(const std::string& cdTo, const std::vector<VariableChange>& changes,
                          const std::function<std::string(const std::string& dosValue)>& pathValue,
                          std::vector<std::string>& warnings);

// Writes the file whole or not at all: a temporary file beside it, renamed
// into place; only when `path` is a regular file or absent. False with the
// reason otherwise.
bool writeShellFile(const std::string& path, const std::string& text, std::string& error);
