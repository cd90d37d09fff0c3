#include "host/posix/shell_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "host/posix/unique_fd.h"
#include "host/posix/write_all.h"

namespace {

constexpr size_t storeLeast = 32768;
constexpr size_t storeRoom = 4096;
constexpr size_t storeMost = 65520;  // the largest block the built-in SET accepts

// Variables the shell itself evaluates or runs: the prompts of bash (PS0
// too) and zsh (with their zsh spellings), the start-up files, IFS.
constexpr const char* shellOwned[] = {
    "PS0",     "PS1",      "PS2",  "PS3",     "PS4",      "PROMPT",  "PROMPT2",         "PROMPT3",
    "PROMPT4", "RPS1",     "RPS2", "RPROMPT", "RPROMPT2", "SPROMPT", "PROMPT_EOL_MARK", "PROMPT_COMMAND",
    "ENV",     "BASH_ENV", "IFS",  "ZDOTDIR", "FPATH"};

// Variables bash, zsh, dash or ksh act on beyond holding a value: who the
// shell is (zsh changes its user for USERNAME, UID and EUID), its mail
// checks (MAILPATH runs command substitutions), the logout timer, the
// history, and its options and behaviour.
constexpr const char* shellActsOn[] = {
    "UID",   "EUID",      "GID",      "EGID",       "USERNAME",        "MAIL",    "MAILPATH",   "MAILCHECK",
    "TMOUT", "SHELLOPTS", "BASHOPTS", "GLOBIGNORE", "POSIXLY_CORRECT", "NULLCMD", "READNULLCMD"};

// Whole families: the history's HIST*, and BASH_* and ZSH_* (BASH_FUNC_
// among them; SET upper-cases names, so zsh's lower-case arrays are out of
// its reach).
constexpr const char* shellActsOnPrefixes[] = {"HIST", "BASH_", "ZSH_"};

bool validName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// NAME -> value of a block, and the names in block order.

}  // namespace

size_t rootStoreCapacity(size_t initialSize) {
  if (initialSize > storeMost) return 0;
  size_t wanted = initialSize + storeRoom;
  wanted = (wanted + 15) / 16 * 16;
  if (wanted < storeLeast) wanted = storeLeast;
  return wanted > storeMost ? storeMost : wanted;
}

std::string singleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

const char* refusedShellName(std::string_view name) {
  if (!validName(name)) return "is no valid shell variable name";
  for (const char* owned : shellOwned) {
    if (name == owned) return "is evaluated by the shell";
  }
  if (name.substr(0, 10) == "BASH_FUNC_") return "is evaluated by the shell";
  for (const char* acted : shellActsOn) {
    if (name == acted) return "is acted on by the shell";
  }
  for (const char* prefix : shellActsOnPrefixes) {
    if (name.substr(0, std::strlen(prefix)) == prefix) return "is acted on by the shell";
  }
  return nullptr;
}

std::string hostPathValue(std::string_view dosValue, const DosPathVariable& start,
                          const std::function<std::string(const std::string& dosEntry)>& hostDirectory,
                          std::vector<std::string>& warnings) {
  std::vector<std::string> entries;
  size_t from = 0;
  while (from <= dosValue.size()) {
    size_t end = dosValue.find(';', from);
    if (end == std::string_view::npos) end = dosValue.size();
    std::string entry(dosValue.substr(from, end - from));
    from = end + 1;
    if (entry.empty()) continue;
    std::string host;
    for (const PathEntryMapping& made : start.made) {
      if (made.dos == entry) {
        host = made.host;
        break;
      }
    }
    if (host.empty()) host = hostDirectory(entry);
    if (host.empty()) {
      warnings.push_back("PATH entry " + entry + " maps to no host directory; left out for the shell");
      continue;
    }
    entries.push_back(host);
  }
  for (const std::string& kept : start.leftOut) entries.push_back(kept);
  std::string value;
  for (size_t i = 0; i < entries.size(); ++i) value += (i == 0 ? "" : ":") + entries[i];
  return value;
}

std::string shellFileText(const std::string& cdTo, const std::vector<VariableChange>& changes,
                          const std::function<std::string(const std::string& dosValue)>& pathValue,
                          std::vector<std::string>& warnings) {
  std::string text;
  if (!cdTo.empty()) text += "cd -- " + singleQuoted(cdTo) + "\n";
  for (const VariableChange& change : changes) {
    const char* why = refusedShellName(change.name);
    if (why != nullptr) {
      warnings.push_back("SET of " + change.name + " not passed to the shell: the name " + why);
      continue;
    }
    if (change.removed) {
      text += "unset " + change.name + "\n";
    } else {
      std::string value = change.name == "PATH" ? pathValue(change.value) : change.value;
      text += "export " + change.name + "=" + singleQuoted(value) + "\n";
    }
  }
  return text;
}

bool writeShellFile(const std::string& path, const std::string& text, std::string& error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::string temporary = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.valid()) {
    error = std::strerror(errno);
    return false;
  }
  bool written = writeAll(fd.get(), text) == 0 && ::fsync(fd.get()) == 0;
  int writeError = errno;
  fd.reset();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(written ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
