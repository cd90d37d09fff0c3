#include "host/posix_output.h"

#include <unistd.h>

#include <cerrno>

void PosixOutput::flush() {
  size_t done = 0;
  while (done < used_ && writeError_ == 0) {
    ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    ++writeCalls_;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  used_ = 0;
}
