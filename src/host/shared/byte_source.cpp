#include "host/shared/byte_source.h"

#include <cstring>

int64_t MemorySource::readAt(uint64_t offset, void* buffer, size_t length) {
  if (offset >= size_) return 0;
  if (length > size_ - offset) length = size_t(size_ - offset);
  std::memcpy(buffer, data_ + offset, length);
  return int64_t(length);
}
