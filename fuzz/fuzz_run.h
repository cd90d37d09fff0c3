// One fuzz input, one whole run of the program in-process on the in-memory
// machine, and the checks every run must pass: it ends through the
// program's exit path with a code of the exit-code table, within 5 s, with at
// most 1 MiB of output, with the keyboard hook removed and APPEND put back.
// A run that breaks one of them aborts with a line saying which, so
// libFuzzer keeps the input; sanitizer reports and hangs abort by
// themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "support/memory_bios.h"
#include "support/memory_machine.h"

// The in-memory machine with a guard on what the program reads and writes:
// the environment block lives in an allocation of exactly its own size, so a
// read past its end is an AddressSanitizer report; output past the limit
// aborts at once instead of growing without end.
class FuzzMachine : public MemoryMachine {
 public:
  static constexpr size_t outputLimit = size_t(1) << 20;

  // NAME=value strings; a value may hold any byte (a NUL in it ends it).
  void setFuzzEnvironment(const std::string& block);
  const char* environment() override { return environmentBlock_.get(); }
  void displayOutput(uint8_t c) override;
  void writeHandle(int handle, const char* data, size_t length) override;
  // Aborts when the program has written more than the limit.
  void checkOutput() const;

 private:
  std::unique_ptr<char[]> environmentBlock_;
};

class FuzzBios : public MemoryBios {
 public:
  FuzzMachine* machine = nullptr;
  void writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) override;
  void teletype(uint8_t c, uint8_t page, uint8_t attribute) override;
};

// The small fixed tree every target searches: C: and D:, names with the
// characters DOS allows, every attribute, valid and invalid dates, sizes 0
// to 4 GiB - 1, long names, a current directory below the root.
void addSmallTree(MemoryMachine& dos);

struct FuzzRun {
  FuzzRun();
  FuzzRun(const FuzzRun&) = delete;
  FuzzRun& operator=(const FuzzRun&) = delete;
  FuzzMachine dos;
  FuzzBios bios;
  // The environment: COMSPEC and PATH, then `delver` as DELVER's value when
  // given.
  void environment(const std::string* delver);
  // Keys pressed while the program waits for one (pager, Y/N/Q): a byte
  // below 80h types that character, one from 80h on sends the make code of
  // its low seven bits (function keys, arrows); after the last, Esc.
  void keys(const std::string& bytes);
  // Runs the program on the tail and checks how it ended; returns the code.
  int run(const std::string& tail);
};

// The bytes of a fuzz input as text.
inline std::string bytesOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
