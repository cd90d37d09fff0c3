/*
 * Empties the buffer in one write, and on redirection does so to the old handle before switching.
 */
#include "host/windows/win_output.h"

void WinOutput::flush() {
  if (buffer_.empty()) return;
  if (writeError_ == 0 || toStandardError_) {
    uint32_t error = api_.writeFile(target_, buffer_.data(), buffer_.size());
    if (error != 0 && writeError_ == 0 && !toStandardError_) writeError_ = error;
  }
  buffer_.clear();
}

void WinOutput::redirect(int handle) {
  // Read before the flush, so an error kept from an earlier write isn't counted as this
  // redirection's.
  bool failedBefore = writeError_ != 0;
  flush();
  failedAtRedirection_ = failedAtRedirection_ || (!failedBefore && writeError_ != 0);
  target_ = handle;
  if (handle == 2) toStandardError_ = true;
}
