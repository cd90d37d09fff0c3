// Fuzz target: the bytes are one file specification (drive lists, directory
// part, name pattern with classes) matched against every name of the small
// tree. Blanks, CR and NUL are dropped, since they would end the
// specification and begin the switches.
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string spec;
  for (char c : bytesOf(data, size)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\0') spec += c;
  }
  FuzzRun run;
  addSmallTree(run.dos);
  run.run(spec);
  return 0;
}
