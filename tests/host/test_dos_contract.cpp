// The DosServices contract: one table of cases run against both
// implementations, the in-memory machine and the POSIX host, on the same
// tree, so that the two cannot drift apart. A subdirectory begins with "."
// and ".." (as in DOS; the walk skips them), a root has neither.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/posix/host_drives.h"
#include "host/posix/posix_host.h"
#include "host/posix/posix_output.h"
#include "support/fixture_trees.h"
#include "support/spawner.h"

namespace {

// One implementation with the contract tree as its C:.
struct Subject {
  virtual ~Subject() = default;
  virtual DosServices& dos() = 0;
  virtual const char* name() const = 0;
  bool attributesKept = true;  // hidden and system could be given
};

struct MemorySubject : Subject {
  explicit MemorySubject(bool deletesReadOnly) {
    buildTree(machine, 'C', contractTree);
    machine.deletesReadOnly = deletesReadOnly;
  }
  DosServices& dos() override { return machine; }
  const char* name() const override {
    return machine.deletesReadOnly ? "memory machine deleting read-only as is" : "memory machine";
  }
  MemoryMachine machine;
};

struct HostSubject : Subject {
  HostSubject() : kept(buildTree(tree, contractTree)), host(output, mapOf("C=" + tree.root())) {
    attributesKept = kept;
  }
  // Changing directories moves the process: it is put back.
  ~HostSubject() override {
    if (::chdir(startDirectory.c_str()) != 0) std::perror("chdir");
  }
  DosServices& dos() override { return host; }
  const char* name() const override { return "POSIX host"; }
  std::string startDirectory = std::filesystem::current_path().string();
  TempTree tree;
  bool kept;
  PosixOutput output{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  PosixDos host;
};

// Find First and Next: "NAME:attribute ..." with the completed attributes in
// hex, or "error N".
std::string finds(DosServices& dos, const std::string& filespec, uint8_t attributes) {
  FindEntry e = {};
  uint16_t error = dos.findFirst(filespec.c_str(), attributes, e);
  if (error != dosOk) return "error " + std::to_string(error);
  std::string listed;
  for (; error == dosOk; error = dos.findNext(e)) {
    dos.completeFindEntry(e);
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
  if (!dos.getCurrentDirectory(3, current, sizeof(current))) return "no current directory";
  return std::to_string(error) + " " + current;
}

struct Step {
  const char* what;
  std::function<std::string(DosServices&)> run;
  std::string expected;
  bool needsAttributes = false;  // hidden and system must have been given
  // What an implementation that deletes read-only entries as they are
  // answers instead (empty: the same).
  std::string expectedAsIs = "";
};

// Runs the steps in order on a fresh subject of each implementation.
void runContract(const std::vector<Step>& steps) {
  std::unique_ptr<Subject> subjects[] = {std::make_unique<MemorySubject>(false), std::make_unique<MemorySubject>(true),
                                         std::make_unique<HostSubject>()};
  for (auto& subject : subjects) {
    SCOPED_TRACE(subject->name());
    bool asIs = subject->dos().deletesReadOnlyAsIs();
    for (const Step& step : steps) {
      if (step.needsAttributes && !subject->attributesKept) continue;
      const std::string& expected = asIs && !step.expectedAsIs.empty() ? step.expectedAsIs : step.expected;
      EXPECT_EQ(step.run(subject->dos()), expected) << step.what;
    }
  }
}

auto find(const char* filespec, uint8_t attributes) {
  return [=](DosServices& dos) { return finds(dos, filespec, attributes); };
}
auto changeTo(const char* path) {
  return [=](DosServices& dos) { return cd(dos, path); };
}
auto code(uint16_t (DosServices::*call)(const char*), const char* path) {
  return [=](DosServices& dos) { return std::to_string((dos.*call)(path)); };
}
auto setAttributes(const char* path, uint8_t attributes) {
  return [=](DosServices& dos) { return std::to_string(dos.setFileAttributes(path, attributes)); };
}

const std::string subWithDots = ".:10 ..:10 DEEP:10 INNER.TXT:20";

TEST(DosContract, FindsWithTheirAttributeMasks) {
  runContract({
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
  });
}

TEST(DosContract, PathsResolveInEveryForm) {
  runContract({
      {"lower case", find("c:\\sub\\*.*", 0x16), subWithDots},
      {"a . component", find("C:\\SUB\\.\\*.*", 0x16), subWithDots},
      {"a .. component", find("C:\\SUB\\DEEP\\..\\*.*", 0x16), subWithDots},
      {"relative to the drive's current directory", find("C:SUB\\*.*", 0x16), subWithDots},
      {"relative to the current drive", find("SUB\\*.*", 0x16), subWithDots},
      {"from the current drive's root", find("\\SUB\\*.*", 0x16), subWithDots},
      {"above the root", find("C:\\..\\*.*", 0x16), "error 3"},
  });
}

TEST(DosContract, CurrentDirectories) {
  runContract({
      {"into a subdirectory", changeTo("C:\\SUB"), "0 SUB"},
      {"a relative find there", find("*.*", 0x16), subWithDots},
      {"further, relative", changeTo("DEEP"), "0 SUB\\DEEP"},
      {"back up", changeTo(".."), "0 SUB"},
      {"a directory that is not there", changeTo("C:\\NOSUCH"), "3 SUB"},
      {"a file", changeTo("C:\\README.TXT"), "3 SUB"},
      {"the root", changeTo("\\"), "0 "},
  });
}

TEST(DosContract, DeleteRemoveAndAttributeErrors) {
  runContract({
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
  });
}

// A whole walk on both: the same listing, byte for byte (listings without
// dates, which the host takes from the files).
TEST(DosContract, TheWorkedExampleWalksAlike) {
  TempTree tree;
  buildTree(tree, workedExampleTree);
  const std::vector<std::string> runs[] = {{"/N"}, {"/S"}, {"*.COM", "/N"}, {"/N", "/NR"}, {"*.NONE", "/N"}};
  for (const std::vector<std::string>& args : runs) {
    std::string tail;
    for (const std::string& arg : args) tail += (tail.empty() ? "" : " ") + arg;
    MachineRun machine;
    buildTree(machine.dos, 'C', workedExampleTree);
    int machineCode = machine.run(tail);
    ProcessResult host = runDelver(args, {{"DELVER_DRIVES", "C=" + tree.root()}});
    EXPECT_EQ(host.out, machine.dos.out()) << tail;
    EXPECT_EQ(host.exitCode, machineCode) << tail;
  }
}

}  // namespace
