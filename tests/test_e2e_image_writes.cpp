// build/delver deleting on disk images opened with ,rw: images made with
// mkfs.fat and mtools (FAT12, FAT16, FAT32, an MBR partition), random
// selections checked by fsck.fat -n, mdir and mtype; damaged images left
// byte for byte as they were; the lock; read-only runs that change nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

ProcessResult runOn(const std::string& drives, const Strings& args) {
  return runDelver(args, {{"DELVER_DRIVES", drives}});
}

// A file the tree holds, and whether the selection deletes it.
struct Planned {
  std::string path;  // "Folder A/File 3.del"
  std::string content;
  bool selected;
};

std::string contentFor(const std::string& name, size_t size) {
  std::string content;
  while (content.size() < size) content += name + "|";
  content.resize(size);
  return content;
}

// Long names in nested directories, files spread over the directories and
// fragmented (every third one removed, then larger ones copied into the
// gaps), empty directories and a full one selected as well, some files
// read-only. A file is selected (named .del) at random.
std::vector<Planned> buildTree(FatImage& image, uint32_t seed, unsigned clusterBytes) {
  std::mt19937 random(seed);
  const Strings dirs = {"", "Folder A/", "Folder A/Nested/", "Folder A/Nested/Deeper Down/", "B/"};
  image.mkdir("Folder A");
  image.mkdir("Folder A/Nested");
  image.mkdir("Folder A/Nested/Deeper Down");
  image.mkdir("B");
  image.mkdir("EMPTY1.DEL");
  image.mkdir("Folder A/Empty Two.del");
  image.mkdir("FULL.DEL");
  std::vector<Planned> files;
  auto add = [&](int i, size_t size) {
    bool selected = random() % 2 == 0;
    std::string path =
        dirs[size_t(i) % dirs.size()] + "File Number " + std::to_string(i) + (selected ? ".del" : ".kep");
    files.push_back({path, contentFor(path, size), selected});
    image.file(path, files.back().content);
  };
  for (int i = 0; i < 18; ++i) add(i, 1 + random() % (3 * clusterBytes));
  for (size_t i = 0; i < files.size(); i += 3) image.remove(files[i].path);
  for (size_t i = files.size(); i-- > 0;) {
    if (i % 3 == 0) files.erase(files.begin() + long(i));
  }
  for (int i = 18; i < 26; ++i) add(i, 2 * clusterBytes + random() % (6 * clusterBytes));
  // Read-only files go as the others do, the selected and the kept alike.
  for (size_t i = 0; i < files.size(); i += 4) image.attrib("+r", files[i].path);
  files.push_back({"FULL.DEL/Kept Inside.kep", contentFor("inside", 10), false});
  image.file(files.back().path, files.back().content);
  return files;
}

// What mdir -b lists, as paths relative to the root ("B/", "B/x.kep").
std::set<std::string> listed(const std::string& mtoolsImage) {
  std::set<std::string> paths;
  std::istringstream in(runTool("mdir -/ -a -b " + mtoolsImage + " ::"));
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "::/") == 0) paths.insert(line.substr(3));
  }
  return paths;
}

struct Kind {
  const char* what;
  const char* options;
  unsigned kilobytes;
  unsigned clusterBytes;
};

const Kind kinds[] = {
    {"FAT12", "-F 12", 1440, 512},
    {"FAT16", "-F 16 -s 4", 16384, 2048},
    {"FAT32", "-F 32 -s 1", 40960, 512},
};

// Deletes the selection in two runs (the files, then the directories) and
// checks the volume: fsck.fat -n clean, exactly the survivors listed, each
// with its content.
void deleteAndCheck(const std::string& drive, const std::string& fsckCommand, const std::string& mtoolsImage,
                    const std::vector<Planned>& files) {
  ProcessResult r = runOn("A=" + drive, {"A:*.DEL", "/K", "/Y", "/N"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  ProcessResult d = runOn("A=" + drive, {"A:*.DEL", "/K", "/Y", "/N", "/D+"});
  EXPECT_EQ(d.exitCode, 0) << d.out << d.err;
  EXPECT_NE(d.out.find("A:\\FULL.DEL\r\nDirectory not empty, or Access denied\r\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("2 directories removed."), std::string::npos) << d.out;
  runTool(fsckCommand);  // fails the test unless clean
  std::set<std::string> expected = {"Folder A/", "Folder A/Nested/", "Folder A/Nested/Deeper Down/", "B/", "FULL.DEL/"};
  for (const Planned& f : files) {
    if (!f.selected) expected.insert(f.path);
  }
  EXPECT_EQ(listed(mtoolsImage), expected);
  for (const Planned& f : files) {
    if (f.selected) continue;
    EXPECT_EQ(runTool("mtype " + mtoolsImage + " " + shellQuoted("::/" + f.path)), f.content) << f.path;
  }
}

TEST(EndToEndImageWrites, RandomSelectionsLeaveACleanVolume) {
  for (const Kind& kind : kinds) {
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(kind.what) + " seed " + std::to_string(seed));
      FatImage image(kind.options, kind.kilobytes);
      std::vector<Planned> files = buildTree(image, seed, kind.clusterBytes);
      deleteAndCheck(image.path() + ",rw", "fsck.fat -n " + shellQuoted(image.path()), image.image(), files);
    }
  }
}

TEST(EndToEndImageWrites, TheSecondPartitionOfAnMbrDisk) {
  FatImage first("-F 12", 1440);
  first.file("FIRST.DEL", "stays: another partition");
  FatImage second("-F 16 -s 4", 16384);
  std::vector<Planned> files = buildTree(second, 7, 2048);
  const std::string disk = first.path() + ".disk";
  std::vector<uint64_t> offsets = writePartitionedImage(disk, {&first, &second}, {0x01, 0x06});
  // fsck.fat reads the partition copied out; mtools at its offset.
  std::string mtoolsImage = "-i " + shellQuoted(disk + "@@" + std::to_string(offsets[1]));
  ProcessResult drives = runOn("A=" + disk + ",rw,partition=2", {"--drives"});
  EXPECT_EQ(drives.out, "A:  " + disk + "  image,rw,partition=2,fixed\r\n");
  const std::string copied = shellQuoted(disk + ".part2");
  deleteAndCheck(disk + ",rw,partition=2",
                 "dd if=" + shellQuoted(disk) + " of=" + copied + " bs=512 skip=" + std::to_string(offsets[1] / 512) +
                     " status=none && fsck.fat -n " + copied,
                 mtoolsImage, files);
  EXPECT_EQ(runTool("mtype -i " + shellQuoted(disk + "@@" + std::to_string(offsets[0])) + " ::FIRST.DEL"),
            "stays: another partition");
}

// --- Damage, the lock, read-only runs ---

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Where things lie on a FAT12 floppy, from its boot sector.
struct Fat12 {
  explicit Fat12(const std::vector<uint8_t>& b) {
    fat = size_t(le16(b, 14)) * 512;
    fatBytes = size_t(le16(b, 22)) * 512;
    root = fat + size_t(b[16]) * fatBytes;
    rootEnd = root + size_t(le16(b, 17)) * 32;
  }
  size_t entry(const std::vector<uint8_t>& b, const char* name11) const {
    for (size_t at = root; at < rootEnd; at += 32) {
      if (std::memcmp(&b[at], name11, 11) == 0) return at;
    }
    return 0;
  }
  uint32_t firstCluster(const std::vector<uint8_t>& b, const char* name11) const {
    return le16(b, entry(b, name11) + 26);
  }
  // Sets the entry of `c` in FAT `copy`.
  void set(std::vector<uint8_t>& b, uint32_t c, uint32_t value, int copy = 0) const {
    size_t at = fat + size_t(copy) * fatBytes + c + c / 2;
    uint16_t pair = le16(b, at);
    pair = (c & 1) ? uint16_t((pair & 0x000F) | (value << 4)) : uint16_t((pair & 0xF000) | (value & 0x0FFF));
    b[at] = uint8_t(pair);
    b[at + 1] = uint8_t(pair >> 8);
  }
  size_t fat, fatBytes, root, rootEnd;
};

TEST(EndToEndImageWrites, DamagedImagesAreLeftByteForByte) {
  FatImage image("-F 12", 1440);
  image.file("VICTIM.TXT", std::string(1500, 'v'));  // 3 clusters
  image.file("OTHER.DAT", std::string(1000, 'o'));   // 2 clusters
  const std::vector<uint8_t> good = image.bytes();
  const Fat12 fat(good);
  const uint32_t v = fat.firstCluster(good, "VICTIM  TXT");
  const uint32_t o = fat.firstCluster(good, "OTHER   DAT");
  ASSERT_NE(v, 0u);
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* line;
  } cases[] = {
      {"a loop", [&](auto& b) { fat.set(b, v + 2, v), fat.set(b, v + 2, v, 1); }, "cluster chain loops"},
      {"a cross-link", [&](auto& b) { fat.set(b, v + 2, o), fat.set(b, v + 2, o, 1); },
       "cluster chain cross-linked with another entry"},
      {"past the end", [&](auto& b) { fat.set(b, v + 1, 0xFF0), fat.set(b, v + 1, 0xFF0, 1); },
       "cluster number out of range"},
      {"a free cluster", [&](auto& b) { fat.set(b, v + 1, 0), fat.set(b, v + 1, 0, 1); },
       "cluster chain reaches a free cluster"},
      {"a bad cluster", [&](auto& b) { fat.set(b, v + 1, 0xFF7), fat.set(b, v + 1, 0xFF7, 1); },
       "cluster chain reaches a bad cluster"},
      {"longer than the size",
       [&](auto& b) { b[fat.entry(b, "VICTIM  TXT") + 28] = 10, b[fat.entry(b, "VICTIM  TXT") + 29] = 0; },
       "cluster chain longer than the size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = good;
    c.damage(damaged);
    image.write(damaged);
    ProcessResult r = runOn("A=" + image.path() + ",rw", {"A:VICTIM.TXT", "/K", "/Y", "/N"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, crlf({"A:\\VICTIM.TXT", "Unable to delete:  DOS error 31"}));
    EXPECT_EQ(r.err, std::string("Disk image fault in A:\\VICTIM.TXT: ") + c.line + "; not deleted\r\n");
    EXPECT_TRUE(image.bytes() == damaged);
  }
  // FAT copies that differ: nothing written, one line for the image.
  std::vector<uint8_t> differing = good;
  fat.set(differing, 100, 0xFFF, 1);
  image.write(differing);
  ProcessResult r = runOn("A=" + image.path() + ",rw", {"A:*.*", "/K", "/Y", "/N"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, crlf({"A:\\VICTIM.TXT", "Unable to delete:  DOS error 31", "A:\\OTHER.DAT",
                         "Unable to delete:  DOS error 31"}));
  EXPECT_EQ(r.err,
            "Disk image fault in A:\\: the FAT copies differ; nothing written (run fsck.fat on the image first)\r\n");
  EXPECT_TRUE(image.bytes() == differing);
}

// Another holder of the lock (a second run) keeps a ,rw run out; a run
// without ,rw takes no lock, and leaves the image as it was, its time too.
TEST(EndToEndImageWrites, TheLockAndReadOnlyRuns) {
  FatImage image("-F 12", 1440);
  image.file("A.TXT", "a");
  image.mkdir("DOS");
  image.file("DOS/B.TXT", "b");
  const std::vector<uint8_t> before = image.bytes();
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, image.path().c_str(), old, 0), 0);
  int holder = ::open(image.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  ProcessResult locked = runOn("A=" + image.path() + ",rw", {"A:*.TXT", "/K", "/Y"});
  EXPECT_EQ(locked.exitCode, 2);
  EXPECT_EQ(locked.err, "\r\nError:  Disk image A: is in use!\r\n");
  EXPECT_EQ(locked.out, "");
  for (const Strings& args :
       {Strings{"A:*.TXT", "/K", "/Y", "/N"}, Strings{"A:", "/S"}, Strings{"A:*.*", "/K", "/Y", "/D+"}}) {
    ProcessResult r = runOn("A=" + image.path(), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  ::close(holder);
  struct stat st;
  ASSERT_EQ(::stat(image.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_TRUE(image.bytes() == before);
  // Once the lock is free, the run gets it.
  ProcessResult r = runOn("A=" + image.path() + ",rw", {"A:*.TXT", "/K", "/Y", "/N"});
  EXPECT_EQ(r.out, crlf({"A:\\A.TXT", "A:\\DOS\\B.TXT", "", "2 files deleted; total of sizes:  2 bytes     0.00 K"}));
}

// Two runs at once on one image: the first, waiting at its prompt, holds
// the lock; the second stops. The first deletes as on any drive, at its
// prompts.
TEST(EndToEndImageWrites, TwoRunsAtOnce) {
  FatImage image("-F 12", 1440);
  image.file("A.TXT", "a");
  image.file("B.TXT", "b");
  const Environment env = {{"DELVER_DRIVES", "A=" + image.path() + ",rw"}};
  PtyRun first({"A:*.TXT", "/K", "/N"}, env, 25, 80);
  ASSERT_TRUE(first.expect("Delete this?")) << first.out;
  ProcessResult second = runOn("A=" + image.path() + ",rw", {"A:*.TXT", "/K", "/Y"});
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_EQ(second.err, "\r\nError:  Disk image A: is in use!\r\n");
  first.send("y");
  ASSERT_TRUE(first.expect("File deleted.")) << first.out;
  ASSERT_TRUE(first.expect("Delete this?", first.out.find("File deleted."))) << first.out;
  first.send("n");
  EXPECT_EQ(first.finish(), 0);
  EXPECT_NE(first.out.find("1 file deleted"), std::string::npos) << first.out;
  runTool("fsck.fat -n " + shellQuoted(image.path()));
  EXPECT_EQ(listed(image.image()), (std::set<std::string>{"B.TXT"}));
}

// An image that can be read but not written: ,rw says so and stops; without
// ,rw it is searched. (Made read-only by its mode, or for root, who may write
// any mode, by the immutable flag where chattr can set it.)
TEST(EndToEndImageWrites, AnImageThatCannotBeWritten) {
  FatImage image("-F 12", 1440);
  image.file("A.TXT", "a");
  ::chmod(image.path().c_str(), 0444);
  bool immutable =
      ::geteuid() == 0 && std::system(("chattr +i " + shellQuoted(image.path()) + " 2>/dev/null").c_str()) == 0;
  if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "root writes any mode, and chattr +i is not available here";
  ProcessResult r = runOn("A=" + image.path() + ",rw", {"A:*.TXT", "/K", "/Y"});
  ProcessResult readOnly = runOn("A=" + image.path(), {"A:*.TXT", "/N"});
  if (immutable) runTool("chattr -i " + shellQuoted(image.path()));
  ::chmod(image.path().c_str(), 0644);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.compare(0, 54, "\r\nError:  Disk image A: cannot be opened for writing: "), 0) << r.err;
  EXPECT_EQ(readOnly.out, "A:\\A.TXT\r\n");
}

// A loop device's backing file is never opened for writing (where loop
// devices can be set up here: as root, with losetup).
TEST(EndToEndImageWrites, NoWritesToALoopDevicesBackingFile) {
  FatImage image("-F 12", 1440);
  image.file("A.TXT", "a");
  const std::vector<uint8_t> before = image.bytes();
  FILE* attach = ::popen(("losetup -f --show " + shellQuoted(image.path()) + " 2>/dev/null").c_str(), "r");
  char device[64] = {};
  bool attached = attach != nullptr && std::fgets(device, sizeof(device), attach) != nullptr;
  if (attach != nullptr) ::pclose(attach);
  std::string name(device);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  if (!attached || name.empty()) GTEST_SKIP() << "no loop device can be set up here";
  ProcessResult r = runOn("A=" + image.path() + ",rw", {"A:*.TXT", "/K", "/Y"});
  ProcessResult readOnly = runOn("A=" + image.path(), {"A:*.TXT", "/N"});
  runTool("losetup -d " + shellQuoted(name));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "\r\nError:  Disk image A: is the backing file of a loop device: not opened for writing!\r\n");
  EXPECT_EQ(readOnly.out, "A:\\A.TXT\r\n");
  EXPECT_TRUE(image.bytes() == before);
}

}  // namespace
