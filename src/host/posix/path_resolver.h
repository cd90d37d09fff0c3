// PathResolver: the drives of the POSIX host and the resolution of DOS paths
// to host paths. Every DOS path the program hands back resolves through the
// same 8.3 aliases the finds showed, helped by two caches the resolver owns:
// the subdirectories the scans listed (which the walk queues), and a few
// directory listings read for resolution.
//
//   "C:\DOS\SUB\"  --listed--> "C:\DOS\" { host "/srv/dos/dos",   (one record a scanned directory)
//                                      "SUB" -> "sub", ... }       (alias and host name a subdirectory)
//       miss: C: root, then each component by its alias in its parent
//
// A queued directory costs its own alias and host name, never its whole
// path: the records of a level share their parent's paths, and a record goes
// when the last of its subdirectories has been scanned.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/posix/host_directory.h"
#include "host/posix/host_drives.h"
#include "host/posix/unique_fd.h"
#include "host/shared/image_drive.h"

// One drive of the host as the DOS side sees it.
struct HostDriveState {
  HostDrive config;
  std::string root;                   // the real host directory (or image file); empty when missing
  UniqueFd rootFd;                    // that directory, held open: everything on the
                                      // drive is reached beneath it (host_files)
  std::unique_ptr<ImageDrive> image;  // a disk image drive, open
  std::string currentHost;            // the drive's current directory on the host
  std::string currentDos;             // the same in DOS form, no drive, no leading '\'
};

// A DOS path resolved to the host: its full host path, and where in it the
// part below the drive's root begins. The host opens the item by that part,
// beneath the root's descriptor (openDirectoryBeneath, openParentBeneath).
struct ResolvedPath {
  int drive = -1;
  std::string host;
  bool directory = false;
  std::vector<std::string> components;  // DOS components from the root
  int rootFd = -1;                      // the drive's root, owned by the resolver
  size_t relativeStart = 0;             // "/srv/dos/sub": 9, "sub" below "/srv/dos"
  // On an image drive (host stays empty): the first cluster of a directory,
  // or of a file's directory; 0 is the root.
  bool inImage = false;
  uint32_t cluster = 0;

  std::string_view relative() const { return std::string_view(host).substr(std::min(relativeStart, host.size())); }
};

class PathResolver {
 public:
  // The drives of `map`; the working directory at start chooses the current
  // drive and its current directory.
  explicit PathResolver(DriveMap map);

  bool usable(int drive) const { return drive >= 0 && drive < 26 && !drives_[drive].root.empty(); }
  const HostDriveState& drive(int d) const { return drives_[d]; }
  // The first drive whose image could not be opened for writing because
  // another holds its lock; -1: none.
  int imageInUse() const { return imageInUse_; }
  // The first drive whose image could not be opened for writing for
  // another reason (-1: none), and the errno.
  int imageNotWritable(int& error) const {
    error = imageWriteError_;
    return imageNotWritable_;
  }
  // The image of an image drive, or nullptr.
  ImageDrive* image(int d) const { return d >= 0 && d < 26 ? drives_[d].image.get() : nullptr; }
  uint8_t currentDrive() const { return currentDrive_; }
  // 0Eh: the current drive; the host's working directory follows it.
  void selectDrive(uint8_t drive0);
  // 3Bh after a resolution: the drive's current directory is r.
  void setCurrentDirectory(const ResolvedPath& r);

  // Takes a DOS path apart into drive and components from the root.
  uint16_t parseDosPath(std::string_view path, int& drive, std::vector<std::string>& components) const;
  // A DOS directory (as Find First gets it: empty, "C:", "C:\DOS\"...).
  uint16_t resolveDirectory(std::string_view dosDirectory, ResolvedPath& r);
  // Any DOS path of a file or directory.
  uint16_t resolveItem(std::string_view dosPath, ResolvedPath& r);
  // A mount point of another filesystem inside a drive: listed, never entered.
  bool blockedMountPoint(int drive, const std::string& host) const;
  // The 8.3 alias of the subdirectory `name` of the host directory `parent`
  // on `drive`; empty when there is none or the walk cannot enter it.
  std::string directoryAlias(int drive, const std::string& parent, std::string_view name);
  // Fills in where `r.host` lies on its drive; false when it is not below the root.
  bool placeOnDrive(ResolvedPath& r) const;
  // The directory `host` of a drive, opened beneath the drive's root.
  UniqueFd openDirectory(int drive, const std::string& host) const;

  // The subdirectories the scan of `dosDirectory` (as the program named it,
  // at `host`) listed, which the walk may queue.
  void rememberSubdirectories(std::string_view dosDirectory, const std::string& host, const DirectoryListing& listing);
  // A directory a scan listed and the walk may have queued.
  bool remembers(std::string_view dosDirectory) const;
  // A queued directory is scanned once: its part of the record has served.
  void forgetDirectory(std::string_view dosDirectory);
  // After a change of current directory: the caches keyed by relative paths
  // mean something else.
  void forgetRelativePaths();
  // After a change on the host: the listings read for resolution are stale.
  void forgetListings();

 private:
  // Walks components from the drive's root through the aliases.
  uint16_t resolveComponents(ResolvedPath& r);
  const DirectoryListing* listingOf(int drive, const std::string& host);
  void setCurrentFromWorkingDirectory();

  DriveMap map_;
  HostDriveState drives_[26];
  uint8_t currentDrive_ = 2;
  int imageInUse_ = -1;
  int imageNotWritable_ = -1;
  int imageWriteError_ = 0;

  // The host path of a directory the scans listed, by the DOS path the
  // program wrote (a queued subdirectory, or a scanned directory whose
  // subdirectories are not all scanned yet); false when not known.
  bool listedDirectory(std::string_view dosDirectory, std::string& host) const;

  // The subdirectories one scan listed: the scanned directory's host path
  // once, and per subdirectory its alias and its host name in one store.
  struct ListedSubdirectories {
    struct Subdirectory {
      ShortName alias;
      bool scanned;
      uint32_t nameOffset;  // in names
      uint32_t nameLength;
    };
    std::string host;
    std::string names;
    std::vector<Subdirectory> subdirectories;  // by alias
    size_t unscanned = 0;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  // By the DOS path of the scanned directory, as the program wrote it.
  std::unordered_map<std::string, ListedSubdirectories, Hash, std::equal_to<>> listed_;
  // A few directories read for path resolution, reused round-robin.
  struct CachedListing {
    std::string host;
    DirectoryListing listing;
  };
  std::vector<CachedListing> listings_;
  size_t nextListing_ = 0;
};
