/*
 * Translates host directories to DOS paths and lays out the environment block. dosPathVariable
 * splits the host PATH, resolves each entry through the realDirectory probe and hands the result
 * to dosPathOfDirectory, which picks a drive and asks the alias probe for every component below
 * its root. environmentBlock calls neither: it takes the finished PATH text as an argument.
 */
#include "host/posix/dos_environment.h"

#include <cstring>

std::string dosPathOfDirectory(const std::string& real, const std::string roots[26], const HostPathProbes& probes) {
  int best = -1;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = roots[d];
    if (root.empty()) continue;
    // The slash test keeps /database out of a root /data. The root "/" needs its own case because
    // its slash is already its last character.
    bool inside = root == "/" || real == root ||
                  (real.compare(0, root.size(), root) == 0 && real.size() > root.size() && real[root.size()] == '/');
    // Strictly longer, so of two drives with the same root the lower letter wins.
    if (inside && (best < 0 || root.size() > roots[best].size())) best = d;
  }
  if (best < 0) return "";
  const std::string& root = roots[best];
  std::string dos = std::string(1, char('A' + best)) + ":\\";
  std::string parent = root;
  // When real is the root itself, start is not below its size: the loop is skipped and "C:\"
  // stands alone.
  size_t start = root == "/" ? 1 : root.size() + 1;
  bool first = true;
  while (start < real.size()) {
    size_t end = real.find('/', start);
    if (end == std::string::npos) end = real.size();
    std::string_view name(real.data() + start, end - start);
    std::string alias = probes.alias(best, parent, name);
    if (alias.empty()) return "";
    if (!first) dos += '\\';
    dos += alias;
    first = false;
    if (parent != "/") parent += '/';
    parent += name;
    start = end + 1;
  }
  return dos;
}

DosPathVariable dosPathVariable(std::string_view hostPath, const std::string roots[26], const HostPathProbes& probes) {
  DosPathVariable result;
  size_t start = 0;
  for (;;) {
    size_t end = hostPath.find(':', start);
    if (end == std::string_view::npos) end = hostPath.size();
    std::string entry(hostPath.substr(start, end - start));
    std::string dos;
    if (!entry.empty() && entry[0] == '/') {
      std::string real = probes.realDirectory(entry);
      if (!real.empty()) dos = dosPathOfDirectory(real, roots, probes);
    }
    bool again = false;
    // Compared by DOS form, not host text, so two spellings of one directory count as the same.
    for (const PathEntryMapping& m : result.made) again = again || m.dos == dos;
    if (dos.empty() || again) {
      result.leftOut.push_back(entry);
    } else {
      if (!result.made.empty()) result.value += ';';
      result.value += dos;
      result.made.push_back({entry, dos});
    }
    // Tested after the entry is handled, so a trailing colon yields one last empty entry, which
    // lands in leftOut.
    if (end == hostPath.size()) break;
    start = end + 1;
  }
  return result;
}

std::string environmentBlock(char* const* variables, const std::string& dosPath) {
  std::string block;
  const char* shell = nullptr;
  bool comspec = false;
  for (char* const* e = variables; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "PATH=", 5) == 0) {
      block += "PATH=" + dosPath;
    } else if (std::strncmp(*e, "COMSPEC=", 8) == 0 && (*e)[8] == '\0') {
      continue;  // an empty COMSPEC is none
    } else {
      block += *e;
    }
    block += '\0';
    // An empty COMSPEC has already left by the continue above, so it cannot hold back the SHELL
    // value.
    if (std::strncmp(*e, "COMSPEC=", 8) == 0) comspec = true;
    if (std::strncmp(*e, "SHELL=", 6) == 0 && (*e)[6] != '\0') shell = *e + 6;
  }
  // Linux names its command interpreter by SHELL.
  if (!comspec && shell != nullptr) {
    block += "COMSPEC=";
    block += shell;
    block += '\0';
  }
  block += '\0';
  return block;
}
