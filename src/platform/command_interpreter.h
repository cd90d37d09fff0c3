// How a command interpreter named by COMSPEC takes one command: a POSIX
// shell as "-c TEXT" (busybox as "sh -c TEXT"), any other as "/C TEXT". The
// command execution of the core (which keeps item names from becoming shell
// syntax) and the host (which starts the child) both ask.
#pragma once
#include <cstring>
#include <string_view>

enum class InterpreterKind { Dos, PosixShell, Busybox };

inline std::string_view interpreterName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

inline InterpreterKind interpreterKind(std::string_view path) {
  std::string_view base = interpreterName(path);
  static const char* const posixShells[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "fish"};
  for (const char* shell : posixShells) {
    if (base == shell) return InterpreterKind::PosixShell;
  }
  if (base == "busybox") return InterpreterKind::Busybox;
  return InterpreterKind::Dos;
}

// fish reads a backslash before a quote or a backslash as an escape even
// inside single quotes.
inline bool singleQuotesTakeEscapes(std::string_view path) { return interpreterName(path) == "fish"; }
