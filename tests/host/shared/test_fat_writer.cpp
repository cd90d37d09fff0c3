// FatWriter on images made by mkfs.fat and mtools, held in memory: the
// order of its writes (directory, sync, the active FAT then the other
// copies, sync, FSInfo, sync), whole sectors only, the copy that mirroring
// off leaves alone, the FSInfo counts, batches.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/shared/byte_source.h"
#include "host/shared/fat_directory.h"
#include "host/shared/fat_volume.h"
#include "host/shared/fat_writer.h"
#include "support/fat_images.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
}

// Each write named by the region it lands in: "dir", "fat0", "fat1",
// "fsinfo", "sync"; "outside" for anything else.
std::vector<std::string> regionsOf(const MemoryImage& image, const FatVolume& volume) {
  std::vector<std::string> regions;
  for (const MemoryImage::Write& w : image.writes()) {
    std::string region = "outside";
    if (w.offset == UINT64_MAX) {
      region = "sync";
    } else if (w.length % volume.bytesPerSector() != 0 || w.offset % volume.bytesPerSector() != 0) {
      region = "not whole sectors";
    } else if (volume.fsInfoOffset() != 0 && w.offset == volume.fsInfoOffset()) {
      region = "fsinfo";
    } else if (w.offset >= volume.clusterOffset(2) ||
               (w.offset >= volume.rootOffset() && w.offset < volume.rootOffset() + volume.rootBytes())) {
      region = "dir";
    } else {
      for (uint32_t copy = 0; copy < volume.fatCopies(); ++copy) {
        uint64_t start = volume.fatCopyOffset(copy);
        if (w.offset >= start && w.offset + w.length <= start + volume.fatBytes())
          region = "fat" + std::to_string(copy);
      }
    }
    if (regions.empty() || regions.back() != region || region == "sync") regions.push_back(region);
  }
  return regions;
}

struct Opened {
  explicit Opened(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
    EXPECT_EQ(volume.open(image, 0), VolumeStatus::ok);
    volume.readRoot(root);
  }
  const FatEntry& entry(const char* name) {
    const FatEntry* e = root.find(name);
    EXPECT_NE(e, nullptr) << name;
    return *e;
  }
  MemoryImage image;
  FatVolume volume;
  FatDirectory root;
};

TEST(FatWriter, WritesInTheSafeOrderOnEveryKind) {
  const struct {
    const char* options;
    unsigned kilobytes;
    std::vector<std::string> regions;
  } kinds[] = {
      {"-F 12", 1440, {"dir", "sync", "fat0", "fat1", "sync"}},
      {"-F 16", 16384, {"dir", "sync", "fat0", "fat1", "sync"}},
      {"-F 32 -s 1", 40960, {"dir", "sync", "fat0", "fat1", "sync", "fsinfo", "sync"}},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.options);
    FatImage made(kind.options, kind.kilobytes);
    made.file("Some Long Name.txt", std::string(5000, 's'));
    made.file("KEEP.TXT", "keep");
    Opened o(made.bytes());
    const FatEntry e = o.entry("SOMELO~1.TXT");
    EXPECT_LT(e.firstSlot, e.slot);  // it has long-name entries
    uint32_t freeBefore =
        o.volume.kind() == FatKind::fat32 ? le32(o.image.bytes(), size_t(o.volume.fsInfoOffset()) + 488) : 0;
    FatWriter writer(o.volume);
    ASSERT_EQ(writer.deleteEntry(0, e), WriteFault::none);
    EXPECT_EQ(regionsOf(o.image, o.volume), kind.regions);
    // The entry and its long-name entries are E5h; the other file reads on.
    uint64_t rootStart =
        o.volume.kind() == FatKind::fat32 ? o.volume.clusterOffset(o.volume.rootCluster()) : o.volume.rootOffset();
    ASSERT_LT(uint64_t(e.slot + 1) * 32, o.volume.clusterBytes());  // all in the first cluster of the root
    for (uint32_t slot = e.firstSlot; slot <= e.slot; ++slot) {
      EXPECT_EQ(o.image.bytes()[size_t(rootStart + slot * 32)], 0xE5) << slot;
    }
    FatDirectory after;
    o.volume.readRoot(after);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_STREQ(after[0].name, "KEEP.TXT");
    uint32_t value = 1;
    ASSERT_TRUE(o.volume.fatEntry(e.cluster, value));
    EXPECT_EQ(value, 0u);
    if (o.volume.kind() == FatKind::fat32) {
      uint32_t clusters = (5000 + o.volume.clusterBytes() - 1) / o.volume.clusterBytes();
      EXPECT_EQ(le32(o.image.bytes(), size_t(o.volume.fsInfoOffset()) + 488), freeBefore + clusters);
    }
    // Gone: a second delete of the stale entry is refused, nothing written.
    size_t writes = o.image.writes().size();
    EXPECT_NE(writer.deleteEntry(0, e), WriteFault::none);
    EXPECT_EQ(o.image.writes().size(), writes);
  }
}

// In batches the deletions of several directories share one pass of the
// order: their directory sectors (each written once, when the deletions
// leave its directory), then commit() with the FATs and FSInfo.
TEST(FatWriter, BatchesShareTheOrder) {
  FatImage made("-F 32 -s 1", 40960);
  made.mkdir("SUB");
  for (const char* name : {"A.TXT", "B.TXT", "SUB/C.TXT", "SUB/D.TXT"}) made.file(name, std::string(700, 'x'));
  Opened o(made.bytes());
  FatDirectory sub;
  o.volume.readDirectory(o.entry("SUB").cluster, sub);
  FatWriter writer(o.volume);
  writer.setBatching(true);
  EXPECT_EQ(writer.deleteEntry(0, o.entry("A.TXT")), WriteFault::none);
  EXPECT_EQ(writer.deleteEntry(0, o.entry("B.TXT")), WriteFault::none);
  EXPECT_TRUE(o.image.writes().empty());  // nothing yet: the root's sector waits
  for (const char* name : {"C.TXT", "D.TXT"}) {
    EXPECT_EQ(writer.deleteEntry(o.entry("SUB").cluster, *sub.find(name)), WriteFault::none);
  }
  EXPECT_EQ(o.image.writes().size(), 1u);  // the root's sector, once
  EXPECT_TRUE(writer.pending());
  EXPECT_EQ(writer.commit(), WriteFault::none);
  EXPECT_FALSE(writer.pending());
  EXPECT_EQ(regionsOf(o.image, o.volume),
            (std::vector<std::string>{"dir", "sync", "fat0", "fat1", "sync", "fsinfo", "sync"}));
  FatDirectory root;
  o.volume.readRoot(root);
  EXPECT_EQ(root.size(), 1u);  // SUB
}

// fsck.fat -n on `path`: its exit status and report, and the lines of the
// report that name more than lost clusters, FAT copies that differ (the
// first one intact) or a free count to correct.
int checkVolume(const std::string& path, std::string& unexpected, std::string& report) {
  std::string command = "PATH=\"$PATH:/usr/sbin:/sbin\" LC_ALL=C timeout 60 fsck.fat -n " + shellQuoted(path) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  report.clear();
  char buffer[4096];
  for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) report.append(buffer, n);
  int status = pipe != nullptr ? ::pclose(pipe) : -1;
  const char* allowed[] = {"fsck.fat ",         "Checking ",
                           "Reclaimed ",        "Leaving filesystem",
                           "Perform changes",   "FATs differ but appear to be intact",
                           "  Using first FAT", "Free cluster summary wrong",
                           "  Auto-correcting", "  "};
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    bool known = line.empty() || line.find(" files, ") != std::string::npos;
    for (const char* start : allowed) known = known || line.compare(0, std::strlen(start), start) == 0;
    if (!known) unexpected += line + "\n";
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stop after any write of a run (the writes after it never made) leaves a
// volume that fsck.fat repairs without touching another file: at most lost
// clusters, FAT copies that differ with the first one right, a free count.
TEST(FatWriter, AStopAfterAnyWriteLeavesARepairableVolume) {
  for (const char* options : {"-F 12", "-F 32 -s 1"}) {
    SCOPED_TRACE(options);
    FatImage made(options, std::string(options) == "-F 12" ? 1440 : 40960);
    made.mkdir("SUB");
    made.file("First Long Name.txt", std::string(3000, 'a'));
    made.file("KEEP.TXT", "keep");
    made.file("SECOND.TXT", std::string(1500, 'b'));
    made.file("SUB/Third Long Name.txt", std::string(2500, 'c'));
    const std::vector<uint8_t> bytes = made.bytes();
    auto run = [&](size_t stopAt) {
      auto o = std::make_unique<Opened>(bytes);
      o->image.failFromWrite = stopAt;
      FatWriter writer(o->volume);
      writer.setBatching(true);
      writer.deleteEntry(0, o->entry("FIRSTL~1.TXT"));
      writer.deleteEntry(0, o->entry("SECOND.TXT"));
      FatDirectory sub;
      o->volume.readDirectory(o->entry("SUB").cluster, sub);
      writer.deleteEntry(o->entry("SUB").cluster, *sub.find("THIRDL~1.TXT"));
      writer.commit();
      return o;
    };
    size_t writes = 0;
    std::unique_ptr<Opened> whole = run(0);
    for (const MemoryImage::Write& w : whole->image.writes()) writes += w.offset != UINT64_MAX;
    ASSERT_GE(writes, 4u);  // two directories, two FAT copies at least
    bool copiesDiffered = false;
    for (size_t stop = 1; stop <= writes + 1; ++stop) {
      SCOPED_TRACE("stopped before write " + std::to_string(stop));
      made.write(run(stop)->image.bytes());
      std::string unexpected, report;
      int status = checkVolume(made.path(), unexpected, report);
      EXPECT_EQ(unexpected, "");
      if (stop > writes) {
        EXPECT_EQ(status, 0) << report;  // the whole run
      }
      copiesDiffered = copiesDiffered || report.find("FATs differ") != std::string::npos;
      EXPECT_EQ(runTool("mtype " + made.image() + " ::KEEP.TXT"), "keep");
    }
    EXPECT_TRUE(copiesDiffered);  // a stop between the copies was among them
  }
}

// FAT32 with mirroring off (flags bit 7, active FAT 1): only FAT 1 is read
// and written; FAT 0 may differ and stays as it is.
TEST(FatWriter, MirroringOffWritesTheActiveFatOnly) {
  FatImage made("-F 32 -s 1", 40960);
  made.file("GONE.TXT", std::string(2000, 'g'));
  std::vector<uint8_t> bytes = made.bytes();
  bytes[40] = 0x81;
  bytes[41] = 0x00;
  Opened o(bytes);
  ASSERT_FALSE(o.volume.mirrored());
  ASSERT_EQ(o.volume.activeFat(), 1u);
  FatWriter writer(o.volume);
  ASSERT_EQ(writer.deleteEntry(0, o.entry("GONE.TXT")), WriteFault::none);
  EXPECT_EQ(regionsOf(o.image, o.volume), (std::vector<std::string>{"dir", "sync", "fat1", "sync", "fsinfo", "sync"}));
}

// A write that fails stops the deletion where it is; the directory entry
// goes first, so at worst the chain is left as lost clusters.
TEST(FatWriter, AFailedWriteIsReported) {
  FatImage made("-F 12", 1440);
  made.file("A.TXT", std::string(700, 'a'));
  made.file("B.TXT", std::string(700, 'b'));
  Opened o(made.bytes());
  const std::vector<uint8_t> before = o.image.bytes();
  o.image.failFromWrite = 1;
  FatWriter writer(o.volume);
  EXPECT_EQ(writer.deleteEntry(0, o.entry("A.TXT")), WriteFault::writeFailed);
  EXPECT_TRUE(o.image.bytes() == before);
  Opened later(made.bytes());
  later.image.failFromWrite = 2;  // the directory is written, the FAT is not
  FatWriter second(later.volume);
  EXPECT_EQ(second.deleteEntry(0, later.entry("B.TXT")), WriteFault::writeFailed);
  FatDirectory after;
  later.volume.readRoot(after);
  EXPECT_EQ(after.size(), 1u);
}

}  // namespace
