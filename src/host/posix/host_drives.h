// The drive map of the POSIX host: which host directory each letter stands
// for and what kind of drive it is, from DELVER_DRIVES or from the mount
// table.
//
//   DELVER_DRIVES = entry { ";" entry }
//   entry         = LETTER "=" HOSTPATH { "," ( "removable" | "subst" | "remote=" NETNAME
//                                           | "partition=" ( "1" | "2" | "3" | "4" ) ) }
//
// A HOSTPATH that names a regular file is a disk image (partition= picks
// its MBR partition); any other is a host directory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HostDrive {
  bool mapped = false;
  std::string hostDir;  // absolute; the directory may be missing
  bool removable = false;
  bool substituted = false;
  bool remote = false;
  std::string networkName;  // what the redirection list reports (remote only)
  bool image = false;       // hostDir names a disk image file
  int partition = 0;        // of an image: 1-4, or 0 for the first FAT partition
};

struct DriveMap {
  HostDrive drives[26];
  // Made from the mount table: the walk never enters another filesystem, so
  // every mount point below a drive's root yields no entries on that drive.
  bool fromMountTable = false;
  std::vector<std::string> mountPoints;
};

// Reads a DELVER_DRIVES value; a relative HOSTDIR is taken from
// `workingDirectory`. False when an entry is malformed; `badEntry` is it.
bool parseDriveSpec(std::string_view text, const std::string& workingDirectory, DriveMap& map, std::string& badEntry);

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

// Images up to the size of a 2.88 MB floppy are removable drives.
constexpr uint64_t largestRemovableImage = 2949120;

// Marks the drives whose path names a regular file as disk images; an image
// no larger than a 2.88 MB floppy is removable. `fileSize` is the probe:
// the size of a regular file, false for anything else.
void settleImageDrives(DriveMap& map, bool (*fileSize)(const std::string& path, uint64_t& size));
// The probe of this machine (stat).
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

// The kind of a drive as --drives shows it: "image" and "partition=N" for
// an image, then "fixed", "removable", "subst", "remote=NETNAME", joined by
// ",".
std::string driveKind(const HostDrive& drive);
