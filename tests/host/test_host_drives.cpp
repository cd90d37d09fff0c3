// The drive map of the POSIX host: the DOS drive queries over a map, and the
// default map from the mount table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/host_fixture.h"
#include "host/posix/host_drives.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// Drive numbers in these queries count from 1 for A, so 3 is C, 5 is E and 7 is the unmapped G.
// One temporary tree backs C, E and F, which differ only in directory and options, while D names a
// directory that is never created.
TEST(PosixDrives, DriveQueriesOfTheHost) {
  TempTree t;
  t.dir("net");
  Host h("C=" + t.root() + ";D=" + t.root() + "/missing;E=" + t.root() + "/net,remote=\\\\SRV\\DATA\\A;F=" + t.root() +
         ",removable,subst");
  // 0xFFFF is the failure answer, so any other value shows that the drive could be queried.
  EXPECT_NE(h.dos.getFreeDiskSpace(3), 0xFFFF);
  EXPECT_EQ(h.dos.getFreeDiskSpace(4), 0xFFFF);  // missing directory
  EXPECT_EQ(h.dos.getFreeDiskSpace(7), 0xFFFF);  // unmapped
  // Starting at 9, a value the call can't be expected to give, keeps an unwritten result from
  // passing as 0 or 1.
  uint16_t result = 9, attributes = 0;
  // The answer runs against the method's name: 1 means fixed and 0 removable, while the return
  // value only tells whether the drive exists.
  ASSERT_TRUE(h.dos.ioctlIsRemovable(3, result));
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(h.dos.ioctlIsRemovable(6, result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(h.dos.ioctlIsRemovable(7, result));
  // Bit 12 (0x1000) marks the remote drive E, bit 15 (0x8000) the subst drive F.
  ASSERT_TRUE(h.dos.ioctlIsRemote(5, attributes));
  EXPECT_EQ(attributes, 0x1000);
  ASSERT_TRUE(h.dos.ioctlIsRemote(6, attributes));
  EXPECT_EQ(attributes, 0x8000);
  char local[16], network[128];
  // The index counts redirected drives, not letters: E is entry 0 although C and D come before it,
  // and entry 1 ends the list.
  ASSERT_TRUE(h.dos.getRedirectionListEntry(0, local, network));
  EXPECT_STREQ(local, "E:");
  EXPECT_STREQ(network, "\\\\SRV\\DATA\\A");
  EXPECT_FALSE(h.dos.getRedirectionListEntry(1, local, network));
  // The network name reaches the drive redirected to it, and a long path
  // reached that way begins with the network name.
  EXPECT_EQ(h.dos.hostPathOf("\\\\SRV\\DATA\\A\\"), h.dos.hostPathOf("E:\\"));
  t.file("net/Long Name.txt");
  // The answer keeps the form it was asked in, network name or drive letter, but a share typed in
  // lower case comes back in the map's spelling.
  const std::pair<const char*, const char*> longPaths[] = {
      {"\\\\SRV\\DATA\\A\\LONGNA~1.TXT", "\\\\SRV\\DATA\\A\\Long Name.txt"},
      {"\\\\srv\\data\\a\\", "\\\\SRV\\DATA\\A\\"},
      {"E:\\LONGNA~1.TXT", "E:\\Long Name.txt"},
  };
  for (const auto& [shortPath, longPath] : longPaths) {
    char buffer[256] = {};
    EXPECT_TRUE(h.dos.getLongPathName(shortPath, buffer, sizeof(buffer))) << shortPath;
    EXPECT_STREQ(buffer, longPath) << shortPath;
  }
}

TEST(PosixDrives, MountTableGivesCAndTheRealFilesystems) {
  const char* mountinfo =
      "22 28 0:21 / /proc rw - proc proc rw\n"
      "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "30 28 8:2 / /home rw - ext4 /dev/sda2 rw\n"
      "31 28 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
      "32 28 0:25 / /tmp rw - tmpfs tmpfs rw\n"
      "33 28 8:17 / /mnt/usb\\040stick rw - vfat /dev/sdb1 rw\n"
      "39 28 8:33 / /run/media/me/CARD rw - exfat /dev/sdc1 rw\n"
      "34 28 0:40 / /mnt/nas rw shared:5 - nfs4 srv:/export/data rw\n"
      "35 28 8:2 /data /srv/data rw - ext4 /dev/sda2 rw\n"
      "36 28 0:41 / /mnt/share rw - cifs //fileserver/public rw\n"
      "37 28 0:42 / /sys rw - sysfs sysfs rw\n"
      "38 28 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
      // A btrfs subvolume shows its own path as the root; a bind mount below it does not.
      "40 28 0:50 /@home /home2 rw - btrfs /dev/sdd1 rw,ssd,subvolid=257,subvol=/@home\n"
      "41 28 0:50 /@home/me/proj /work rw - btrfs /dev/sdd1 rw,subvolid=257,subvol=/@home\n";
  // The callbacks replace questions to the system: 8:17 is the only removable device, and
  // /etc/hosts the only path that is no directory, so its bind mount gets no letter.
  DriveMap map = driveMapFromMounts(
      parseMountInfo(mountinfo), [](unsigned major, unsigned minor) { return major == 8 && minor == 17; },
      [](const std::string& path) { return path != "/etc/hosts"; });
  Strings got;
  for (int d = 0; d < 26; ++d) {
    if (map.drives[d].mapped)
      got.push_back(std::string(1, char('A' + d)) + " " + map.drives[d].hostDir + " " + driveKind(map.drives[d]));
  }
  // Letters after C follow the byte order of the mount points, not the table's order. CARD is
  // removable although the callback denies 8:33.
  EXPECT_EQ(got, Strings({"C / fixed", "D /home fixed", "E /home2 fixed", "F /mnt/nas remote=\\\\srv\\export\\data",
                          "G /mnt/share remote=\\\\fileserver\\public", "H /mnt/usb stick removable",
                          "I /run/media/me/CARD removable", "J /srv/data subst", "K /tmp fixed", "L /work subst"}));
  EXPECT_TRUE(map.fromMountTable);
  // The binary search needs mountPoints sorted; /proc is kept there even though it gets no drive.
  EXPECT_TRUE(std::binary_search(map.mountPoints.begin(), map.mountPoints.end(), "/proc"));
}

TEST(PosixDrives, NetworkNamesFromMountSources) {
  const std::pair<const char*, const char*> cases[] = {
      {"//srv/share", "\\\\srv\\share"},
      {"//srv/share/", "\\\\srv\\share"},
      {"srv:/export/a", "\\\\srv\\export\\a"},
      {"user@host:/home/u", "\\\\host\\home\\u"},
      {"srv:/", "\\\\srv"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(networkNameFromSource(source), expected) << source;
}

}  // namespace
