#pragma once

// A block held from the start and given back at the first failed
// allocation, so that the out-of-memory exit (unwinding, the message, the
// terminal put back) has room to run. Each entry point calls it once, first.
void holdMemoryReserve();
