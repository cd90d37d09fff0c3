/*
 * Runs the program on the fixture's own machine and BIOS, and converts between line lists and CR
 * LF text.
 */
#include "support/run_helpers.h"

#include "startup/startup.h"

int MachineRun::run(const std::string& tail) { return runProgram(dos, bios, tail); }

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Resuming two past each match keeps empty lines: "a\r\n\r\nb" gives "a" and "".
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}
