/*
 * Tables of steps pair a deferred call on a DosServices with the text it should give, so one list
 * can be run against different implementations. Small helpers wrap each call in a lambda that does
 * nothing until it is handed the services, then turns the error code, listing or current directory
 * into one string to compare. Steps of a table share the state of the services they run on, so
 * they belong in the order written. Where implementations may differ on read-only entries,
 * contractExpected chooses the text to compare with.
 */
#include "support/dos_contract.h"

#include <cstdio>

#include "platform/find_entry.h"

namespace {

// Find First and Next: "NAME:attribute ..." with the completed attributes in
// hex, or "error N".
std::string finds(DosServices& dos, const std::string& filespec, uint8_t attributes) {
  // The same entry goes from findFirst to each findNext, which gets nothing else to tell it which
  // search to continue.
  FindEntry e = {};
  uint16_t error = dos.findFirst(filespec.c_str(), attributes, e);
  if (error != dosOk) return "error " + std::to_string(error);
  std::string listed;
  // Any code but dosOk ends the list, and that last code does not appear in the text.
  for (; error == dosOk; error = dos.findNext(e)) {
    dos.completeFindEntry(e);
    // Colon, two hex digits and the terminator take four bytes; the zero padding makes attribute 1
    // read ":01".
    char attribute[8];
    std::snprintf(attribute, sizeof(attribute), ":%02x", e.attribute);
    if (!listed.empty()) listed += ' ';
    listed += e.name;
    listed += attribute;
  }
  return listed;
}

// The result of changing directory and the current directory of C: after it.
std::string cd(DosServices& dos, const std::string& path) {
  uint16_t error = dos.changeDirectory(path.c_str());
  char current[256] = {};
  // Drive 3 is C:, named outright so that the answer does not depend on the current drive.
  if (!dos.getCurrentDirectory(3, current, sizeof(current))) return "no current directory";
  // The path has no drive or leading backslash: the root gives "0 ", and a failed change made from
  // SUB gives "3 SUB".
  return std::to_string(error) + " " + current;
}

// The lambda copies the pointer, not the characters, so the filespec must outlive the step; the
// tables pass string literals.
auto find(const char* filespec, uint8_t attributes) {
  return [=](DosServices& dos) { return finds(dos, filespec, attributes); };
}
auto changeTo(const char* path) {
  return [=](DosServices& dos) { return cd(dos, path); };
}
// The member pointer lets one helper serve deleteFile and removeDirectory, which share a
// signature.
auto code(uint16_t (DosServices::*call)(const char*), const char* path) {
  return [=](DosServices& dos) { return std::to_string((dos.*call)(path)); };
}
auto setAttributes(const char* path, uint8_t attributes) {
  return [=](DosServices& dos) { return std::to_string(dos.setFileAttributes(path, attributes)); };
}

const std::string subWithDots = ".:10 ..:10 DEEP:10 INNER.TXT:20";

}  // namespace

const std::string& contractExpected(const ContractStep& step, DosServices& dos) {
  return dos.deletesReadOnlyAsIs() && !step.expectedAsIs.empty() ? step.expectedAsIs : step.expected;
}

// Hidden (02), system (04) and directory (10) entries appear only if the mask has all their bits:
// HIDDEN.SYS, 26, is missed by 02 and found by 06. Read-only and archive never exclude, so
// LOCKED.TXT, 21, shows even with mask 0.
const std::vector<ContractStep>& findsWithTheirAttributeMasks() {
  static const std::vector<ContractStep> steps = {
      {"the root, everything", find("C:\\*.*", 0x16),
       "DATA:10 EMPTY:10 HIDDEN.SYS:26 LOCKED.TXT:21 README.TXT:20 SUB:10", true},
      {"files only", find("C:\\*.*", 0x00), "LOCKED.TXT:21 README.TXT:20", true},
      {"and directories", find("C:\\*.*", 0x10), "DATA:10 EMPTY:10 LOCKED.TXT:21 README.TXT:20 SUB:10", true},
      {"hidden but not system", find("C:\\*.*", 0x02), "LOCKED.TXT:21 README.TXT:20", true},
      {"hidden and system", find("C:\\*.*", 0x06), "HIDDEN.SYS:26 LOCKED.TXT:21 README.TXT:20", true},
      {"a subdirectory begins with . and ..", find("C:\\SUB\\*.*", 0x16), subWithDots},
      {"without directories, no . and ..", find("C:\\SUB\\*.*", 0x06), "INNER.TXT:20"},
      {"an empty subdirectory", find("C:\\SUB\\DEEP\\*.*", 0x16), ".:10 ..:10"},
      {"a directory that is not there", find("C:\\NOSUCH\\*.*", 0x16), "error 3"},
      {"a file as a directory", find("C:\\README.TXT\\*.*", 0x16), "error 3"},
      {"a drive that is not there", find("D:\\*.*", 0x16), "error 3"},
  };
  return steps;
}

// The relative forms count on C: being the current drive with its root as current directory.
const std::vector<ContractStep>& pathsResolveInEveryForm() {
  static const std::vector<ContractStep> steps = {
      {"lower case", find("c:\\sub\\*.*", 0x16), subWithDots},
      {"a . component", find("C:\\SUB\\.\\*.*", 0x16), subWithDots},
      {"a .. component", find("C:\\SUB\\DEEP\\..\\*.*", 0x16), subWithDots},
      {"relative to the drive's current directory", find("C:SUB\\*.*", 0x16), subWithDots},
      {"relative to the current drive", find("SUB\\*.*", 0x16), subWithDots},
      {"from the current drive's root", find("\\SUB\\*.*", 0x16), subWithDots},
      {"above the root", find("C:\\..\\*.*", 0x16), "error 3"},
  };
  return steps;
}

// Each step starts where the last one left off, and a failed change leaves SUB current. The final
// step goes back to the root.
const std::vector<ContractStep>& currentDirectories() {
  static const std::vector<ContractStep> steps = {
      {"into a subdirectory", changeTo("C:\\SUB"), "0 SUB"},
      {"a relative find there", find("*.*", 0x16), subWithDots},
      {"further, relative", changeTo("DEEP"), "0 SUB\\DEEP"},
      {"back up", changeTo(".."), "0 SUB"},
      {"a directory that is not there", changeTo("C:\\NOSUCH"), "3 SUB"},
      {"a file", changeTo("C:\\README.TXT"), "3 SUB"},
      {"the root", changeTo("\\"), "0 "},
  };
  return steps;
}

// These steps alter the tree, so the listings of the other tables no longer hold after them. DEEP
// can be listed as gone only because it was removed earlier, and LOCKED.TXT drops out of the later
// listings where its deletion succeeded. Setting attributes replaces the old ones: README.TXT goes
// from 20 to 01, not 21.
const std::vector<ContractStep>& deleteRemoveAndAttributeErrors() {
  static const std::vector<ContractStep> steps = {
      {"delete a file", code(&DosServices::deleteFile, "C:\\SUB\\INNER.TXT"), "0"},
      {"delete it again", code(&DosServices::deleteFile, "C:\\SUB\\INNER.TXT"), "2"},
      {"delete below a missing directory", code(&DosServices::deleteFile, "C:\\NOSUCH\\X.TXT"), "3"},
      {"delete a read-only file", code(&DosServices::deleteFile, "C:\\LOCKED.TXT"), "5", false, "0"},
      {"delete a directory", code(&DosServices::deleteFile, "C:\\SUB"), "5"},
      {"remove a directory that is not empty", code(&DosServices::removeDirectory, "C:\\SUB"), "5"},
      {"remove an empty directory", code(&DosServices::removeDirectory, "C:\\SUB\\DEEP"), "0"},
      {"remove it again", code(&DosServices::removeDirectory, "C:\\SUB\\DEEP"), "3"},
      {"remove a file", code(&DosServices::removeDirectory, "C:\\README.TXT"), "5"},
      {"remove the root", code(&DosServices::removeDirectory, "C:\\"), "5"},
      {"remove a directory that is not there", code(&DosServices::removeDirectory, "C:\\NOSUCH"), "3"},
      {"what is left", find("C:\\SUB\\*.*", 0x16), ".:10 ..:10"},
      {"make a directory read-only", setAttributes("C:\\EMPTY", attrReadOnly), "0"},
      {"remove it", code(&DosServices::removeDirectory, "C:\\EMPTY"), "5", false, "0"},
      {"read-only on", setAttributes("C:\\README.TXT", attrReadOnly), "0", true},
      {"shows", find("C:\\DATA\\..\\*.*", 0x00), "LOCKED.TXT:21 README.TXT:01", true, "README.TXT:01"},
      {"archive only", setAttributes("C:\\README.TXT", attrArchive), "0", true},
      {"shows again", find("C:\\*.*", 0x00), "LOCKED.TXT:21 README.TXT:20", true, "README.TXT:20"},
      {"attributes of a missing file", setAttributes("C:\\GONE.TXT", attrArchive), "2"},
      {"below a missing directory", setAttributes("C:\\NOSUCH\\X.TXT", attrArchive), "3"},
      {"of the root", setAttributes("C:\\", attrArchive), "5"},
  };
  return steps;
}
