/*
 * Turns a target directory and a list of variable changes into batch lines, the cd first and then
 * the set lines in the order given. An item is either written with its percents doubled or left
 * out with one warning, and leaving one out does not stop the rest. A change has its name checked
 * before its value, so one that fails on both still gets a single warning.
 */
#include "host/windows/cmd_shell_file.h"

namespace {

// Text cmd.exe would read as more than text inside "set "..."" or "cd /d "..."".
bool unsafeInQuotes(std::string_view text) { return text.find_first_of("\"!\r\n") != std::string_view::npos; }

// "50% off" becomes "50%% off", which is read back as "50% off" when the file is called.
std::string percentsDoubled(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

// The returned words finish the warning text "the name ..." in cmdShellFileText. They are string
// literals, so the pointer stays valid.
const char* refusedCmdName(std::string_view name) {
  if (name.empty()) return "is no valid cmd.exe variable name";
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 c == '.' || c == '$' || c == '#' || c == '@' || c == '{' || c == '}' || c == '[' || c == ']' ||
                 c == '~';
    if (!plain) return "is no valid cmd.exe variable name";
  }
  std::string upperName;
  for (char c : name) upperName += upper(c);
  // Entries must be in upper case, since they are compared with upperName. Only whole names match:
  // "Prompt" is refused, while "path" becomes "PATH" and passes although "PATHEXT" is listed.
  static const char* const acted[] = {"PROMPT",
                                      "COMSPEC",
                                      "PATHEXT",
                                      "CMDCMDLINE",
                                      "ERRORLEVEL",
                                      "CD",
                                      "DATE",
                                      "TIME",
                                      "RANDOM",
                                      "CMDEXTVERSION",
                                      "HIGHESTNUMANODENUMBER",
                                      "__APPDIR__",
                                      "__CD__",
                                      "DELVER_SHELL_FILE",
                                      "DELVER_EXIT"};
  for (const char* n : acted) {
    if (upperName == n) return "is read by cmd.exe or the wrapper";
  }
  return nullptr;
}

std::string cmdShellFileText(const std::string& cdTo, const std::vector<VariableChange>& changes,
                             std::vector<std::string>& warnings) {
  std::string text;
  if (!cdTo.empty()) {
    if (unsafeInQuotes(cdTo)) {
      warnings.push_back("Go-to " + cdTo + " not passed to cmd.exe: the path holds \", !, CR or LF");
    } else {
      text += "cd /d \"" + percentsDoubled(cdTo) + "\"\r\n";
    }
  }
  for (const VariableChange& change : changes) {
    if (const char* why = refusedCmdName(change.name)) {
      warnings.push_back("SET of " + change.name + " not passed to cmd.exe: the name " + why);
      continue;
    }
    if (unsafeInQuotes(change.value)) {
      warnings.push_back("SET of " + change.name + " not passed to cmd.exe: the value holds \", !, CR or LF");
      continue;
    }
    // A removal leaves nothing after the equals sign, which makes cmd.exe delete the variable; an
    // empty new value gives the same line.
    text += "set \"" + percentsDoubled(change.name) + "=" + (change.removed ? "" : percentsDoubled(change.value)) +
            "\"\r\n";
  }
  return text;
}
