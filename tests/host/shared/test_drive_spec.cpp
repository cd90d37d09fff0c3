// The DELVER_DRIVES grammar: the entries taken, the entry refused, and the
// kinds of the drives.
#include <gtest/gtest.h>

#include <string>

#include "host/shared/drive_spec.h"

namespace {

// The table checks which entries are taken and which text is handed back for a refusal; the rest
// reads the fields of accepted maps.
TEST(DriveSpec, EntriesAndTheirErrors) {
  struct Case {
    const char* entries;
    const char* bad;  // nullptr: accepted
  };
  // Empty entries and a closing semicolon are skipped, and letters and options go in either case.
  // The refused entry comes back as typed, so the second C drive is reported as "c=/usr". A
  // partition is one digit from 1 to 4: 12 is refused, not read as 1.
  const Case cases[] = {
      {"C=/tmp", nullptr},
      {"c=/tmp;d=rel/dir,removable", nullptr},
      {"E=/mnt,subst,remote=\\\\SRV\\DATA\\A;", nullptr},
      {"C=/a;;D=/b", nullptr},
      {"C=/tmp;1=/x", "1=/x"},
      {"C/tmp", "C/tmp"},
      {"CD=/tmp", "CD=/tmp"},
      {"C=", "C="},
      {"C=,removable", "C=,removable"},
      {"C=/tmp,fast", "C=/tmp,fast"},
      {"C=/tmp,remote=", "C=/tmp,remote="},
      {"C=/tmp;c=/usr", "c=/usr"},
      {"=/tmp", "=/tmp"},
      {"A=/disks/a.img,partition=2,removable", nullptr},
      {"A=/disks/a.img,PARTITION=4", nullptr},
      {"A=/disks/a.img,partition=0", "A=/disks/a.img,partition=0"},
      {"A=/disks/a.img,partition=5", "A=/disks/a.img,partition=5"},
      {"A=/disks/a.img,partition=12", "A=/disks/a.img,partition=12"},
      {"A=/disks/a.img,partition=", "A=/disks/a.img,partition="},
      {"A=/disks/a.img,rw,partition=2", nullptr},
      {"A=/disks/a.img,RW", nullptr},
      {"A=/disks/a.img,rw=1", "A=/disks/a.img,rw=1"},
  };
  for (const Case& c : cases) {
    DriveMap map;
    std::string bad;
    bool ok = parseDriveSpec(c.entries, "/work", map, bad);
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(ok, c.bad == nullptr) << c.entries;
    if (c.bad != nullptr) {
      EXPECT_EQ(bad, c.bad) << c.entries;
    }
  }
  DriveMap map;
  std::string bad;
  ASSERT_TRUE(parseDriveSpec("c=/tmp;d=rel/dir,removable;E=/mnt,subst,remote=\\\\SRV\\DATA\\A", "/work", map, bad));
  // Drives are indexed from A = 0, so C is 2.
  EXPECT_EQ(map.drives[2].hostDir, "/tmp");
  // A relative directory is joined to the base "/work"; an absolute one stays as it is.
  EXPECT_EQ(map.drives[3].hostDir, "/work/rel/dir");
  EXPECT_TRUE(map.drives[3].removable);
  EXPECT_EQ(driveKind(map.drives[2]), "fixed");
  EXPECT_EQ(driveKind(map.drives[4]), "subst,remote=\\\\SRV\\DATA\\A");
  EXPECT_FALSE(map.drives[0].mapped);
  // ,rw on an image: shown after "image", before the partition.
  DriveMap images;
  ASSERT_TRUE(parseDriveSpec("A=/disks/a.img,partition=2,rw;B=/disks/b.img", "/work", images, bad));
  // Set by hand, so that the kinds below need no real files at these paths.
  images.drives[0].image = images.drives[1].image = true;
  EXPECT_TRUE(images.drives[0].writable);
  EXPECT_FALSE(images.drives[1].writable);
  // The order is fixed: partition was typed before rw but is shown after it.
  EXPECT_EQ(driveKind(images.drives[0]), "image,rw,partition=2,fixed");
  EXPECT_EQ(driveKind(images.drives[1]), "image,fixed");
}

}  // namespace
