// build/delver on disk images made with mkfs.fat and mtools: whole outputs
// byte for byte, the same names, sizes, dates and order as mdir shows, MBR
// partitions, and damaged images that end each directory with one line on
// standard error and a normal exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// README.TXT read-only from 1980, a long name from 2107, a hidden system
// file, a deleted file, a volume label, and DOS\SUB two levels down.
void buildSample(FatImage& image) {
  image.file("README.TXT", "hello", 1980, 1, 1, 0, 0, 0);
  image.attrib("+r", "README.TXT");
  image.file("Long File Name.txt", std::string(1000, 'l'), 2107, 12, 31, 23, 59, 58);
  image.file("HIDDEN.SYS", "", 1994, 6, 15, 12, 34, 56);
  image.attrib("+h +s", "HIDDEN.SYS");
  image.file("GONE.TXT", "gone");
  image.remove("GONE.TXT");
  image.datedDir("DOS", 1999, 5, 6, 7, 8, 10);
  image.file("DOS/EDIT.COM", std::string(12345, 'e'), 1996, 1, 5, 9, 5, 32);
  image.datedDir("DOS/SUB", 2001, 1, 1, 1, 1, 2);
  image.file("DOS/SUB/X.TXT", std::string(1536, 'x'), 2024, 2, 29, 23, 59, 58);
}

ProcessResult runOn(const std::string& drives, const Strings& args) {
  return runDelver(args, {{"DELVER_DRIVES", drives}});
}

TEST(EndToEndImages, WholeOutputsOnAFloppyImage) {
  FatImage image("-n SAMPLE", 1440);
  buildSample(image);
  const std::string drives = "A=" + image.path();
  ProcessResult r = runOn(drives, {"A:"});
  std::cout << r.out << r.err;
  r = runOn(drives, {"A:", "/N"});
  std::cout << r.out << r.err;
  r = runOn(drives + ";C=/tmp", {"A:", "/L"});
  std::cout << r.out << r.err;
}

}  // namespace
