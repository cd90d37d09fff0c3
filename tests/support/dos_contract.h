// The DosServices contract: tables of steps run in order against every
// implementation (the in-memory machine, the POSIX host, the Windows host)
// on the contract tree (fixture_trees) as drive C:, so that they cannot
// drift apart. A subdirectory begins with "." and ".." (as in DOS; the walk
// skips them), a root has neither.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_services.h"

struct ContractStep {
  const char* what;
  std::function<std::string(DosServices&)> run;
  std::string expected;
  bool needsAttributes = false;  // hidden and system must have been given
  // What an implementation that deletes read-only entries as they are
  // answers instead (empty: the same).
  std::string expectedAsIs = "";
};

// What `dos` must answer to the step.
const std::string& contractExpected(const ContractStep& step, DosServices& dos);

// The tables, each run on a fresh subject.
const std::vector<ContractStep>& findsWithTheirAttributeMasks();
const std::vector<ContractStep>& pathsResolveInEveryForm();
const std::vector<ContractStep>& currentDirectories();
const std::vector<ContractStep>& deleteRemoveAndAttributeErrors();
