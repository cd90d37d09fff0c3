/*
 * Deletes files, removes directories and sets attributes on the host, answering in DOS error
 * codes. The three functions open the parent with openParent, look at the leaf without following a
 * link, turn down what DOS would, and then unlink or change the mode relative to that same
 * descriptor.
 */
#include "host/host_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

#include "host/host_entries.h"
#include "host/host_files.h"
#include "platform/dos_services.h"

namespace {

// DOS error code for a failed host call on an item.
uint16_t dosErrorOf(int error, uint16_t notFound) {
  // notFound is the caller's choice: a missing leaf is a missing file to deleteHostFile, a missing
  // path to removeHostDirectory.
  switch (error) {
    case ENOENT: return notFound;
    case ENOTDIR: return dosPathNotFound;
    case ENAMETOOLONG: return dosPathNotFound;
    default: return dosAccessDenied;
  }
}

}  // namespace

uint16_t deleteHostFile(const std::string& host) {
  std::string leaf;
  UniqueFd parent = openParent(host, leaf);
  if (!parent.valid()) return dosPathNotFound;
  struct stat st;
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return dosErrorOf(errno, dosFileNotFound);
  if (S_ISDIR(st.st_mode)) return dosAccessDenied;
  // unlinkat asks for write permission on the parent, not on the file, so without this test a
  // read-only file would be deleted.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return dosAccessDenied;  // read-only, as DOS keeps it
  if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) return dosErrorOf(errno, dosFileNotFound);
  return dosOk;
}

uint16_t removeHostDirectory(const std::string& host) {
  std::string leaf;
  UniqueFd parent = openParent(host, leaf);
  if (!parent.valid()) return dosPathNotFound;
  struct stat st;
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return dosErrorOf(errno, dosPathNotFound);
  if (!S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return dosAccessDenied;
  // A directory that still has entries fails here, and dosErrorOf makes that access denied.
  if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) return dosErrorOf(errno, dosPathNotFound);
  return dosOk;
}

uint16_t setHostAttributes(const std::string& host, uint8_t attributes) {
  std::string leaf;
  UniqueFd parent = openParent(host, leaf);
  if (!parent.valid()) return dosPathNotFound;
  struct stat st;
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return dosErrorOf(errno, dosFileNotFound);
  // fchmodat below follows links; going on would change the mode of the link's target.
  if (S_ISLNK(st.st_mode)) return dosOk;
  // Read-only is the owner-write bit.
  mode_t mode = st.st_mode & 07777;
  // Mode 0664 becomes 0464 with read-only set and 0664 again with it cleared; the other bits stay.
  mode_t wanted = (attributes & attrReadOnly) ? mode & ~mode_t(S_IWUSR) : mode | S_IWUSR;
  if (wanted != mode && ::fchmodat(parent.get(), leaf.c_str(), wanted, 0) != 0) return dosAccessDenied;
  // Archive, system and hidden go to user.DOSATTRIB where it can be written.
  char value[16];
  uint8_t bits = uint8_t((attributes & (attrArchive | attrSystem | attrHidden | attrReadOnly)) |
                         (S_ISDIR(st.st_mode) ? attrDirectory : 0));
  size_t length = formatDosAttrib(bits, value, sizeof(value));
  size_t slash = host.rfind('/');
  std::string via;
  // lsetxattr takes a path, not a descriptor, so a path too long for the kernel has to go through
  // the open parent.
  pathVia(parent.get(), slash == 0 ? std::string("/") : host.substr(0, slash), leaf, via);
  ::lsetxattr(via.c_str(), dosAttribName, value, length + 1, 0);
  return dosOk;
}
