// WinOutput: the buffered standard output of the Windows host. The DOS
// character output and the console's text both append here; the buffer is
// written in large blocks through the seam and flushed before any prompt,
// key read, child, write to another handle, handle change or exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/windows/win32_api.h"

class WinOutput {
 public:
  explicit WinOutput(Win32Api& api) : api_(api) { buffer_.reserve(capacity); }
  ~WinOutput() { flush(); }
  WinOutput(const WinOutput&) = delete;
  WinOutput& operator=(const WinOutput&) = delete;

  void put(char c) {
    buffer_ += c;
    if (buffer_.size() >= capacity) flush();
  }
  void put(const char* data, size_t length) {
    buffer_.append(data, length);
    if (buffer_.size() >= capacity) flush();
  }
  // Writes what is buffered to the handle standard output stands for.
  // After a failed write the rest is dropped and the error kept, so that
  // the run cannot end as if all had been written.
  void flush();
  // Standard output now goes where `handle` goes (0-2 the standard
  // handles, 3 the console); what is buffered is flushed first. Making it
  // standard error (the exit path) means a message that cannot be written
  // from there on is no failure of standard output.
  void redirect(int handle);
  int target() const { return target_; }
  // The Win32 error of the first failed write to standard output; 0 when
  // every write succeeded.
  uint32_t writeError() const { return writeError_; }
  // Whether that failure was first seen by the flush of a redirection to
  // standard error, that is, as the run's exit path began.
  bool failedAtRedirection() const { return failedAtRedirection_; }

  static constexpr size_t capacity = 64 * 1024;

 private:
  Win32Api& api_;
  std::string buffer_;
  int target_ = 1;
  uint32_t writeError_ = 0;
  bool failedAtRedirection_ = false;
  bool toStandardError_ = false;
};
