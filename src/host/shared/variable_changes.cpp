/*
 * Parses both environment blocks into a map for look-ups and a list of names in block order, then
 * compares the two. The lists are needed because a map would return the names sorted.
 */
#include "host/shared/variable_changes.h"

#include <cstring>
#include <map>

namespace {

void readBlock(const char* block, std::map<std::string, std::string>& values, std::vector<std::string>& order) {
  // A null block reads as empty, so every variable in the other block then counts as new or
  // removed.
  for (const char* s = block; s != nullptr && *s != '\0'; s += std::strlen(s) + 1) {
    const char* equals = std::strchr(s, '=');
    if (equals == nullptr) continue;
    std::string name(s, size_t(equals - s));
    if (values.count(name) != 0) continue;  // the first one counts, as for a look-up
    values[name] = equals + 1;
    order.push_back(name);
  }
}

}  // namespace

std::vector<VariableChange> changedVariables(const char* before, const char* now) {
  std::map<std::string, std::string> old, current;
  std::vector<std::string> oldOrder, currentOrder;
  readBlock(before, old, oldOrder);
  readBlock(now, current, currentOrder);
  std::vector<VariableChange> changes;
  for (const std::string& name : currentOrder) {
    auto was = old.find(name);
    // Names compare with case: "Path" and "PATH" are two variables here.
    if (was == old.end() || was->second != current[name]) changes.push_back({name, false, current[name]});
  }
  for (const std::string& name : oldOrder) {
    if (current.count(name) == 0) changes.push_back({name, true, ""});
  }
  return changes;
}
