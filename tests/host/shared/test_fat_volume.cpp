// The FAT reader on images made by mkfs.fat and mtools, and on images
// damaged by hand: stored order, names, attributes, dates, sizes, long
// names, partitions, and faults that end a directory without reading
// outside the image or looping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/shared/byte_source.h"
#include "host/shared/fat_directory.h"
#include "host/shared/fat_volume.h"
#include "support/fat_images.h"

namespace {

using Strings = std::vector<std::string>;

// Turns an entry into one line that can be compared as text. A date holds the years since 1980 in
// its top 7 bits, then 4 bits of month and 5 of day: FF9Fh is 1980 + 127 = 2107, month 12, day 31.
// Seconds are stored halved, hence the times 2.
std::string describeEntry(const FatDirectory& d, const FatEntry& e) {
  char line[160];
  std::snprintf(line, sizeof(line), "%-12s %02X %04u-%02u-%02u %02u:%02u:%02u %u", e.name, e.attribute,
                1980 + (e.date >> 9), (e.date >> 5) & 15, e.date & 31, e.time >> 11, (e.time >> 5) & 63,
                (e.time & 31) * 2, e.size);
  std::string text = line;
  if (!d.longName(e).empty()) text += " \"" + std::string(d.longName(e)) + "\"";
  return text;
}

// Every entry as a line; a last line names the fault, if any.
Strings describe(const FatDirectory& d) {
  Strings lines;
  for (size_t i = 0; i < d.size(); ++i) lines.push_back(describeEntry(d, d[i]));
  // Because the fault is part of the list, comparing with a list that has no such line also proves
  // that the read ended without one.
  if (d.fault != FatFault::none) lines.push_back(std::string("fault: ") + faultText(d.fault));
  return lines;
}

// The 8.3 names only, and the fault.
Strings namesOf(const FatDirectory& d) {
  Strings names;
  for (size_t i = 0; i < d.size(); ++i) names.push_back(d[i].name);
  if (d.fault != FatFault::none) names.push_back(std::string("fault: ") + faultText(d.fault));
  return names;
}

// The name has to be present: EXPECT_NE records a failure but does not stop, and the callers use
// the result at once.
const FatEntry* entryNamed(const FatDirectory& d, const char* name) {
  const FatEntry* e = d.find(name);
  EXPECT_NE(e, nullptr) << name;
  return e;
}

// The same tree on every kind of FAT: dates at both ends of the range,
// attributes, a long name, a deleted entry, a volume label, and a
// subdirectory of several clusters whose clusters are spread by file data.
void buildSampleTree(FatImage& image) {
  buildSampleImageRoot(image);
  image.datedDir("DOS/SUB", 2001, 1, 1, 1, 1, 2);
  // A file of 600 bytes needs two clusters of 512, so file data lands between the clusters that
  // the growing directory takes. With ".", ".." and SUB there are 43 entries of 32 bytes, which
  // fill two such clusters and part of a third.
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "DOS/F%02d.TXT", i);
    image.file(name, std::string(600, 'x'), 2000, 2, 29, 10, 20, 30);
  }
}

// In stored order, without the volume label and the deleted entry. The second column is the
// attribute byte in hex: 26 is archive, system and hidden, 10 a directory, whose size is stored as
// 0.
const Strings sampleRoot = {
    "README.TXT   21 1980-01-01 00:00:00 5",
    "LONGFI~1.TXT 20 2107-12-31 23:59:58 1000 \"Long File Name.txt\"",
    "HIDDEN.SYS   26 1994-06-15 12:34:56 0",
    "DOS          10 1999-05-06 07:08:10 0",
};

// SUB precedes the files because buildSampleTree makes it first, and the two dot entries carry the
// date of DOS itself.
Strings sampleDos() {
  Strings lines = {
      ".            10 1999-05-06 07:08:10 0",
      "..           10 1999-05-06 07:08:10 0",
      "SUB          10 2001-01-01 01:01:02 0",
  };
  for (int i = 0; i < 40; ++i) {
    char line[64];
    std::snprintf(line, sizeof(line), "F%02d.TXT      20 2000-02-29 10:20:30 600", i);
    lines.push_back(line);
  }
  return lines;
}

TEST(FatVolume, EveryKindReadsTheTreeAsStored) {
  // The number of clusters decides the kind of FAT. At one sector per cluster, 16,384 KB gives
  // under 32,768 clusters, within FAT16, while 36 MB gives more than the 65,525 that FAT32 needs.
  const struct {
    const char* options;
    unsigned kilobytes;
    FatKind kind;
  } kinds[] = {
      {"-n DELVER12", 1440, FatKind::fat12},
      {"-F 16 -s 1 -n DELVER16", 16384, FatKind::fat16},
      {"-F 32 -s 1 -n DELVER32", 36 * 1024, FatKind::fat32},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.options);
    FatImage image(k.options, k.kilobytes);
    buildSampleTree(image);
    std::vector<uint8_t> bytes = image.bytes();
    MemorySource source(bytes.data(), bytes.size());
    FatVolume volume;
    // ASSERT, since nothing read from a volume that did not open would mean anything.
    ASSERT_EQ(volume.open(source, 0), VolumeStatus::ok);
    EXPECT_EQ(volume.kind(), k.kind);
    FatDirectory root;
    volume.readRoot(root);
    EXPECT_EQ(describe(root), sampleRoot);
    FatDirectory dos;
    uint32_t first = entryNamed(root, "DOS")->cluster;
    volume.readDirectory(first, dos);
    EXPECT_EQ(describe(dos), sampleDos());
    // The directory's clusters are not one run: the chain was followed.
    uint32_t next = 0;
    ASSERT_EQ(volume.nextCluster(first, next), FatFault::none);
    EXPECT_NE(next, first + 1);
    // A zero would pass the check above without showing that there is a second cluster.
    EXPECT_NE(next, 0u);
    FatDirectory sub;
    volume.readDirectory(entryNamed(dos, "SUB")->cluster, sub);
    EXPECT_EQ(namesOf(sub), (Strings{".", ".."}));
    // ".." of a directory in the root names the root as cluster 0.
    EXPECT_EQ(dos[1].cluster, 0u);
    // Index 1 is ".." in both directories, as the lists compared above have shown.
    EXPECT_EQ(sub[1].cluster, entryNamed(root, "DOS")->cluster);
  }
}

// --- Opening: boot sectors, partition tables ---

// A source whose reads fail, as a disk with a bad sector does.
class FailingSource : public ByteSource {
 public:
  // Claims a megabyte, so that open fails on the read itself and not on an image that is too
  // short.
  uint64_t size() const override { return 1 << 20; }
  int64_t readAt(uint64_t, void*, size_t) override { return -1; }
};

// Memory whose reads fail where they touch [from, to).
class BadSpotSource : public MemorySource {
 public:
  BadSpotSource(const std::vector<uint8_t>& bytes, uint64_t from, uint64_t to)
      : MemorySource(bytes.data(), bytes.size()), from_(from), to_(to) {}
  int64_t readAt(uint64_t offset, void* buffer, size_t length) override {
    // Both ranges are half-open. With a bad spot of [100, 102), two bytes read at 98 still
    // succeed, three bytes fail, and a read at 102 succeeds again.
    if (offset < to_ && offset + length > from_) return -1;
    return MemorySource::readAt(offset, buffer, length);
  }

 private:
  uint64_t from_, to_;
};

// Partition 0 leaves the choice to the reader: a bare volume, or the first FAT partition of a
// partitioned disk.
VolumeStatus statusOf(const std::vector<uint8_t>& bytes, int partition = 0) {
  MemorySource source(bytes.data(), bytes.size());
  FatVolume volume;
  return volume.open(source, partition);
}

TEST(FatVolume, WhatIsNoVolume) {
  FatImage floppy("", 160);
  std::vector<uint8_t> good = floppy.bytes();
  std::vector<uint8_t> garbage(64 * 1024);
  // The fixed seed gives the same garbage in every run, so the expected status cannot change by
  // chance.
  std::mt19937 random(13);
  for (uint8_t& b : garbage) b = uint8_t(random());
  std::vector<uint8_t> emptyTable(512, 0);
  // 55h AAh closes a boot sector. With it the zeros read as a partition table of four unused
  // entries.
  emptyTable[510] = 0x55;
  emptyTable[511] = 0xAA;
  std::vector<uint8_t> linuxTable = emptyTable;
  // The table starts at byte 446. In an entry, byte 4 is the type (83h is Linux), byte 8 the first
  // sector and byte 12 the number of sectors. The image grows to 1,024 bytes so that sector 1
  // exists.
  linuxTable[446 + 4] = 0x83;
  linuxTable[446 + 8] = 1;
  linuxTable[446 + 12] = 1;
  linuxTable.resize(1024);
  // Changes one byte of a fresh copy, so each refusal has a single cause. Byte 12 is the high half
  // of the sector size: 512 is 0200h, and clearing that byte leaves 0.
  auto patched = [&](size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    VolumeStatus status;
  } cases[] = {
      {"a good floppy", good, VolumeStatus::ok},
      {"an empty file", {}, VolumeStatus::notFat},
      {"shorter than a sector", std::vector<uint8_t>(good.begin(), good.begin() + 300), VolumeStatus::notFat},
      {"zeros", std::vector<uint8_t>(good.size(), 0), VolumeStatus::notFat},
      {"garbage", garbage, VolumeStatus::notFat},
      {"512 bytes per sector become 0", patched(12, 0), VolumeStatus::notFat},
      {"3 sectors per cluster", patched(13, 3), VolumeStatus::notFat},
      {"no FAT", patched(16, 0), VolumeStatus::notFat},
      {"media byte 12h", patched(21, 0x12), VolumeStatus::notFat},
      {"a partition table without entries", emptyTable, VolumeStatus::notFat},
      {"a partition table of other systems", linuxTable, VolumeStatus::noFatPartition},
  };
  // notFat means that neither a volume nor a used table entry was found; noFatPartition means that
  // the disk makes sense but holds no FAT volume where one was asked for.
  for (const auto& c : cases) EXPECT_EQ(statusOf(c.bytes), c.status) << c.what;
  // A bare volume has no partition 1.
  EXPECT_EQ(statusOf(good, 1), VolumeStatus::noFatPartition);
  FailingSource failing;
  FatVolume volume;
  // A failed read has its own status, so a disk error is not taken for a foreign format.
  EXPECT_EQ(volume.open(failing, 0), VolumeStatus::unreadable);
}

TEST(FatVolume, PartitionsOfAnMbrImage) {
  FatImage first("-n FIRST", 1440);
  first.file("FIRST.TXT", "1");
  FatImage second("-F 16 -n SECOND", 16384);
  second.file("SECOND.TXT", "2");
  FatImage disk("", 160);  // only for its temporary directory
  std::string path = disk.path() + ".mbr";
  // Types 01h and 06h are FAT12 and FAT16, matching the two images.
  writePartitionedImage(path, {&first, &second}, {0x01, 0x06});
  std::vector<uint8_t> bytes = fileBytes(path);
  MemorySource source(bytes.data(), bytes.size());
  const struct {
    int partition;
    VolumeStatus status;
    const char* name;
  } cases[] = {
      {0, VolumeStatus::ok, "FIRST.TXT"},    {1, VolumeStatus::ok, "FIRST.TXT"},    {2, VolumeStatus::ok, "SECOND.TXT"},
      {3, VolumeStatus::noFatPartition, ""}, {4, VolumeStatus::noFatPartition, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partition);
    FatVolume volume;
    ASSERT_EQ(volume.open(source, c.partition), c.status);
    // For these rows the status is the whole check; their empty name is not compared.
    if (c.status != VolumeStatus::ok) continue;
    FatDirectory root;
    volume.readRoot(root);
    // The one-name list also shows that the volume label is left out and that no fault was met.
    EXPECT_EQ(namesOf(root), Strings{c.name});
  }
  // The first entry holds something else: the first FAT partition is used.
  FatImage other("", 160);
  // Zeros take the place of the file system, so neither the type byte 83h nor the contents of
  // partition 1 suggest FAT.
  other.write(std::vector<uint8_t>(160 * 1024, 0));
  writePartitionedImage(path, {&other, &second}, {0x83, 0x06});
  std::vector<uint8_t> mixedBytes = fileBytes(path);
  MemorySource mixed(mixedBytes.data(), mixedBytes.size());
  FatVolume volume;
  ASSERT_EQ(volume.open(mixed, 0), VolumeStatus::ok);
  EXPECT_EQ(volume.kind(), FatKind::fat16);
  // Numbers count table entries, not FAT partitions: asking for 1 does not slide on to the FAT
  // volume in entry 2.
  EXPECT_EQ(volume.open(mixed, 1), VolumeStatus::noFatPartition);
}

// --- Damaged images ---

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Where things lie on a FAT12 image, from its boot sector.
struct Fat12Layout {
  // Each offset builds on the one before: reserved sectors, then the FAT copies, then the root
  // with 32 bytes an entry, then the clusters. With 512-byte sectors, 1 reserved sector, 2 FATs of
  // 9 sectors and 224 root entries, fat is 512, root 9,728 and data 16,896.
  explicit Fat12Layout(const std::vector<uint8_t>& b) {
    sectorBytes = le16(b, 11);
    fat = size_t(le16(b, 14)) * sectorBytes;
    root = fat + size_t(b[16]) * le16(b, 22) * sectorBytes;
    data = root + size_t(le16(b, 17)) * 32;
    clusterBytes = size_t(b[13]) * sectorBytes;
  }
  // Data clusters are numbered from 2, so cluster(2) is data itself; c must not be lower, or the
  // unsigned subtraction wraps.
  size_t cluster(uint32_t c) const { return data + size_t(c - 2) * clusterBytes; }
  // Sets the entry of `c` in the first FAT.
  void setEntry(std::vector<uint8_t>& b, uint32_t c, uint32_t value) const {
    // Entries are 12 bits wide, so two of them share three bytes. Entry 4 starts at fat + 6 and
    // entry 5 at fat + 7.
    size_t at = fat + c + c / 2;
    uint16_t pair = le16(b, at);
    // An odd entry takes the upper 12 bits of the pair and an even one the lower 12; the other 4
    // bits belong to a neighbour and must survive. Storing FF0h into 1234h gives FF04h for odd c
    // and 1FF0h for even c.
    pair = (c & 1) ? uint16_t((pair & 0x000F) | (value << 4)) : uint16_t((pair & 0xF000) | (value & 0x0FFF));
    b[at] = uint8_t(pair);
    b[at + 1] = uint8_t(pair >> 8);
  }
  size_t sectorBytes, fat, root, data, clusterBytes;
};

// Damages one link, field or length at a time and expects the entries before that point to be
// kept, together with the fault that stopped the read.
TEST(FatVolume, DamageEndsTheDirectoryWithItsFault) {
  FatImage image("-n DELVER12", 1440);
  buildSampleTree(image);
  const std::vector<uint8_t> good = image.bytes();
  const Fat12Layout layout(good);
  MemorySource goodSource(good.data(), good.size());
  FatVolume goodVolume;
  ASSERT_EQ(goodVolume.open(goodSource, 0), VolumeStatus::ok);
  FatDirectory root;
  goodVolume.readRoot(root);
  const uint32_t c1 = entryNamed(root, "DOS")->cluster;
  uint32_t c2 = 0, c3 = 0;
  ASSERT_EQ(goodVolume.nextCluster(c1, c2), FatFault::none);
  ASSERT_EQ(goodVolume.nextCluster(c2, c3), FatFault::none);
  // DOS must have a third cluster, so that the cases which change the entry of c2 break a real
  // link and not the end of the chain.
  ASSERT_NE(c3, 0u);
  const size_t perCluster = layout.clusterBytes / 32;  // 16 entries
  size_t dosAt = 0;
  // Looks for the raw entry by its 11 stored bytes, padded with spaces and without a dot, because
  // two cases patch its first cluster in place.
  for (size_t at = layout.root; at < layout.data; at += 32) {
    if (std::memcmp(&good[at], "DOS        ", 11) == 0) dosAt = at;
  }
  ASSERT_NE(dosAt, 0u);

  // The counts follow from 16 entries per cluster. Damage at c1 leaves 16 and at c2 leaves 32. An
  // image cut 200 bytes into c2 leaves 16 + 6, as 200 / 32 is 6 whole entries. The root cut to 64
  // bytes still has two stored entries, of which one is listed.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool inRoot;  // the root shows the fault, else DOS does
    size_t entries;
    FatFault fault;
  } cases[] = {
      {"a cluster that leads to itself", [&](auto& b) { layout.setEntry(b, c1, c1); }, false, perCluster,
       FatFault::chainLoops},
      {"a chain that comes back to its start", [&](auto& b) { layout.setEntry(b, c2, c1); }, false, 2 * perCluster,
       FatFault::chainLoops},
      {"a next cluster past the last", [&](auto& b) { layout.setEntry(b, c1, 0xFF0); }, false, perCluster,
       FatFault::clusterOutOfRange},
      {"a free cluster in the chain", [&](auto& b) { layout.setEntry(b, c1, 0); }, false, perCluster,
       FatFault::clusterOutOfRange},
      {"a bad cluster in the chain", [&](auto& b) { layout.setEntry(b, c2, 0xFF7); }, false, 2 * perCluster,
       FatFault::clusterOutOfRange},
      {"a first cluster past the last",
       [&](auto& b) {
         // The low word of the first cluster, low byte first: 0FF0h is 4,080, more than the 2,880
         // sectors of the whole image.
         b[dosAt + 26] = 0xF0;
         b[dosAt + 27] = 0x0F;
       },
       false, 0, FatFault::clusterOutOfRange},
      {"a directory without a first cluster",
       [&](auto& b) {
         // Cluster 0 stands for the root in a ".." entry, but a named directory with it must end
         // in a fault and not list the root again.
         b[dosAt + 26] = 0;
         b[dosAt + 27] = 0;
       },
       false, 0, FatFault::clusterOutOfRange},
      {"an image that ends inside the directory", [&](auto& b) { b.resize(layout.cluster(c2) + 200); }, false,
       perCluster + 6, FatFault::pastEnd},
      {"an image that ends inside the root", [&](auto& b) { b.resize(layout.root + 64); }, true, 1, FatFault::pastEnd},
      {"an image that ends inside the FAT", [&](auto& b) { b.resize(layout.fat + 2); }, true, 0, FatFault::pastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy, so that the damage of one case does not reach the next.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    MemorySource source(bytes.data(), bytes.size());
    FatVolume volume;
    // Opening succeeds even on the shortened images; the fault appears when a directory is read.
    ASSERT_EQ(volume.open(source, 0), VolumeStatus::ok);
    FatDirectory damaged;
    volume.readRoot(damaged);
    if (!c.inRoot) {
      ASSERT_EQ(damaged.fault, FatFault::none);
      // Reuses the same object, so the size and fault checked below are those of DOS alone.
      volume.readDirectory(entryNamed(damaged, "DOS")->cluster, damaged);
    }
    EXPECT_EQ(damaged.size(), c.entries);
    EXPECT_EQ(damaged.fault, c.fault);
    // What was read is what the good image holds there, never a repeat.
    FatDirectory whole;
    if (c.inRoot) {
      goodVolume.readRoot(whole);
    } else {
      goodVolume.readDirectory(c1, whole);
    }
    // The counts are checked above; comparing the names as well catches a right number of wrong
    // entries, as from a cluster listed twice.
    for (size_t i = 0; i < damaged.size() && i < whole.size(); ++i) EXPECT_STREQ(damaged[i].name, whole[i].name);
  }
  // A read error in the FAT: the root, from its fixed area, is whole; the
  // directory ends after its first cluster.
  BadSpotSource badFat(good, layout.fat + c1 + c1 / 2, layout.fat + c1 + c1 / 2 + 2);
  FatVolume volume;
  ASSERT_EQ(volume.open(badFat, 0), VolumeStatus::ok);
  FatDirectory d;
  volume.readRoot(d);
  EXPECT_EQ(d.fault, FatFault::none);
  // The data of c1 is readable; the two failing bytes hold its FAT entry and are met when the next
  // cluster is looked up. Hence one full cluster of entries and then readError, not pastEnd.
  volume.readDirectory(c1, d);
  EXPECT_EQ(d.size(), perCluster);
  EXPECT_EQ(d.fault, FatFault::readError);
}

// Random damage to a small image: every directory reached is read to its end
// or its fault, inside the image (the sanitizer build checks every access).
TEST(FatVolume, RandomDamageNeverReadsOutsideTheImage) {
  FatImage image("", 160);
  image.datedDir("A", 1990, 1, 1);
  image.datedDir("A/B", 1990, 1, 1);
  // Names of 23 or 24 characters take two long-name entries besides the short one, so the 20 files
  // give 60 stored entries for the damage to hit.
  for (int i = 0; i < 20; ++i) image.file("A/Long name number " + std::to_string(i) + ".text", "x");
  image.file("A/B/C.TXT", "c");
  const std::vector<uint8_t> good = image.bytes();
  // Damage stays below cluster 12: the boot sector, the FATs, the root and the first ten clusters,
  // where a changed byte can alter the structure.
  const size_t span = Fat12Layout(good).cluster(12);
  // With a fixed seed a failing round comes back in the next run.
  std::mt19937 random(8);
  std::vector<uint8_t> bytes = good;
  for (int round = 0; round < 1500; ++round) {
    int flips = 1 + int(random() % 8);
    std::vector<size_t> touched;
    for (int f = 0; f < flips; ++f) {
      size_t at = random() % span;
      // A position may be drawn twice. That does no harm, because the bytes are put back from the
      // good image and not from saved values.
      touched.push_back(at);
      bytes[at] = uint8_t(random());
    }
    // Every seventh round, starting with round 0, also tells the source a shorter length, possibly
    // 0; the vector keeps its size.
    size_t length = round % 7 == 0 ? random() % good.size() : good.size();
    MemorySource source(bytes.data(), length);
    FatVolume volume;
    // A refused image is a valid outcome too. The test has no expectations of its own: it passes
    // when all rounds finish.
    if (volume.open(source, 0) == VolumeStatus::ok) {
      // Breadth-first over the clusters reached, each once.
      std::vector<uint32_t> queue;
      // Damage can make directories contain each other; insert reports a cluster as new just once,
      // which breaks such circles.
      std::unordered_set<uint32_t> seen;
      FatDirectory d;
      volume.readRoot(d);
      // On the first pass d holds the root, later the directory read at the end of the pass
      // before. The limit in the break below allows 201 reads after the root, which bounds the
      // time of a round.
      for (size_t next = 0;; ++next) {
        for (size_t i = 0; i < d.size(); ++i) {
          if ((d[i].attribute & 0x10) && d[i].name[0] != '.' && seen.insert(d[i].cluster).second) {
            queue.push_back(d[i].cluster);
          }
        }
        if (next >= queue.size() || next > 200) break;
        volume.readDirectory(queue[next], d);
      }
    }
    // Undoes this round's damage, as all rounds share one buffer.
    for (size_t at : touched) bytes[at] = good[at];
  }
}

// --- Decoding directory entries ---

using Raw = std::vector<uint8_t>;

// The name is the 11 stored characters without a dot, eight of name and three of extension; the
// twelfth of the array is the literal's NUL and is not copied.
Raw shortEntry(const char name11[12], uint8_t attribute = 0x20, uint32_t size = 0) {
  Raw e(32, 0);
  std::memcpy(e.data(), name11, 11);
  e[11] = attribute;
  e[24] = 0x21;  // 1 January 1980
  // Low byte first: a size of 12345678h is stored as 78 56 34 12.
  for (int k = 0; k < 4; ++k) e[28 + k] = uint8_t(size >> (8 * k));
  return e;
}

// Rotates the sum right by one bit before adding each byte, modulo 256. For a name that begins
// "AB", 41h rotates to A0h, and adding 42h gives E2h. The sum ties long-name entries to their
// short entry.
uint8_t checksumOf(const char name11[12]) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + uint8_t(name11[i]));
  return sum;
}

// The long-name entries of `name` (UTF-16 units) as stored: last part first.
Raw longEntries(const std::u16string& name, uint8_t checksum) {
  // The 13 units of a part lie in runs of 5, 6 and 2, around the attribute at 11, the checksum at
  // 13 and the cluster word at 26.
  static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  // Rounds up: 13 units need one part, 16 need two.
  size_t parts = (name.size() + 12) / 13;
  Raw out;
  for (size_t p = parts; p >= 1; --p) {
    Raw e(32, 0);
    // Parts count from 1, and 40h marks the last one, which is stored first: a two-part name
    // begins with 42h and goes on with 01h.
    e[0] = uint8_t(p | (p == parts ? 0x40 : 0));
    e[11] = 0x0F;
    e[13] = checksum;
    for (int i = 0; i < 13; ++i) {
      size_t at = (p - 1) * 13 + size_t(i);
      // One zero ends the name and FFFFh fills the rest. A 16-unit name leaves 3 units, a zero and
      // 9 fillers in its second part; a name of exactly 13 has no room for the zero and gets none.
      uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
      e[offsets[i]] = uint8_t(unit);
      e[offsets[i] + 1] = uint8_t(unit >> 8);
    }
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

Raw join(std::initializer_list<Raw> parts) {
  Raw out;
  for (const Raw& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The length must be a multiple of 32, since each step feeds a whole entry. A false from feed ends
// the loop, as at the end mark.
Strings decode(const Raw& bytes) {
  FatDirectory d;
  d.clear(false);
  // Fed in pieces of one entry: nothing depends on where a read ends.
  for (size_t at = 0; at < bytes.size() && d.feed(bytes.data() + at, 32); at += 32) {
  }
  Strings lines;
  for (size_t i = 0; i < d.size(); ++i) {
    std::string line = d[i].name;
    if (!d.longName(d[i]).empty()) line += " \"" + std::string(d.longName(d[i])) + "\"";
    lines.push_back(line);
  }
  // Added only when the count is not 0, so a list without this line also proves that no name was
  // rejected.
  if (d.badNames() != 0) lines.push_back("bad names: " + std::to_string(d.badNames()));
  return lines;
}

TEST(FatDirectory, LongNamesOnlyWhenTheirChainIsWhole) {
  const char* name = "LONGNA~1TXT";
  const uint8_t sum = checksumOf(name);
  const std::u16string longName = u"A long name.text";  // two parts
  Raw parts = longEntries(longName, sum);
  // The first 32 bytes hold part 2 with the 40h mark, so what remains is part 1 without a start of
  // chain. Put before a whole chain, this remnant must not spoil it.
  Raw missingFirst(parts.begin() + 32, parts.end());
  Raw swapped = join({Raw(parts.begin() + 32, parts.end()), Raw(parts.begin(), parts.begin() + 32)});
  Raw wrongSum = longEntries(longName, uint8_t(sum + 1));
  // D800h is the first half of a surrogate pair; with a space after it there is no character to
  // turn into UTF-8, and the whole long name is dropped.
  Raw loneSurrogate = longEntries(u"bad \xD800 half", sum);
  Raw deleted = shortEntry("\xE5OLD    TXT");
  const struct {
    const char* what;
    Raw bytes;
    Strings lines;
  } cases[] = {
      {"whole", join({parts, shortEntry(name)}), {"LONGNA~1.TXT \"A long name.text\""}},
      {"UTF-8 from UCS-2 and surrogate pairs",
       join({longEntries(u"Caf\u00e9 \u4e2d \U0001F600.doc", sum), shortEntry(name)}),
       {"LONGNA~1.TXT \"Caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80.doc\""}},
      {"exactly 13 characters, no terminator",
       join({longEntries(u"Thirteen char", sum), shortEntry(name)}),
       {"LONGNA~1.TXT \"Thirteen char\""}},
      {"checksum of another name", join({wrongSum, shortEntry(name)}), {"LONGNA~1.TXT"}},
      {"first part missing", join({missingFirst, shortEntry(name)}), {"LONGNA~1.TXT"}},
      {"parts out of order", join({swapped, shortEntry(name)}), {"LONGNA~1.TXT"}},
      {"a lone surrogate", join({loneSurrogate, shortEntry(name)}), {"LONGNA~1.TXT"}},
      {"a deleted entry between", join({parts, deleted, shortEntry(name)}), {"LONGNA~1.TXT"}},
      {"a volume label between", join({parts, shortEntry("LABEL      ", 0x08), shortEntry(name)}), {"LONGNA~1.TXT"}},
      {"a long name that names nothing", join({shortEntry("FIRST   TXT"), parts}), {"FIRST.TXT"}},
      {"a chain started again", join({missingFirst, parts, shortEntry(name)}), {"LONGNA~1.TXT \"A long name.text\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.lines) << c.what;
}

// The eight and three stored characters lose their trailing spaces and are joined by a dot if an
// extension is left; "A B$~(1)!  " splits after the bracket into "A B$~(1).!". A first byte E5h
// means deleted, which is why a name that really begins with it is stored with 05h. Names with a
// separator, control byte, stray dot or leading space are counted as bad and not listed.
TEST(FatDirectory, ShortNamesAsStored) {
  const struct {
    const char* what;
    Raw bytes;
    Strings lines;
  } cases[] = {
      {"name and extension", shortEntry("README  TXT"), {"README.TXT"}},
      {"no extension", shortEntry("MAKEFILE   "), {"MAKEFILE"}},
      {"05h stands for E5h", shortEntry("\x05LITE   TXT"), {"\xE5LITE.TXT"}},
      {"a space inside and DOS punctuation", shortEntry("A B$~(1)!  "), {"A B$~(1).!"}},
      {"lower case kept", shortEntry("lower   txt"), {"lower.txt"}},
      {"dot entries", join({shortEntry(".          ", 0x10), shortEntry("..         ", 0x10)}), {".", ".."}},
      {"volume label and deleted entry left out",
       join({shortEntry("LABEL      ", 0x08), shortEntry("\xE5GONE   TXT"), shortEntry("KEPT    TXT")}),
       {"KEPT.TXT"}},
      {"a path separator", join({shortEntry("A\\B     TXT"), shortEntry("OK      TXT")}), {"OK.TXT", "bad names: 1"}},
      {"a slash, a control byte, a dot, a leading space",
       join({shortEntry("A/B     TXT"), shortEntry("A\x01     TXT"), shortEntry(".HIDDEN TXT"),
             shortEntry(" LEAD   TXT")}),
       {"bad names: 4"}},
      {"the end mark ends the directory",
       join({shortEntry("FIRST   TXT"), Raw(32, 0), shortEntry("AFTER   TXT")}),
       {"FIRST.TXT"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.lines) << c.what;
}

// Feeds the same 32 bytes twice, once as FAT32 and once not, and expects the cluster alone to
// differ.
TEST(FatDirectory, FieldsAsStoredAndClusterHighWordOnFat32Only) {
  Raw e = shortEntry("DATA    BIN", 0x27, 0xFFFFFFFF);
  // Bytes 20 and 21 give 1234h and bytes 26 and 27 give 5678h: together 12345678h on FAT32, while
  // the other kinds must ignore the high word.
  e[20] = 0x34;
  e[21] = 0x12;  // high word
  e[26] = 0x78;
  e[27] = 0x56;
  e[22] = 0xBF;
  e[23] = 0x7D;  // 23:59:58
  e[24] = 0x9F;
  e[25] = 0xFF;  // 31 December 2107
  for (bool fat32 : {false, true}) {
    FatDirectory d;
    d.clear(fat32);
    d.feed(e.data(), e.size());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].attribute, 0x27);
    EXPECT_EQ(d[0].time, 0x7DBF);
    EXPECT_EQ(d[0].date, 0xFF9F);
    // The largest 32-bit size must come through unsigned and uncut.
    EXPECT_EQ(d[0].size, 0xFFFFFFFFu);
    EXPECT_EQ(d[0].cluster, fat32 ? 0x12345678u : 0x5678u);
  }
}

}  // namespace
