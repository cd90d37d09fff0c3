// Fuzz target: the bytes are the value of the DELVER variable (a NUL among
// them ends it), with an empty command tail, standard output on the console
// of 25 rows by 80 columns, and a keyboard that answers Space, Enter, C, Y,
// N, Y at the prompts, then Esc.
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  addSmallTree(run.dos);
  run.dos.stdoutIsConsole = true;
  run.keys(" \rCYNY");
  std::string value = bytesOf(data, size);
  run.environment(&value);
  run.run("");
  return 0;
}
