// The slot choice of the host's small listing caches.
#pragma once
#include <cstddef>
#include <vector>

// The slot for a listing not yet in `slots`: a new one until there are
// `size` (the vector is reserved to `size`, so earlier slots stay put), then
// the oldest, round-robin through `next`.
template <class Slot>
Slot& takeCacheSlot(std::vector<Slot>& slots, size_t size, size_t& next) {
  if (slots.size() < size) return slots.emplace_back();
  Slot& slot = slots[next];
  next = (next + 1) % size;
  return slot;
}
