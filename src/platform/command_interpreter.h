// How a command interpreter named by COMSPEC takes one command: a POSIX
// shell as "-c TEXT" (busybox as "sh -c TEXT"), any other as "/C TEXT";
// cmd.exe, the interpreter of Windows, reads its own syntax in that text. The
// command execution of the core (which keeps item names from becoming shell
// syntax) and the host (which starts the child) both ask.
#pragma once
#include <cstring>
#include <string_view>

enum class InterpreterKind { Dos, PosixShell, Busybox, Cmd };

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
  auto sameLetters = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] + 32) : a[i];
      if (x != b[i]) return false;
    }
    return true;
  };
  if (sameLetters(base, "cmd.exe") || sameLetters(base, "cmd")) return InterpreterKind::Cmd;
  return InterpreterKind::Dos;
}

// fish reads a backslash before a quote or a backslash as an escape even
// inside single quotes.
inline bool singleQuotesTakeEscapes(std::string_view path) { return interpreterName(path) == "fish"; }
