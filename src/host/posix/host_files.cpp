#include "host/posix/host_files.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Set once a call showed that the kernel (or a sandbox) has no openat2.
std::atomic<bool> noOpenat2{false};

// One component: never empty, ".", or "..".
bool plainComponent(std::string_view c) { return !c.empty() && c != "." && c != ".."; }

// openat2 of a relative path shorter than PATH_MAX; -1 with errno, ENOSYS
// when the call is missing.
int openat2Beneath(int baseFd, const std::string& relative) {
#ifdef SYS_openat2
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = directoryFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = int(::syscall(SYS_openat2, baseFd, relative.c_str(), &how, sizeof(how)));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != E2BIG)) return fd;
    // Missing, or refused by a sandbox: one component at a time from now on.
    noOpenat2.store(true, std::memory_order_relaxed);
  }
#endif
  errno = ENOSYS;
  return -1;
}

}  // namespace

std::string joinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

UniqueFd openDirectoryByComponents(int rootFd, std::string_view relative) {
  UniqueFd fd(::openat(rootFd, ".", directoryFlags));
  while (fd.valid() && !relative.empty()) {
    size_t slash = relative.find('/');
    std::string component(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (!plainComponent(component)) {
      errno = ENOENT;
      return UniqueFd();
    }
    fd.reset(::openat(fd.get(), component.c_str(), directoryFlags));
  }
  return fd;
}

UniqueFd openDirectoryBeneath(int rootFd, std::string_view relative) {
  if (rootFd < 0) {
    errno = EBADF;
    return UniqueFd();
  }
  // openat2 takes less than PATH_MAX at once: a longer path goes in pieces
  // cut at a '/', each piece beneath the directory the last one reached.
  UniqueFd fd;
  int base = rootFd;
  std::string piece;
  while (!relative.empty()) {
    size_t length = relative.size();
    if (length >= PATH_MAX) {
      length = relative.rfind('/', PATH_MAX - 1);
      if (length == std::string_view::npos || length == 0) {
        errno = ENAMETOOLONG;
        return UniqueFd();
      }
    }
    piece.assign(relative.substr(0, length));
    relative = length == relative.size() ? std::string_view() : relative.substr(length + 1);
    // RESOLVE_BENEATH already refuses "..", but "." and empty components
    // would name something other than what the caller built.
    for (size_t start = 0; start <= piece.size();) {
      size_t end = piece.find('/', start);
      if (end == std::string::npos) end = piece.size();
      if (!plainComponent(std::string_view(piece).substr(start, end - start))) {
        errno = ENOENT;
        return UniqueFd();
      }
      start = end + 1;
    }
    int next = openat2Beneath(base, piece);
    UniqueFd reached = next >= 0 || errno != ENOSYS ? UniqueFd(next) : openDirectoryByComponents(base, piece);
    if (!reached.valid()) return UniqueFd();
    fd = std::move(reached);
    base = fd.get();
  }
  if (!fd.valid()) fd.reset(::openat(rootFd, ".", directoryFlags));
  return fd;
}

UniqueFd openParentBeneath(int rootFd, std::string_view relative, std::string& leaf) {
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  if (relative.empty()) {
    errno = ENOENT;
    return UniqueFd();
  }
  size_t slash = relative.rfind('/');
  leaf.assign(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  if (!plainComponent(leaf)) {
    errno = ENOENT;
    return UniqueFd();
  }
  return openDirectoryBeneath(rootFd, slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
}

void pathVia(int dirFd, const std::string& directory, std::string_view leaf, std::string& out) {
  // /proc/self/fd/N names the very directory the descriptor holds, so no
  // component of the directory's path is looked up again.
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  if (procMounted || directory.size() + leaf.size() + 1 >= PATH_MAX) {
    out.assign("/proc/self/fd/");
    out += std::to_string(dirFd);
  } else {
    out.assign(directory);
  }
  if (out.empty() || out.back() != '/') out += '/';
  out += leaf;
}

int openRegularFileBeneath(int rootFd, std::string_view relative, int flags) {
  std::string leaf;
  UniqueFd parent = openParentBeneath(rootFd, relative, leaf);
  if (!parent.valid()) return -1;
  struct stat st;
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  return ::openat(parent.get(), leaf.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
}
