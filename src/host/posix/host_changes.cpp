#include "host/posix/host_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/posix/host_entries.h"
#include "platform/dos_services.h"

namespace {

// DOS error codes for failed host calls: not found is 2 or 3 as the caller
// says, a refusal of any kind 5 (also a directory that is not empty, as DOS
// reports it), the rest by the nearest DOS cause.
struct ErrnoCode {
  int error;
  uint16_t code;
};

constexpr ErrnoCode errnoCodes[] = {
    {ENOTDIR, dosPathNotFound},
    {ENAMETOOLONG, dosPathNotFound},
    {ELOOP, dosPathNotFound},
    {EACCES, dosAccessDenied},
    {EPERM, dosAccessDenied},
    {ENOTEMPTY, dosAccessDenied},
    {EEXIST, dosAccessDenied},
    {EBUSY, dosAccessDenied},
    {EISDIR, dosAccessDenied},
    {EROFS, 19},  // write-protected disk
    {EIO, 31},    // general failure
};

uint16_t dosErrorOf(int error, uint16_t notFound) {
  if (error == ENOENT) return notFound;
  for (const ErrnoCode& e : errnoCodes) {
    if (e.error == error) return e.code;
  }
  return dosAccessDenied;
}

}  // namespace

uint16_t deleteHostFile(int parentFd, const char* leaf) {
  struct stat st;
  if (::fstatat(parentFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return dosErrorOf(errno, dosFileNotFound);
  // A read-only file goes as it is: unlink needs no write bit on the entry,
  // and clearing it first would change the inode other links share.
  if (S_ISDIR(st.st_mode)) return dosAccessDenied;
  if (::unlinkat(parentFd, leaf, 0) != 0) return dosErrorOf(errno, dosFileNotFound);
  return dosOk;
}

uint16_t removeHostDirectory(int parentFd, const char* leaf) {
  struct stat st;
  if (::fstatat(parentFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return dosErrorOf(errno, dosPathNotFound);
  if (!S_ISDIR(st.st_mode)) return dosAccessDenied;
  // A directory swapped for a link since the check fails with ENOTDIR.
  if (::unlinkat(parentFd, leaf, AT_REMOVEDIR) != 0) return dosErrorOf(errno, dosPathNotFound);
  return dosOk;
}

uint16_t setHostAttributes(int parentFd, const char* leaf, uint8_t attributes) {
  struct stat st;
  if (::fstatat(parentFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return dosErrorOf(errno, dosFileNotFound);
  if (S_ISLNK(st.st_mode)) return dosOk;
  // Read-only is the owner-write bit. AT_SYMLINK_NOFOLLOW: an entry swapped
  // for a link since the check is refused, never the link's target changed.
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (attributes & attrReadOnly) ? mode & ~mode_t(S_IWUSR) : mode | S_IWUSR;
  if (wanted != mode && ::fchmodat(parentFd, leaf, wanted, AT_SYMLINK_NOFOLLOW) != 0) return dosAccessDenied;
  // Archive, system and hidden go to user.DOSATTRIB where it can be written;
  // lsetxattr through the parent's descriptor never follows the leaf.
  char value[16];
  uint8_t bits = uint8_t((attributes & (attrArchive | attrSystem | attrHidden | attrReadOnly)) |
                         (S_ISDIR(st.st_mode) ? attrDirectory : 0));
  size_t length = formatDosAttrib(bits, value, sizeof(value));
  std::string via = "/proc/self/fd/" + std::to_string(parentFd) + "/" + leaf;
  ::lsetxattr(via.c_str(), dosAttribName, value, length + 1, 0);
  return dosOk;
}
