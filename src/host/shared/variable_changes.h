// What the built-in SET changed in the root interpreter's environment, for
// the shell file each host writes for its calling shell.
#pragma once
#include <string>
#include <vector>

// A variable SET changed: a new value, or removed.
struct VariableChange {
  std::string name;
  bool removed = false;
  std::string value;
};

// The differences between two environment blocks (NAME=value strings, each
// with its NUL, then a NUL): the variables of `now` that are new or changed,
// in its order, then those of `before` that are gone.
std::vector<VariableChange> changedVariables(const char* before, const char* now);
