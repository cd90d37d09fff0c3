// FileSource: the bytes of a disk image from a regular file, read with
// pread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/shared/byte_source.h"

// A regular file opened read-only.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // Opens `path`; false (errno set) when it cannot be opened or is no
  // regular file.
  bool open(const std::string& path);
  uint64_t size() const override { return size_; }
  int64_t readAt(uint64_t offset, void* buffer, size_t length) override;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The image file at `path` opened, or nullptr (errno set).
std::unique_ptr<ByteSource> openFileSource(const std::string& path);
