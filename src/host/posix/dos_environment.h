// The program's environment block on the POSIX host: the host's variables,
// with PATH in DOS form so that /T searches exactly the host's command path.
//
//   host PATH  /usr/local/bin:/bin:bin:/nowhere:/usr/bin  (C: = /)
//   DOS  PATH  C:\USR\LOCAL\BIN;C:\USR\BIN               (/bin is a link to /usr/bin)
//   left out   bin, /nowhere, /usr/bin                   (relative, missing, again)
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One PATH entry that got a DOS form, and the host text it came from.
struct PathEntryMapping {
  std::string host;
  std::string dos;
};

struct DosPathVariable {
  std::string value;                   // the DOS entries joined by ';'
  std::vector<PathEntryMapping> made;  // in PATH order
  // The host entries the value does not hold, in order: those with no DOS
  // form, and those naming the directory of an earlier entry.
  std::vector<std::string> leftOut;
};

// What the mapping asks of the host.
struct HostPathProbes {
  // The real path of a directory (links resolved); empty when it does not
  // exist or is no directory.
  std::function<std::string(const std::string& host)> realDirectory;
  // The 8.3 alias of the subdirectory `name` of `parent` on drive `drive`
  // (0 = A:); empty when there is none or the walk cannot enter it.
  std::function<std::string(int drive, const std::string& parent, std::string_view name)> alias;
};

// The DOS path of a real host directory through the deepest drive whose root
// (real path; empty: no drive) holds it: "C:\USR\BIN", "C:\" for a root.
// Empty when no drive holds it or a component has no alias.
std::string dosPathOfDirectory(const std::string& real, const std::string roots[26], const HostPathProbes& probes);
// The DOS form of a colon-separated host PATH: each absolute entry that
// names an existing directory inside a drive. Relative and empty entries,
// directories outside every drive and missing ones are left out, and so is
// an entry that names the same directory as an earlier one (/bin after
// /usr/bin where /bin is a link), so that /T searches each directory once.
DosPathVariable dosPathVariable(std::string_view hostPath, const std::string roots[26], const HostPathProbes& probes);
// The environment block (NAME=value strings, each with its NUL, then a NUL)
// of the host variables, PATH's value replaced by `dosPath`; COMSPEC as the
// host has it, else the value of SHELL (an empty value counts as none).
std::string environmentBlock(char* const* variables, const std::string& dosPath);
