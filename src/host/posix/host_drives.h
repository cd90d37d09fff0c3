// The drive map of the POSIX host from the mount table, when DELVER_DRIVES
// gives none.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/shared/drive_spec.h"

// One line of /proc/self/mountinfo, with the escapes undone.
struct MountRecord {
  unsigned major = 0, minor = 0;
  std::string root;  // the directory of the filesystem mounted ("/" unless bound)
  std::string mountPoint;
  std::string type;
  std::string source;
  std::string superOptions;  // the filesystem's own options ("rw,subvol=/@home")
};
std::vector<MountRecord> parseMountInfo(std::string_view text);

// The file-size probe of settleImageDrives on this machine (stat).
bool regularFileSize(const std::string& path, uint64_t& size);

// The default map: C: is "/", the further real filesystems D: onward in
// mount-point order. The two probes say whether a block device is removable
// and whether a mount point is a directory.
DriveMap driveMapFromMounts(const std::vector<MountRecord>& mounts, bool (*isRemovable)(unsigned major, unsigned minor),
                            bool (*isDirectory)(const std::string& path));
// The default map of this machine.
DriveMap defaultDriveMap();

// The network name of a mount source: "//srv/share" and "srv:/export" both
// become "\\srv\share" and "\\srv\export".
std::string networkNameFromSource(std::string_view source);
