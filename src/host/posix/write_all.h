// The one write-all loop of the POSIX host: every byte written, a write
// that a signal interrupted tried again.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

// Writes the `length` bytes at `data` to fd: 0, or the errno of the write
// that failed (EIO for a write that took nothing). `calls`, when given,
// counts the write calls made; `interrupted`, when given, runs after each
// write a signal interrupted, before it is tried again (it may end the run).
int writeAll(int fd, const void* data, size_t length, size_t* calls = nullptr,
             const std::function<void()>& interrupted = nullptr);
inline int writeAll(int fd, std::string_view text) { return writeAll(fd, text.data(), text.size()); }
