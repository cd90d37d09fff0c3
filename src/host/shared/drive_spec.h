// The drive map any host starts from: which host path each letter stands
// for and what kind of drive it is, as DELVER_DRIVES gives it.
//
//   DELVER_DRIVES = entry { ";" entry }
//   entry         = LETTER "=" HOSTPATH { "," ( "removable" | "subst" | "remote=" NETNAME
//                                           | "partition=" ( "1" | "2" | "3" | "4" ) | "rw" ) }
//
// A HOSTPATH that names a regular file is a disk image (partition= picks
// its MBR partition; rw opens it for writing); any other is a host
// directory.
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
  bool writable = false;    // of an image: opened for writing (deletions)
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

// Images up to the size of a 2.88 MB floppy are removable drives.
constexpr uint64_t largestRemovableImage = 2949120;

// Marks the drives whose path names a regular file as disk images; an image
// no larger than a 2.88 MB floppy is removable. `fileSize` is the probe:
// the size of a regular file, false for anything else.
void settleImageDrives(DriveMap& map, bool (*fileSize)(const std::string& path, uint64_t& size));

// The kind of a drive as --drives shows it: "image", "rw" and
// "partition=N" for an image, then "fixed", "removable", "subst", "remote=NETNAME", joined by
// ",".
std::string driveKind(const HostDrive& drive);

// The parts of `text` between every `separator` (empty parts included).
std::vector<std::string_view> splitAt(std::string_view text, char separator);
