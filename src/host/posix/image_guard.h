// Whether a disk image may be opened for writing: never while the kernel
// itself uses the file, as the backing file of a loop device or as a mounted
// filesystem's source or mount point, where writes of our own would meet
// the kernel's. I/O at the edge (imageUseOnThisMachine); the decision is
// imageUseOf over the lists it read and a probe that compares files.
#pragma once
#include <string>
#include <vector>

#include "host/posix/host_drives.h"

enum class ImageUse { free, loopBacking, mounted };

// `path` is canonical (realpath); `loopBackingFiles`: what
// /sys/block/loop*/loop/backing_file hold, compared by `sameFile` (device
// and inode); a mount's source or mount point by its text.
ImageUse imageUseOf(const std::string& path, const std::vector<std::string>& loopBackingFiles,
                    const std::vector<MountRecord>& mounts, bool (*sameFile)(const std::string&, const std::string&));
// The same on this machine.
ImageUse imageUseOnThisMachine(const std::string& path);
