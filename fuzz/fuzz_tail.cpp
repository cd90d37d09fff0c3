// Fuzz target: the bytes are the command tail (the tail ends at a CR or NUL
// among them, as DOS hands it over), over the small tree with standard
// output redirected.
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  addSmallTree(run.dos);
  run.run(bytesOf(data, size));
  return 0;
}
