// PosixOutput: the buffered standard output of the POSIX host. Both the DOS
// character output and the terminal's colour output append here; the buffer
// is written in large blocks and flushed before any prompt, key read, child
// process, write to another handle, handle change or exit.
#pragma once
#include <cstddef>
#include <string>

class PosixOutput {
 public:
  explicit PosixOutput(int fd = 1) : fd_(fd) { buffer_.reserve(capacity); }
  ~PosixOutput() { flush(); }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  void put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= capacity) flush();
  }
  void put(const char* data, size_t length) {
    buffer_.append(data, length);
    if (buffer_.size() >= capacity) flush();
  }
  // Writes everything buffered; retries short writes and EINTR.
  void flush();
  // Bytes waiting to be written.
  size_t pending() const { return buffer_.size(); }
  // How many write calls the buffer has made (for tests and benchmarks).
  size_t writeCalls() const { return writeCalls_; }

  static constexpr size_t capacity = 64 * 1024;

 private:
  int fd_;
  std::string buffer_;
  size_t writeCalls_ = 0;
};
