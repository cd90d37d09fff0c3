// PosixOutput: the buffered standard output of the POSIX host. Both the DOS
// character output and the terminal's colour output append here; the buffer
// is written in large blocks and flushed before any prompt, key read, child
// process, write to another handle, handle change or exit.
#pragma once
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/posix/terminal_text.h"

class PosixOutput {
 public:
  explicit PosixOutput(int fd = 1) : fd_(fd), buffer_(std::make_unique<char[]>(capacity)) {}
  ~PosixOutput() { flush(); }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  void put(char c) {
    if (filtering_) {
      filterLines(&c, 1);
      return;
    }
    buffer_[used_++] = c;
    if (used_ == capacity) write(true);
  }
  void put(const char* data, size_t length) {
    if (filtering_) {
      filterLines(data, length);
      return;
    }
    putBuffered(data, length);
  }
  // Writes everything buffered; retries short writes and EINTR. After a
  // failed write (disk full, I/O error, reader gone) the rest is dropped and
  // the error kept, so that the run cannot end as if all had been written.
  // A terminal gets its bytes 80h-FFh as terminal_text has them.
  void flush() { write(false); }
  // The errno of the first failed write to standard output; 0 when every
  // write succeeded.
  int writeError() const { return writeError_; }
  // Whether that failure was first seen by the flush of redirected(), that
  // is, as the run's exit path began.
  bool failedAtRedirection() const { return failedAtRedirection_; }
  // The descriptor is about to refer to standard error (the exit path makes
  // handle 1 a copy of handle 2): what is buffered is flushed first; a
  // message that cannot be written from here on is no failure of standard
  // output.
  void redirected();
  // Called before the buffer is written, so that what it reports is done
  // first (deletions on an image finished).
  void setBeforeWrite(void (*hook)(void* context), void* context) {
    beforeWrite_ = hook;
    beforeWriteContext_ = context;
  }
  // Bytes waiting to be written.
  size_t pending() const { return used_; }
  // The bytes written since the last line end (at most lineCapacity; empty
  // when the line was longer), to show it again after a stop.
  std::string_view currentLine() const { return std::string_view(line_, lineLength_); }
  // How many write calls the buffer has made (for tests and benchmarks).
  size_t writeCalls() const { return writeCalls_; }

  // --lf-endings: every CR LF written to standard output goes out as LF,
  // while the descriptor is no terminal (a screen needs both) and until
  // redirected(); a CR alone is kept.
  void setLfEndings(bool wanted);
  // The descriptor was made to refer to another file (the console, for the
  // prompts): whether it is a terminal is looked at again.
  void retargeted();
  // Each line (its CR LF or LF dropped) is handed to `filter` as it is
  // written, and what it returns is written instead, until redirected(); a
  // line without its end waits for the rest.
  using LineFilter = std::function<std::string(std::string_view line)>;
  void setLineFilter(LineFilter filter) {
    lineFilter_ = std::move(filter);
    filtering_ = bool(lineFilter_);
  }

  static constexpr size_t capacity = 64 * 1024;
  static constexpr size_t lineCapacity = 1024;

 private:
  int fd_;
  void (*beforeWrite_)(void*) = nullptr;
  void* beforeWriteContext_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  size_t writeCalls_ = 0;
  int writeError_ = 0;
  bool failedAtRedirection_ = false;
  bool toStandardError_ = false;
  int messageError_ = 0;
  char line_[lineCapacity] = {};
  size_t lineLength_ = 0;
  bool lineTooLong_ = false;
  bool charsetKnown_ = false;  // decided at the first write to the descriptor
  TerminalCharset charset_ = TerminalCharset::Raw;
  std::string converted_;
  bool lfWanted_ = false;
  bool lfEndings_ = false;
  LineFilter lineFilter_;
  bool filtering_ = false;
  std::string partialLine_;
  void noteLine(const char* data, size_t length);
  // The buffer's bytes to the descriptor; a full buffer (`keepTail`) keeps
  // a UTF-8 character it cuts short, or with LF endings a CR at its end,
  // for the next write.
  void write(bool keepTail);
  void filterLines(const char* data, size_t length);
  void putBuffered(const char* data, size_t length) {
    while (length > 0) {
      size_t n = length < capacity - used_ ? length : capacity - used_;
      std::memcpy(buffer_.get() + used_, data, n);
      used_ += n;
      data += n;
      length -= n;
      if (used_ == capacity) write(true);
    }
  }
};
