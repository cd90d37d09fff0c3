/*
 * Serves bounded reads and writes on bytes in memory: a read is cut short at the end, a write is
 * all or nothing, and accepted writes and syncs go into one ordered log.
 */
#include "host/shared/byte_source.h"

#include <cstring>

int64_t MemorySource::readAt(uint64_t offset, void* buffer, size_t length) {
  if (offset >= size_) return 0;
  if (length > size_ - offset) length = size_t(size_ - offset);
  std::memcpy(buffer, data_ + offset, length);
  return int64_t(length);
}

int64_t MemoryImage::readAt(uint64_t offset, void* buffer, size_t length) {
  if (offset >= bytes_.size()) return 0;
  if (length > bytes_.size() - offset) length = size_t(bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, length);
  return int64_t(length);
}

bool MemoryImage::writeAt(uint64_t offset, const void* data, size_t length) {
  // The offset is tested first so that the subtraction cannot wrap; an offset equal to the size
  // passes only with length 0.
  if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
  if (failFromWrite != 0 && ++writeCount_ >= failFromWrite) return false;
  writes_.push_back({offset, length});
  std::memcpy(bytes_.data() + offset, data, length);
  return true;
}

bool MemoryImage::sync() {
  writes_.push_back({UINT64_MAX, 0});
  return true;
}
