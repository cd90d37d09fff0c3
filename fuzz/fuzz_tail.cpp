// Fuzz target: the bytes up to the first CR are the command tail (a NUL
// among them ends it, as DOS hands it over); the bytes after it are the keys
// pressed at the prompts. The small tree, standard output redirected.
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = bytesOf(data, size);
  size_t cr = bytes.find('\r');
  FuzzRun run;
  addSmallTree(run.dos);
  if (cr != std::string::npos) run.keys(bytes.substr(cr + 1));
  run.run(bytes.substr(0, cr));
  return 0;
}
