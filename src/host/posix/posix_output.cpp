/*
 * Puts program output into the buffer and carries it to the descriptor, optionally passing whole
 * lines through a filter first. A write runs the hook, drops CRs, remembers the unfinished line
 * and converts for the terminal, in that order, so the remembered line holds unconverted bytes.
 * Bytes held back for the next write move to the buffer's front.
 */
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
  // With 1000 bytes held, 100 more exceed 1024: the line then counts as empty until a newline
  // arrives.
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
  char* data = buffer_.get();
  size_t length = used_, kept = 0;
  if (lfEndings_ && !toStandardError_) {
    // CR LF as LF, in place; a CR that ends a full buffer waits for the next.
    length = 0;
    for (size_t i = 0; i < used_; ++i) {
      if (data[i] == '\r' && i + 1 < used_ && data[i + 1] == '\n') continue;
      data[length++] = data[i];
    }
    // The tail move below counts back from used_, so it must match the shortened data.
    used_ = length;
    if (keepTail && length > 0 && data[length - 1] == '\r') kept = 1;
  }
  bool rewrite = charset_ != TerminalCharset::Raw && needsTerminalText(data, length);
  if (rewrite && keepTail && charset_ == TerminalCharset::Utf8) kept = unfinishedUtf8(data, length);
  noteLine(data, length - kept);
  const char* out = data;
  size_t outLength = length - kept;
  if (rewrite) {
    converted_.clear();
    appendTerminalText(converted_, data, length - kept, charset_);
    out = converted_.data();
    outLength = converted_.size();
  }
  int& error = toStandardError_ ? messageError_ : writeError_;
  // The first error sticks: later writes skip the descriptor but still empty the buffer.
  if (error == 0) {
    error = writeAll(fd_, out, outLength, &writeCalls_, [&] {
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

// For "ab\r\ncd" the filter gets "ab" and "cd" stays in partialLine_. The line end is not put
// back, so the filter's result must carry its own.
void PosixOutput::filterLines(const char* data, size_t length) {
  partialLine_.append(data, length);
  size_t start = 0;
  for (size_t end; (end = partialLine_.find('\n', start)) != std::string::npos; start = end + 1) {
    size_t cut = end > start && partialLine_[end - 1] == '\r' ? end - 1 : end;
    std::string replaced = lineFilter_(std::string_view(partialLine_).substr(start, cut - start));
    putBuffered(replaced.data(), replaced.size());
  }
  partialLine_.erase(0, start);
}

void PosixOutput::setLfEndings(bool wanted) {
  lfWanted_ = wanted;
  retargeted();
}

void PosixOutput::retargeted() {
  // Derived afresh from lfWanted_, so the request outlasts a spell on a terminal.
  lfEndings_ = lfWanted_ && ::isatty(fd_) != 1;
  charsetKnown_ = false;  // decided again at the next write
}

void PosixOutput::redirected() {
  filtering_ = false;
  if (toStandardError_) {
    flush();
    return;
  }
  bool failedBefore = writeError_ != 0;
  // Flushed before toStandardError_ is set, so a failure here still counts against standard
  // output.
  flush();
  failedAtRedirection_ = !failedBefore && writeError_ != 0;
  toStandardError_ = true;
  charsetKnown_ = false;  // the descriptor now writes where standard error does
}
