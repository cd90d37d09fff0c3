/*
 * Builds the command tail in one pass, restoring quotes by the look of each argument alone. An
 * argument that misses the pattern at any step goes into the tail byte for byte.
 */
#include "host/posix/command_line.h"

namespace {

bool endsSwitch(char c) { return c == '/' || c == '-' || c == ',' || c == ' ' || c == '\t'; }

}  // namespace

std::string tailArgument(const std::string& argument) {
  if (argument.size() < 3 || (argument[0] != '/' && argument[0] != '-')) return argument;
  char letter = argument[1];
  if (letter != 'B' && letter != 'b' && letter != 'O' && letter != 'o' && letter != 'C' && letter != 'c') {
    return argument;
  }
  size_t k = 2;
  while (k < argument.size() && argument[k] >= '0' && argument[k] <= '9') ++k;
  if (k == argument.size() || (argument[k] != ':' && argument[k] != '=')) return argument;
  ++k;
  if (k == argument.size()) return argument;
  char first = argument[k];
  if (first == '?' || endsSwitch(first) || argument.find('"', k) != std::string::npos) return argument;
  // For /B3:echo k is 4 here, one past the colon, so the halves are /B3: and echo.
  return argument.substr(0, k) + '"' + argument.substr(k) + '"';
}

std::string commandTailFromArguments(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += tailArgument(arguments[i]);
  }
  return tail;
}
