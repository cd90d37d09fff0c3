// A POSIX host on a DELVER_DRIVES map, its standard output going nowhere,
// with the finds the host tests read.
#pragma once
#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix/host_drives.h"
#include "host/posix/posix_host.h"
#include "host/posix/posix_output.h"

inline DriveMap mapOf(const std::string& entries) {
  DriveMap map;
  std::string bad;
  EXPECT_TRUE(parseDriveSpec(entries, "/", map, bad)) << bad;
  return map;
}

// A host on the drives of `entries`.
struct Host {
  explicit Host(const std::string& entries) : output(::open("/dev/null", O_WRONLY)), dos(output, mapOf(entries)) {}
  PosixOutput output;
  PosixDos dos;

  // Find First and Next over a directory: the 8.3 names in order, without
  // the "." and ".." of a subdirectory (as the walk skips them) unless
  // `withDots`.
  std::vector<std::string> names(const std::string& directory, bool withDots = false) {
    std::vector<std::string> found;
    FindEntry e;
    for (uint16_t r = dos.findFirst((directory + "*.*").c_str(), 0x16, e); r == dosOk; r = dos.findNext(e)) {
      if (withDots || e.name[0] != '.') found.push_back(e.name);
    }
    return found;
  }
  // The completed find record of one entry of a directory.
  FindEntry entry(const std::string& directory, const std::string& name) {
    FindEntry e;
    for (uint16_t r = dos.findFirst((directory + "*.*").c_str(), 0x16, e); r == dosOk; r = dos.findNext(e)) {
      if (name == e.name) {
        dos.completeFindEntry(e);
        return e;
      }
    }
    ADD_FAILURE() << name << " not found in " << directory;
    return FindEntry{};
  }
};
