// ByteSource: the bytes of a disk image, from a file (each host has its own)
// or from memory. Every read is bounded by the source's size, so a reader
// driven by the image's own numbers can never reach outside it.
#pragma once
#include <cstddef>
#include <cstdint>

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
