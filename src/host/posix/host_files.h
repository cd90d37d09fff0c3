// File-system helpers of the host: directories reached beneath a drive's
// root without following a symbolic link in any component, at any path
// length, and paths for the calls that have no *at form.
//
//   rootFd ("/srv/dos")  +  "sub/deeper"   --openat2 RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS-->  fd
//                                            (no openat2: openat O_NOFOLLOW per component)
//
// A component that is a link, or that leads out of the root, fails the open
// like a directory that is not there. These functions keep no state but an
// atomic note that the kernel lacks openat2: worker threads may call them.
#pragma once
#include <string>
#include <string_view>

#include "host/posix/unique_fd.h"

// directory + "/" + name (one slash).
std::string joinHost(const std::string& directory, std::string_view name);

// The directory `relative` ("", "dos", "dos/sub": '/' between components,
// never "." or "..") beneath the directory `rootFd`. Invalid on failure,
// with errno set (ELOOP when a component is a link).
UniqueFd openDirectoryBeneath(int rootFd, std::string_view relative);

// The directory that holds `relative` beneath `rootFd`, for the *at calls on
// its last component, returned in `leaf`. Invalid when `relative` is empty.
UniqueFd openParentBeneath(int rootFd, std::string_view relative, std::string& leaf);

// The same walk one component at a time with openat(O_NOFOLLOW), the way
// taken where the kernel has no openat2 (public for its tests).
UniqueFd openDirectoryByComponents(int rootFd, std::string_view relative);

// A path for the calls without an *at form, built in `out`: the directory's
// descriptor under /proc where /proc is mounted, else the full path.
void pathVia(int dirFd, const std::string& directory, std::string_view leaf, std::string& out);

// A regular file beneath `rootFd` opened with `flags` (plus O_NOFOLLOW,
// O_NOCTTY, O_NONBLOCK), or -1: opening a FIFO or a device could block or
// act. The caller owns the descriptor.
int openRegularFileBeneath(int rootFd, std::string_view relative, int flags);
