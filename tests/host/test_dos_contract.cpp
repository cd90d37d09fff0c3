// The DosServices contract (support/dos_contract) on the in-memory machine,
// also as one that deletes read-only entries as they are, and the POSIX
// host; and a whole walk on both.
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
#include "support/dos_contract.h"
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

// Runs the steps in order on a fresh subject of each implementation.
void runContract(const std::vector<ContractStep>& steps) {
  std::unique_ptr<Subject> subjects[] = {std::make_unique<MemorySubject>(false), std::make_unique<MemorySubject>(true),
                                         std::make_unique<HostSubject>()};
  for (auto& subject : subjects) {
    SCOPED_TRACE(subject->name());
    for (const ContractStep& step : steps) {
      if (step.needsAttributes && !subject->attributesKept) continue;
      EXPECT_EQ(step.run(subject->dos()), contractExpected(step, subject->dos())) << step.what;
    }
  }
}

TEST(DosContract, FindsWithTheirAttributeMasks) { runContract(findsWithTheirAttributeMasks()); }
TEST(DosContract, PathsResolveInEveryForm) { runContract(pathsResolveInEveryForm()); }
TEST(DosContract, CurrentDirectories) { runContract(currentDirectories()); }
TEST(DosContract, DeleteRemoveAndAttributeErrors) { runContract(deleteRemoveAndAttributeErrors()); }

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
