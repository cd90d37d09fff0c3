/*
 * Serves byte ranges of one regular file through a descriptor the object owns. open fixes the size
 * and the write mode, and the other calls rely on both: reads are cut at that size and writes past
 * it are refused, so the file never grows here. Offsets are passed with each call, so no file
 * position is shared between them.
 */
#include "host/posix/file_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::open(const std::string& path, bool writable) {
  // Opening again drops the earlier descriptor first, and with it the lock taken through it.
  if (fd_ >= 0) ::close(fd_);
  size_ = 0;
  writable_ = writable;
  // O_NONBLOCK: a FIFO put in the image's place must not stop the run.
  fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st;
  // Checked on the open descriptor, not the path, so the answer is about the very file opened.
  int error = ::fstat(fd_, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error != 0) {
    ::close(fd_);
    fd_ = -1;
    // close may change errno, so the saved cause is put back for the caller.
    errno = error;
    return false;
  }
  // Written only under an exclusive lock for the whole run: a second
  // writer (or this program twice) fails with EWOULDBLOCK.
  if (writable && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
    return false;
  }
  size_ = uint64_t(st.st_size);
  return true;
}

int64_t FileSource::readAt(uint64_t offset, void* buffer, size_t length) {
  if (fd_ < 0) return -1;
  if (offset >= size_) return 0;
  // With size 1000, offset 900 and length 200, 100 bytes are read.
  if (length > size_ - offset) length = size_t(size_ - offset);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // the file shrank since it was opened
    done += size_t(n);
  }
  return int64_t(done);
}

std::unique_ptr<ByteSource> openFileSource(const std::string& path, bool writable) {
  auto source = std::make_unique<FileSource>();
  if (!source->open(path, writable)) return nullptr;
  return source;
}

bool FileSource::writeAt(uint64_t offset, const void* data, size_t length) {
  // The room left is found by subtraction because offset + length could wrap around.
  if (fd_ < 0 || !writable_ || offset > size_ || length > size_ - offset) return false;
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Earlier rounds may already have written part of the data when this fails.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool FileSource::sync() {
  if (fd_ < 0 || !writable_) return false;
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
