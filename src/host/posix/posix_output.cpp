#include "host/posix/posix_output.h"

#include <cstring>

#include "host/posix/terminal_guard.h"
#include "host/posix/write_all.h"

void PosixOutput::noteLine(const char* data, size_t length) {
  const char* end = data + length;
  const char* start = data;
  if (const void* newline = length > 0 ? ::memrchr(data, '\n', length) : nullptr) {
    start = static_cast<const char*>(newline) + 1;
    lineLength_ = 0;
    lineTooLong_ = false;
  }
  size_t rest = size_t(end - start);
  if (lineTooLong_ || lineLength_ + rest > lineCapacity) {
    lineTooLong_ = true;
    lineLength_ = 0;
    return;
  }
  std::memcpy(line_ + lineLength_, start, rest);
  lineLength_ += rest;
}

void PosixOutput::write(bool keepTail) {
  if (used_ > 0 && beforeWrite_ != nullptr) beforeWrite_(beforeWriteContext_);
  if (!charsetKnown_) {
    charset_ = terminalCharset(fd_);
    charsetKnown_ = true;
  }
  const char* data = buffer_.get();
  size_t length = used_, kept = 0;
  bool rewrite = charset_ != TerminalCharset::Raw && needsTerminalText(data, length);
  if (rewrite && keepTail && charset_ == TerminalCharset::Utf8) kept = unfinishedUtf8(data, length);
  noteLine(data, length - kept);
  if (rewrite) {
    converted_.clear();
    appendTerminalText(converted_, data, length - kept, charset_);
    data = converted_.data();
    length = converted_.size();
  }
  int& error = toStandardError_ ? messageError_ : writeError_;
  if (error == 0) {
    error = writeAll(fd_, data, length, &writeCalls_, [&] {
      // A SIGTERM or SIGHUP while the output is blocked ends the run; what
      // could not be written is dropped, as the signal would have.
      if (pendingTermination() != 0) {
        used_ = kept = 0;
        endOnPendingTermination();
      }
    });
  }
  if (kept > 0) std::memmove(buffer_.get(), buffer_.get() + used_ - kept, kept);
  used_ = kept;
}

void PosixOutput::redirected() {
  if (toStandardError_) {
    flush();
    return;
  }
  bool failedBefore = writeError_ != 0;
  flush();
  failedAtRedirection_ = !failedBefore && writeError_ != 0;
  toStandardError_ = true;
  charsetKnown_ = false;  // the descriptor now writes where standard error does
}
