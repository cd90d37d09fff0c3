// Fuzz target: the bytes are a disk image. The FAT reader opens them from a
// memory source (bare, and as each MBR partition) and the whole tree is
// walked breadth-first, every directory by its cluster chain, each read
// once. Every entry must be a name DOS can hold, with a long name in valid
// UTF-8 inside the directory's store. Then the entries found become drive C:
// of the in-memory machine, and the whole program lists them, plainly and
// with long names. Last, the POSIX host's own walk of an image drive runs on
// the bytes (held in a memory file): every directory scanned once as a find
// does it, each subdirectory queued as the host remembers it, each entry
// looked up again from the root; the walk must end within one scan per
// 32 bytes of image. Last, the writer: every entry of the tree is deleted
// on a writable copy in memory (deepest first, in batches or one by one),
// and every write must be a whole sector inside the FATs, the root area,
// the data clusters or the FSInfo sector; the volume must open again.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "host/posix/file_source.h"
#include "host/shared/byte_source.h"
#include "host/shared/fat_volume.h"
#include "host/shared/fat_writer.h"
#include "host/shared/image_drive.h"
#include "host/shared/image_finds.h"
#include "platform/find_entry.h"

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
  std::fprintf(stderr, "\nfuzz: %s: %s\n", what, detail);
  std::abort();
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t b = uint8_t(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

void checkEntry(const FatDirectory& dir, const FatEntry& e) {
  size_t length = strnlen(e.name, sizeof(e.name));
  if (length == sizeof(e.name) || length == 0) fail("a name without its end or empty", e.name);
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = uint8_t(e.name[i]);
    if (c < 0x20 || c == '\\' || c == '/' || c == '*' || c == '?') fail("a name DOS cannot hold", e.name);
  }
  std::string longName(dir.longName(e));  // a copy: reads the whole store range
  if (!validUtf8(longName)) fail("a long name that is not UTF-8", e.name);
}

bool isDotEntry(const FatEntry& e) { return std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0; }

// Walks the volume; each entry but "." and ".." is added to the machine
// under `drive`.
void walkVolume(FatVolume& volume, MemoryMachine& dos) {
  struct Pending {
    uint32_t cluster;
    std::string path;  // "C:\DIR\SUB"
  };
  std::deque<Pending> queue{{0, "C:"}};
  std::unordered_set<uint32_t> read;
  FatDirectory dir;
  while (!queue.empty()) {
    Pending next = queue.front();
    queue.pop_front();
    if (next.cluster == 0) {
      volume.readRoot(dir);
    } else {
      volume.readDirectory(next.cluster, dir);
    }
    if (faultText(dir.fault) == nullptr) fail("a fault without its text", next.path.c_str());
    for (size_t i = 0; i < dir.size(); ++i) {
      const FatEntry& e = dir[i];
      checkEntry(dir, e);
      if (isDotEntry(e)) continue;
      std::string path = next.path + "\\" + e.name;
      // Paths past the program's 80 characters are not added; the walk
      // would not reach them.
      if (path.size() > 79) continue;
      MemoryEntry& added = (e.attribute & attrDirectory) != 0 ? dos.addDirectory(path, e.attribute)
                                                              : dos.addFile(path, e.size, e.date, e.time, e.attribute);
      added.date = e.date;
      added.time = e.time;
      added.longName = std::string(dir.longName(e));
      if ((e.attribute & attrDirectory) != 0 && e.cluster != 0 && read.insert(e.cluster).second) {
        queue.push_back({e.cluster, path});
      }
    }
  }
}

// The host's walk of the image as drive C:.
void walkImageDrive(const uint8_t* data, size_t size, int partition) {
  int fd = memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create", std::strerror(errno));
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("writing the memory file", std::strerror(errno));
    done += size_t(n);
  }
  ImageDrive drive;
  if (drive.open(openFileSource("/proc/self/fd/" + std::to_string(fd)), partition) == VolumeStatus::ok) {
    struct Pending {
      std::string dos;  // "C:\DOS\"
      uint32_t cluster;
      std::vector<std::string> components;
    };
    std::deque<Pending> queue{{"C:\\", 0, {}}};
    const char everything[11] = {'?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'};
    ImageScan scan;
    FindEntry entry;
    size_t scans = 0;
    while (!queue.empty()) {
      Pending next = std::move(queue.front());
      queue.pop_front();
      if (++scans > size / 32 + 2) fail("the walk of an image drive does not end", next.dos.c_str());
      scan.open(drive, next.dos, next.cluster, everything, attrDirectory | attrHidden | attrSystem);
      while (scan.next(entry) == dosOk) {
        std::vector<std::string> components = next.components;
        components.emplace_back(entry.name);
        uint32_t cluster = 0;
        bool directory = false;
        drive.resolve(components, cluster, directory);
        std::string name;
        scan.longNameOf(next.dos + entry.name, name);
        if (!(entry.attribute & attrDirectory) || std::strcmp(entry.name, ".") == 0 ||
            std::strcmp(entry.name, "..") == 0) {
          continue;
        }
        std::string dos = next.dos + entry.name + "\\";
        if (drive.queuedDirectory(dos, cluster)) {
          drive.forgetDirectory(dos);
          queue.push_back({dos, cluster, components});
        }
      }
      scan.takeReport();
      scan.close();
    }
  }
  ::close(fd);
}

// Where a deletion may write: [start, end) ranges of the image.
struct Region {
  uint64_t start, end;
};

std::vector<Region> writableRegions(const FatVolume& v) {
  std::vector<Region> regions;
  regions.push_back({v.fatCopyOffset(0), v.fatCopyOffset(v.fatCopies() - 1) + v.fatBytes()});
  if (v.kind() != FatKind::fat32) regions.push_back({v.rootOffset(), v.rootOffset() + v.rootBytes()});
  regions.push_back({v.clusterOffset(2), v.clusterOffset(v.clusterCount() + 2)});
  if (v.fsInfoOffset() != 0) regions.push_back({v.fsInfoOffset(), v.fsInfoOffset() + v.bytesPerSector()});
  return regions;
}

// Deletes every entry the walk of the image drive reaches.
void deleteEverything(const uint8_t* data, size_t size, int partition) {
  MemorySource original(data, size);
  FatVolume geometry;
  if (geometry.open(original, partition) != VolumeStatus::ok) return;
  auto owned = std::make_unique<MemoryImage>(std::vector<uint8_t>(data, data + size));
  MemoryImage* image = owned.get();
  ImageDrive drive;
  if (drive.open(std::move(owned), partition) != VolumeStatus::ok) fail("the writable copy", "does not open");
  drive.setBatching(partition % 2 == 0);
  // The items, found as the walk finds them; deleted deepest first.
  struct Item {
    std::vector<std::string> components;
    bool directory;
  };
  std::vector<Item> items;
  std::deque<std::pair<std::string, std::vector<std::string>>> queue{{"C:\\", {}}};
  const char everything[11] = {'?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'};
  ImageScan scan;
  FindEntry entry;
  size_t scans = 0;
  while (!queue.empty() && ++scans <= size / 32 + 2) {
    auto [dos, components] = std::move(queue.front());
    queue.pop_front();
    uint32_t cluster = 0;
    bool directory = false;
    if (drive.resolve(components, cluster, directory) != dosOk || !directory) continue;
    scan.open(drive, dos, cluster, everything, attrDirectory | attrHidden | attrSystem | attrReadOnly);
    while (scan.next(entry) == dosOk) {
      if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
      std::vector<std::string> path = components;
      path.emplace_back(entry.name);
      bool isDirectory = (entry.attribute & attrDirectory) != 0;
      items.push_back({path, isDirectory});
      std::string child = dos + entry.name + "\\";
      uint32_t childCluster = 0;
      if (isDirectory && drive.queuedDirectory(child, childCluster)) {
        drive.forgetDirectory(child);
        queue.push_back({child, path});
      }
    }
    scan.takeReport();
    scan.close();
  }
  for (size_t i = items.size(); i-- > 0;) {
    WriteFault fault = WriteFault::none;
    drive.deleteItem(items[i].components, items[i].directory, fault);
    if (writeFaultText(fault) == nullptr) fail("a write fault without its text", items[i].components.back().c_str());
  }
  drive.commit();
  const std::vector<Region> regions = writableRegions(geometry);
  for (const MemoryImage::Write& w : image->writes()) {
    if (w.offset == UINT64_MAX) continue;
    if (w.length != geometry.bytesPerSector()) fail("a write of part of a sector", std::to_string(w.offset).c_str());
    bool inside = false;
    for (const Region& r : regions) inside = inside || (w.offset >= r.start && w.offset + w.length <= r.end);
    if (!inside) fail("a write outside the FATs, directories and FSInfo", std::to_string(w.offset).c_str());
  }
  MemorySource after(image->bytes().data(), image->bytes().size());
  FatVolume reopened;
  if (reopened.open(after, partition) != VolumeStatus::ok) fail("the volume after deletions", "does not open");
  FatDirectory root;
  reopened.readRoot(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int partition = 0; partition <= 4; ++partition) {
    MemorySource source(data, size);
    FatVolume volume;
    if (volume.open(source, partition) != VolumeStatus::ok) continue;
    for (const char* tail : {"", "/L"}) {
      FuzzRun run;
      run.dos.addDrive('C');
      run.dos.longNamesSupported = true;
      walkVolume(volume, run.dos);
      run.run(tail);
    }
    walkImageDrive(data, size, partition);
    deleteEverything(data, size, partition);
  }
  return 0;
}
