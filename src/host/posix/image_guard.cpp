/*
 * Tells whether the kernel is already using a disk image, so that the host can refuse to write to
 * it. imageUseOnThisMachine collects the loop devices' backing files and the mount table and hands
 * them to imageUseOf, which tries the loop devices first and then the mounts.
 */
#include "host/posix/image_guard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// False when either file cannot be reached, so a backing file since deleted matches nothing.
bool sameInode(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> loopBackingFiles() {
  std::vector<std::string> files;
  DIR* dir = ::opendir("/sys/block");
  if (dir == nullptr) return files;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, 4, "loop") != 0) continue;
    // A loop device with nothing attached yields an empty text, which is left out below.
    std::string backing = fileText("/sys/block/" + name + "/loop/backing_file");
    while (!backing.empty() && backing.back() == '\n') backing.pop_back();
    if (!backing.empty()) files.push_back(backing);
  }
  ::closedir(dir);
  return files;
}

}  // namespace

ImageUse imageUseOf(const std::string& path, const std::vector<std::string>& loopBackingFiles,
                    const std::vector<MountRecord>& mounts, bool (*sameFile)(const std::string&, const std::string&)) {
  for (const std::string& backing : loopBackingFiles) {
    if (sameFile(backing, path)) return ImageUse::loopBacking;
  }
  // Mount points by their text only: a stat could hang on a dead network
  // mount.
  for (const MountRecord& mount : mounts) {
    if (mount.source == path || mount.mountPoint == path) return ImageUse::mounted;
  }
  return ImageUse::free;
}

ImageUse imageUseOnThisMachine(const std::string& path) {
  // Mounts are compared by text, so links and relative parts must be resolved first; if that
  // fails, the path is compared as given.
  char* real = ::realpath(path.c_str(), nullptr);
  std::string canonical = real != nullptr ? real : path;
  std::free(real);
  return imageUseOf(canonical, loopBackingFiles(), parseMountInfo(fileText("/proc/self/mountinfo")), sameInode);
}
