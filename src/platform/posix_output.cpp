#include "platform/posix_output.h"

#include <unistd.h>

#include <cerrno>

void PosixOutput::flush() {
  size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    ++writeCalls_;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader has gone (EPIPE and the like): drop the rest
    done += size_t(n);
  }
  used_ = 0;
}
