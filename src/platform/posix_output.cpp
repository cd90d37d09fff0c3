#include "platform/posix_output.h"

#include <unistd.h>

#include <cerrno>

void PosixOutput::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    ++writeCalls_;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // the reader has gone (EPIPE and the like): drop the rest
    }
    done += size_t(n);
  }
  buffer_.clear();
}
