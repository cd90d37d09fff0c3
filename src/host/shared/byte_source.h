// ByteSource: the bytes of a disk image, from a file (each host has its own)
// or from memory. Every read is bounded by the source's size, so a reader
// driven by the image's own numbers can never reach outside it. A source
// opened for writing also takes writes inside that size, and a sync that
// makes them durable before anything written after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The size in bytes.
  virtual uint64_t size() const = 0;
  // Up to `length` bytes at `offset` into `buffer`: the count read, short
  // (0 at or past the end) where the source ends; -1 on an I/O error.
  virtual int64_t readAt(uint64_t offset, void* buffer, size_t length) = 0;
  // Exactly `length` bytes, or false.
  bool readExactly(uint64_t offset, void* buffer, size_t length) {
    return readAt(offset, buffer, length) == int64_t(length);
  }
  // Whether writes are taken at all.
  virtual bool writable() const { return false; }
  // Exactly `length` bytes at `offset`, inside the size; false when not all
  // could be written (or the source is read-only).
  virtual bool writeAt(uint64_t offset, const void* data, size_t length) {
    (void)offset, (void)data, (void)length;
    return false;
  }
  // Everything written so far reaches the medium before anything written
  // after it (fdatasync on a POSIX file); false when that failed.
  virtual bool sync() { return false; }
};

// Bytes held by the caller, which keeps them alive.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t size() const override { return size_; }
  int64_t readAt(uint64_t offset, void* buffer, size_t length) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Bytes held by the source itself, writable: an image built or fuzzed in
// memory. Every write and sync is recorded in order.
class MemoryImage : public ByteSource {
 public:
  explicit MemoryImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  int64_t readAt(uint64_t offset, void* buffer, size_t length) override;
  bool writable() const override { return true; }
  bool writeAt(uint64_t offset, const void* data, size_t length) override;
  bool sync() override;

  struct Write {
    uint64_t offset;  // UINT64_MAX: a sync
    size_t length;
  };
  const std::vector<Write>& writes() const { return writes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Writes fail from the write of this number on (from 1; 0: never).
  size_t failFromWrite = 0;

 private:
  std::vector<uint8_t> bytes_;
  std::vector<Write> writes_;
  size_t writeCount_ = 0;
};
