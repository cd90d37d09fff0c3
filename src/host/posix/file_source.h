// FileSource: the bytes of a disk image from a regular file, read with
// pread; opened for writing, written with pwrite and synced with fdatasync
// under an exclusive flock held for the whole run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/shared/byte_source.h"

// A regular file, opened read-only or for writing.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // Opens `path`, for writing too when `writable` (then under flock
  // LOCK_EX, EWOULDBLOCK when another holds it); false (errno set) when it
  // cannot be opened or is no regular file.
  bool open(const std::string& path, bool writable = false);
  uint64_t size() const override { return size_; }
  int64_t readAt(uint64_t offset, void* buffer, size_t length) override;
  bool writable() const override { return writable_; }
  bool writeAt(uint64_t offset, const void* data, size_t length) override;
  bool sync() override;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  bool writable_ = false;
};

// The image file at `path` opened (for writing when `writable`), or nullptr
// (errno set: EWOULDBLOCK when another holds the lock).
std::unique_ptr<ByteSource> openFileSource(const std::string& path, bool writable = false);
