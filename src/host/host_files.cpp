/*
 * Opens host files and directories, including those whose path is too long for one system call.
 * openParent splits off the last component and opens what is before it, a long parent by stepping
 * down from "/" with openat; openDirectory and openRegularFile build on that. openBeneath steps
 * down in the same way, but from a given root. A failure comes back as an invalid UniqueFd, or -1
 * from openRegularFile.
 */
#include "host/host_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

std::string joinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

UniqueFd openParent(const std::string& path, std::string& leaf) {
  size_t slash = path.rfind('/');
  // "/a/b" gives the parent "/a" and the leaf "b", "/a" gives "/" and "a"; a path without a slash
  // has no parent to open.
  if (slash == std::string::npos) return UniqueFd();
  leaf = path.substr(slash + 1);
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  // PATH_MAX counts the closing NUL, hence "less than".
  if (parent.size() < PATH_MAX) return UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Longer than the kernel takes at once: one component after the other.
  UniqueFd fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  size_t start = 1;
  while (fd.valid() && start < parent.size()) {
    size_t end = parent.find('/', start);
    if (end == std::string::npos) end = parent.size();
    std::string component = parent.substr(start, end - start);
    // A doubled slash gives an empty component, which openat would refuse; dup stays in the same
    // directory instead. The new descriptor is opened before reset replaces the old one, which
    // openat still needs.
    fd.reset(component.empty() ? ::dup(fd.get())
                               : ::openat(fd.get(), component.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    start = end + 1;
  }
  return fd;
}

UniqueFd openDirectory(const std::string& path) {
  if (path.size() < PATH_MAX) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  std::string leaf;
  UniqueFd parent = openParent(path, leaf);
  if (!parent.valid()) return UniqueFd();
  return UniqueFd(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void pathVia(int dirFd, const std::string& directory, std::string_view leaf, std::string& out) {
  out.assign(directory);
  if (out.empty() || out.back() != '/') out += '/';
  out += leaf;
  // The short form, such as "/proc/self/fd/7/NAME", works only while dirFd stays open.
  if (out.size() < PATH_MAX) return;
  out.assign("/proc/self/fd/");
  out += std::to_string(dirFd);
  out += '/';
  out += leaf;
}

int openRegularFile(const std::string& path, int flags) {
  std::string leaf;
  UniqueFd parent = openParent(path, leaf);
  if (!parent.valid()) return -1;
  struct stat st;
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  // The entry may change after fstatat: O_NOFOLLOW then refuses a link, and O_NONBLOCK keeps a
  // FIFO from holding up the open. The caller has to close the descriptor.
  return ::openat(parent.get(), leaf.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
}

UniqueFd openBeneath(const std::string& root, std::string_view directory) {
  // The root "/srv/a" takes in "/srv/a" and "/srv/a/b" but not "/srv/ab", since a '/' must follow
  // it. A root other than "/" therefore has to come without a closing slash.
  bool beneath = !root.empty() && (root == "/" ? !directory.empty() && directory[0] == '/'
                                                : directory == root || (directory.substr(0, root.size()) == root &&
                                                                        directory.size() > root.size() &&
                                                                        directory[root.size()] == '/'));
  if (!beneath) return UniqueFd();
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // When directory is the root itself, start is already past its end and the root's own descriptor
  // is returned.
  size_t start = root == "/" ? 1 : root.size() + 1;
  while (fd.valid() && start < directory.size()) {
    size_t end = directory.find('/', start);
    if (end == std::string_view::npos) end = directory.size();
    std::string component(directory.substr(start, end - start));
    fd.reset(::openat(fd.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    start = end + 1;
  }
  return fd;
}
