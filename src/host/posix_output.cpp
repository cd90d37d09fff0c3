/*
 * Drains the output buffer through write, keeping the first error before redirection apart from
 * the first one after.
 */
#include "host/posix_output.h"

#include <unistd.h>

#include <cerrno>

void PosixOutput::flush() {
  int& error = toStandardError_ ? messageError_ : writeError_;
  size_t done = 0;
  while (done < used_ && error == 0) {
    ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    ++writeCalls_;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  // Emptied even after an error, which drops the unwritten rest.
  used_ = 0;
}

void PosixOutput::redirected() {
  if (toStandardError_) {
    flush();
    return;
  }
  bool failedBefore = writeError_ != 0;
  // Must run before the flag changes, so a failure here lands in writeError_.
  flush();
  failedAtRedirection_ = !failedBefore && writeError_ != 0;
  toStandardError_ = true;
}
