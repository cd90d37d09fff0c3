// Fuzz target: the bytes are an /O template expanded for every item of the
// small tree, with long names available. Quotation marks, CR and NUL are
// dropped, since they would end the string.
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail = "/O:\"";
  for (char c : bytesOf(data, size)) {
    if (c != '"' && c != '\r' && c != '\0') tail += c;
  }
  tail += '"';
  FuzzRun run;
  addSmallTree(run.dos);
  run.dos.longNamesSupported = true;
  run.run(tail);
  return 0;
}
