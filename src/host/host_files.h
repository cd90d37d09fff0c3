// File-system helpers of the host: directories opened by descriptor at any
// path length, never through a symbolic link, and paths for the calls that
// have no *at form.
#pragma once
#include <string>
#include <string_view>

#include "host/unique_fd.h"

// directory + "/" + name (one slash).
std::string joinHost(const std::string& directory, std::string_view name);

// The directory that holds `path` (for the *at calls, which work at any path
// length); `leaf` is the last component. Invalid on failure.
UniqueFd openParent(const std::string& path, std::string& leaf);

// The directory `directory` opened one component after the other from
// `root`, never through a link: a directory replaced by a link since it was
// listed cannot lead a change outside the drive. Invalid when `directory`
// is not `root` or below it, or cannot be opened so.
UniqueFd openBeneath(const std::string& root, std::string_view directory);

// A directory the walk reached is never a link: O_NOFOLLOW keeps one that
// was replaced by a link since it was listed from being entered.
UniqueFd openDirectory(const std::string& path);

// A path for the calls without an *at form, built in `out`: the full path,
// or the directory's descriptor under /proc when the full path is too long.
void pathVia(int dirFd, const std::string& directory, std::string_view leaf, std::string& out);

// A regular file of the host opened with `flags` (plus O_NOFOLLOW,
// O_NOCTTY, O_NONBLOCK), or -1: opening a FIFO or a device could block or
// act. The caller owns the descriptor.
int openRegularFile(const std::string& path, int flags);
