/*
 * Chooses which drives are searched and runs the walk on each. settlePhantomDrive and
 * excludeDuplicateShares only set bits in the drive mask, so they must run before walkDrives,
 * which tests the mask for each letter. The duplicate check borrows the walk's tree buffer as
 * scratch and must finish before a queue is started there. A path search or network path bypasses
 * the drive loop and its mask.
 */
#include "search/drives.h"

#include <cstring>

#include "core/program.h"
#include "search/path_search.h"
#include "search/walk.h"

namespace {

constexpr uint8_t driveB = 1;
// IOCTL 4409h device attributes: bit 12 a remote drive, bit 15 a
// substituted one.
constexpr uint16_t remoteOrSubstituted = 0x9000;

// excludeDuplicateShares uses the TreeBuffer, before the walk fills it, as
// its scratch: one slot a drive letter for the share it reaches, then the
// two reply areas of function 5F02h.
//
//   0           256               6656          16384          16640
//   +-----------+-----------+- ... -+- unused -----+--------------+-------------+
//   | A: share  | B: share  |       |              | local (16)   | network(128)|
//   +-----------+-----------+- ... -+--------------+--------------+-------------+
constexpr size_t shareSlotBytes = 256;
constexpr size_t localNameOffset = 16384;
constexpr size_t networkNameOffset = localNameOffset + 256;
static_assert(26 * shareSlotBytes <= localNameOffset, "the reply areas lie past the slots");
static_assert(networkNameOffset + 128 <= 65536, "the scratch fits the TreeBuffer of start-up");

// The cheap mask test comes first, so an excluded drive is never queried. With
// localHardDrivesOnly, a drive whose device queries fail is rejected too.
bool driveIsUsable(Program& p, char letter) {
  uint8_t drive1 = uint8_t(letter - 'A' + 1);
  if (p.opt.driveMask & (1u << (letter - 'A'))) return false;
  if (p.opt.localHardDrivesOnly) {
    uint16_t result = 0;
    if (!p.dos.ioctlIsRemovable(drive1, result) || result == 0) return false;
    uint16_t attributes = 0;
    if (!p.dos.ioctlIsRemote(drive1, attributes) || (attributes & remoteOrSubstituted) != 0) return false;
  }
  return p.dos.getFreeDiskSpace(drive1) != 0xFFFF;
}

}  // namespace

void settlePhantomDrive(Program& p) {
  uint8_t result = 0;
  // A nonzero result means drive 1, A:, has more than one letter. Mapping it back to A: keeps DOS
  // from asking for a disk change when A: is read.
  if (p.dos.getLogicalDriveMap(1, result) && result != 0) {
    p.settings.driveMask |= 1u << driveB;
    p.dos.setLogicalDriveMap(1);
  }
}

void excludeDuplicateShares(Program& p) {
  if (p.opt.keepDuplicateShares || p.opt.pathSearch || p.opt.driveListGiven) return;
  char* slots = reinterpret_cast<char*>(p.walk.tree.data);
  for (int n = 0; n < 26; ++n) {
    // Each slot starts as its own letter, so drives without a redirection never compare equal.
    slots[n * shareSlotBytes] = char('A' + n);
    slots[n * shareSlotBytes + 1] = '\0';
  }
  char* localName = slots + localNameOffset;
  char* networkName = slots + networkNameOffset;
  for (uint16_t index = 0; p.dos.getRedirectionListEntry(index, localName, networkName); ++index) {
    char letter = localName[0];
    // Redirected devices without a drive letter, such as LPT1, are passed over.
    if (letter < 'A' || letter > 'Z' || localName[1] != ':') continue;
    char* slot = slots + (letter - 'A') * shareSlotBytes;
    int backslashes = 0;
    size_t k = 0;
    for (; networkName[k] != '\0' && k < shareSlotBytes - 1; ++k) {
      slot[k] = networkName[k];
      if (networkName[k] == '\\' && ++backslashes == 4) {
        ++k;
        break;
      }
    }
    slot[k] = '\0';
  }
  for (int n = 1; n < 26; ++n) {
    for (int lower = 0; lower < n; ++lower) {
      if (std::strcmp(slots + n * shareSlotBytes, slots + lower * shareSlotBytes) == 0) {
        // The lowest letter stays: if F: and H: reach one share, bit 7 is set and H: is dropped.
        p.settings.driveMask |= 1u << n;
        break;
      }
    }
  }
}

void walkDrives(Program& p, const ItemReport& report) {
  WalkState& walk = p.walk;
  planWalk(p, report.details);
  if (p.opt.pathSearch) {
    searchPath(p, report);
  } else if (walk.uncPath) {
    startQueue(p, p.opt.filespec);
    walkQueue(p, report);
  } else {
    for (char letter = walk.currentDrive; letter <= walk.lastDrive; ++letter) {
      walk.currentDrive = letter;
      if (!driveIsUsable(p, letter)) continue;
      // sizeof already counts the NUL, so two more bytes hold the letter and colon.
      char start[sizeof(p.opt.filespec) + 2];
      start[0] = letter;
      start[1] = ':';
      std::strcpy(start + 2, p.opt.filespec);
      startQueue(p, start);
      // Stop ends the whole search; after other results the next letter follows.
      if (walkQueue(p, report) == WalkStep::Stop) return;
    }
  }
}
