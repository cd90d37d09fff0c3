#include "host/shared/memory_reserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

void* memoryReserve = nullptr;
constexpr size_t memoryReserveBytes = 1 << 20;

// The new handler: the reserve is given back once, then the allocation
// fails as usual.
void releaseMemoryReserve() {
  std::free(memoryReserve);
  memoryReserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

void holdMemoryReserve() {
  memoryReserve = std::malloc(memoryReserveBytes);
  std::set_new_handler(releaseMemoryReserve);
}
