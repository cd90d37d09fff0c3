/*
 * Turns the kernel's mount table into DOS drive letters. The text is parsed into records, a mount
 * covered by a later one on the same point is dropped, and what is left is filtered by filesystem
 * type before letters are given out in mount-point order. The mapping reaches the machine only
 * through two function pointers, so it can run on made-up records; defaultDriveMap passes the real
 * table and probes.
 */
#include "host/posix/host_drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string unescapeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: "\040" gives 0 * 64 + 4 * 8 + 0 =
    // 32, a space. A backslash without three such digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool isNetworkType(const std::string& type) {
  static const char* const types[] = {
      "nfs",   "nfs4",           "cifs",       "smb3",   "smbfs",      "ncpfs",       "afs",
      "ceph",  "glusterfs",      "9p",         "lustre", "fuse.sshfs", "fuse.rclone", "fuse.s3fs",
      "davfs", "fuse.glusterfs", "fuse.cephfs"};
  for (const char* t : types) {
    if (type == t) return true;
  }
  return false;
}

// Filesystems that hold no files of the user's (and images such as snaps).
bool isPseudoType(const std::string& type) {
  static const char* const types[] = {
      "proc",     "sysfs",    "devtmpfs",   "devpts",    "cgroup",      "cgroup2",        "tmpfs",
      "ramfs",    "mqueue",   "debugfs",    "tracefs",   "securityfs",  "pstore",         "bpf",
      "configfs", "fusectl",  "hugetlbfs",  "autofs",    "binfmt_misc", "efivarfs",       "nsfs",
      "overlay",  "squashfs", "rpc_pipefs", "selinuxfs", "fuse.portal", "fuse.gvfsd-fuse"};
  for (const char* t : types) {
    if (type == t) return true;
  }
  return false;
}

// The order of the tests matters: tmpfs is also in the pseudo list, so /tmp must be let through
// first, and network mounts have no /dev/ source, so they are accepted before that test.
bool isRealFilesystem(const MountRecord& m) {
  if (m.type == "tmpfs") return m.mountPoint == "/tmp";
  if (isNetworkType(m.type)) return true;
  if (isPseudoType(m.type)) return false;
  return m.source.rfind("/dev/", 0) == 0 || m.type == "zfs" || m.type == "btrfs" || m.type == "fuseblk";
}

// The subvolume a btrfs mount shows ("subvol=/@home"): its root field names
// the subvolume, so only a root below it is a bind mount. Empty otherwise.
std::string subvolumeOf(const MountRecord& m) {
  if (m.type != "btrfs") return "";
  for (std::string_view option : splitAt(m.superOptions, ',')) {
    // "subvolid=5" does not match, since the '=' must follow "subvol" directly.
    if (option.rfind("subvol=", 0) == 0) return std::string(option.substr(7));
  }
  return "";
}

bool sysRemovable(unsigned major, unsigned minor) {
  std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  // A partition's directory has no such file of its own; the entry under /sys/dev/block is a link,
  // so ".." leads from the partition to its whole disk. The first file that can be read decides,
  // and none means not removable.
  for (const char* file : {"/removable", "/../removable"}) {
    std::ifstream in(base + file);
    char c = 0;
    if (in.get(c)) return c == '1';
  }
  return false;
}

bool hostIsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool regularFileSize(const std::string& path, uint64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = uint64_t(st.st_size);
  return true;
}

std::vector<MountRecord> parseMountInfo(std::string_view text) {
  std::vector<MountRecord> mounts;
  for (std::string_view line : splitAt(text, '\n')) {
    std::vector<std::string_view> fields;
    for (std::string_view f : splitAt(line, ' ')) {
      if (!f.empty()) fields.push_back(f);
    }
    // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Without a "-" the search ends past the last field, so this also skips blank and cut-off
    // lines. The super options alone may be missing.
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    MountRecord m;
    std::string device(fields[2]);
    if (std::sscanf(device.c_str(), "%u:%u", &m.major, &m.minor) != 2) continue;
    // Unescaping waits until the line is split, or a space inside a mount point would break it
    // into two fields.
    m.root = unescapeMountField(fields[3]);
    m.mountPoint = unescapeMountField(fields[4]);
    m.type = unescapeMountField(fields[dash + 1]);
    m.source = unescapeMountField(fields[dash + 2]);
    if (dash + 3 < fields.size()) m.superOptions = unescapeMountField(fields[dash + 3]);
    mounts.push_back(m);
  }
  return mounts;
}

std::string networkNameFromSource(std::string_view source) {
  std::string name;
  if (source.rfind("//", 0) == 0) {
    name = std::string(source);
  } else {
    // "user@srv:/export/" becomes "//srv/export/" here, and below "\\srv\export". Without a colon
    // the whole source counts as the host.
    size_t colon = source.find(':');
    std::string_view host = source.substr(0, colon);
    size_t at = host.rfind('@');
    if (at != std::string_view::npos) host = host.substr(at + 1);
    name = "//";
    name.append(host);
    if (colon != std::string_view::npos) {
      std::string_view path = source.substr(colon + 1);
      while (!path.empty() && path[0] == '/') path.remove_prefix(1);
      if (!path.empty()) {
        name += '/';
        name.append(path);
      }
    }
  }
  while (name.size() > 2 && name.back() == '/') name.pop_back();
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name.size() > 127) name.resize(127);
  return name;
}

DriveMap driveMapFromMounts(const std::vector<MountRecord>& mounts, bool (*isRemovable)(unsigned, unsigned),
                            bool (*isDirectory)(const std::string&)) {
  DriveMap map;
  map.fromMountTable = true;
  // A later mount on the same point hides the earlier one.
  std::vector<const MountRecord*> visible;
  for (const MountRecord& m : mounts) {
    auto same = std::find_if(visible.begin(), visible.end(),
                             [&](const MountRecord* v) { return v->mountPoint == m.mountPoint; });
    // The later mount takes over the earlier one's place. The pointers lead into `mounts`, which
    // must not change while they are used.
    if (same != visible.end()) {
      *same = &m;
    } else {
      visible.push_back(&m);
    }
    // Every mount point is listed, including those that get no letter. The sort that follows puts
    // duplicates side by side, which std::unique needs.
    map.mountPoints.push_back(m.mountPoint);
  }
  std::sort(map.mountPoints.begin(), map.mountPoints.end());
  map.mountPoints.erase(std::unique(map.mountPoints.begin(), map.mountPoints.end()), map.mountPoints.end());
  auto describe = [&](const MountRecord& m, HostDrive& drive) {
    drive.mapped = true;
    drive.hostDir = m.mountPoint;
    if (isNetworkType(m.type)) {
      drive.remote = true;
      drive.networkName = networkNameFromSource(m.source);
    } else if (m.source.rfind("/dev/", 0) == 0) {
      // Many USB drives do not call themselves removable; desktops mount
      // removable media under /media and /run/media.
      drive.removable = isRemovable(m.major, m.minor) || m.mountPoint.rfind("/media/", 0) == 0 ||
                        m.mountPoint.rfind("/run/media/", 0) == 0;
    }
    // A mount whose root is "/home/ann" on ext4 counts as substituted; a btrfs root "/@home" with
    // "subvol=/@home" does not.
    drive.substituted = m.root != "/" && m.root != subvolumeOf(m);
  };
  // C: is set up before the loop, so it exists even when the table is empty or has no entry for
  // "/".
  HostDrive& c = map.drives[2];
  c.mapped = true;
  c.hostDir.assign(1, '/');
  std::vector<const MountRecord*> further;
  for (const MountRecord* m : visible) {
    // The root skips the type filter, so a system running on overlay still has its C: described.
    // For the others the type is checked first, so pseudo filesystems are never probed; the
    // directory test drops single files mounted over files.
    if (m->mountPoint == "/") {
      describe(*m, c);
    } else if (isRealFilesystem(*m) && isDirectory(m->mountPoint)) {
      further.push_back(m);
    }
  }
  std::sort(further.begin(), further.end(),
            [](const MountRecord* a, const MountRecord* b) { return a->mountPoint < b->mountPoint; });
  // Index 3 is D: and 25 is Z:; filesystems beyond that get no letter.
  int letter = 3;
  for (const MountRecord* m : further) {
    if (letter >= 26) break;
    describe(*m, map.drives[letter++]);
  }
  return map;
}

DriveMap defaultDriveMap() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  // If the table cannot be opened the text stays empty, and the map holds only C: at "/".
  text << in.rdbuf();
  return driveMapFromMounts(parseMountInfo(text.str()), sysRemovable, hostIsDirectory);
}
