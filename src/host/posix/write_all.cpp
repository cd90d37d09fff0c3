/*
 * Advances through the buffer until all of it is taken: a short write moves `done` on, an
 * interrupted one leaves it, so the same range goes again.
 */
#include "host/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

int writeAll(int fd, const void* data, size_t length, size_t* calls, const std::function<void()>& interrupted) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, bytes + done, length - done);
    if (calls != nullptr) ++*calls;
    if (n < 0 && errno == EINTR) {
      if (interrupted) interrupted();
      continue;
    }
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}
