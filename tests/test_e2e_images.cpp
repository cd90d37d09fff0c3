// build/delver on disk images made with mkfs.fat and mtools: whole outputs
// byte for byte, the same names, sizes, dates and order as mdir shows, MBR
// partitions, and damaged images that end each directory with one line on
// standard error and a normal exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

using Strings = std::vector<std::string>;

// The sample root, a volume label, and DOS\SUB two levels down.
void buildSample(FatImage& image) {
  buildSampleImageRoot(image);
  // DOS has to exist already: buildSampleImageRoot() makes it, and the root must be built before
  // these entries. The seconds are even because FAT stores times in steps of two seconds, so 32
  // reads back as 32.
  image.file("DOS/EDIT.COM", std::string(12345, 'e'), 1996, 1, 5, 9, 5, 32);
  image.datedDir("DOS/SUB", 2001, 1, 1, 1, 1, 2);
  image.file("DOS/SUB/X.TXT", std::string(1536, 'x'), 2024, 2, 29, 23, 59, 58);
}

ProcessResult runOn(const std::string& drives, const Strings& args) {
  return runDelver(args, {{"DELVER_DRIVES", drives}});
}

// Each directory's items come first in the order they were created, then the blocks of its
// subdirectories. The totals cover the whole run: 5 + 1,000 + 0 + 12,345 + 1,536 = 14,886 bytes,
// and the one H/S file is hidden.sys. A change to the sample has to be carried into this list and
// longListing.
const Strings sampleListing = {
    "",
    "A:\\",
    "   readme.txt     Tue Jan  1 1980  12:00:00a  A...R              5     0.00 K",
    "   longfi~1.txt   Sat Dec 31 2107  11:59:58p  A....          1,000     0.98 K",
    "   hidden.sys     Wed Jun 15 1994  12:34:56p  A.SH.              0     0.00 K",
    "   DOS            Thu May  6 1999   7:08:10a  .D...         <Dir>",
    "",
    "A:\\DOS\\",
    "   edit.com       Fri Jan  5 1996   9:05:32a  A....         12,345    12.05 K",
    "   SUB            Mon Jan  1 2001   1:01:02a  .D...         <Dir>",
    "",
    "A:\\DOS\\SUB\\",
    "   x.txt          Thu Feb 29 2024  11:59:58p  A....          1,536     1.50 K",
    "",
    "7 items found:  5 files (1 H/S), 2 directories.",
    "   Total of file sizes:  14,886 bytes    14.54 K",
};

// The entries and totals of sampleListing in the long-name format: sizes lose their commas,
// directories have an empty size column, and the name is quoted at the end of the line.
const Strings longListing = {"",
                             "\"A:\\\"",
                             "readme.txt    Jan  1 1980           5  \"README.TXT\"",
                             "longfi~1.txt  Dec 31 2107        1000  \"Long File Name.txt\"",
                             "hidden.sys    Jun 15 1994           0  \"HIDDEN.SYS\"",
                             "DOS           May  6 1999              \"DOS\"",
                             "",
                             "\"A:\\DOS\\\"",
                             "edit.com      Jan  5 1996       12345  \"EDIT.COM\"",
                             "SUB           Jan  1 2001              \"SUB\"",
                             "",
                             "\"A:\\DOS\\SUB\\\"",
                             "x.txt         Feb 29 2024        1536  \"X.TXT\"",
                             "",
                             "7 items found:  5 files (1 H/S), 2 directories.",
                             "   Total of file sizes:  14,886 bytes    14.54 K"};

TEST(EndToEndImages, WholeOutputsOnAFloppyImage) {
  FatImage image("-n SAMPLE", 1440);
  buildSample(image);
  const std::string drives = "A=" + image.path();
  const struct {
    std::string drives;
    Strings args;
    Strings lines;
    int exitCode;
  } cases[] = {
      {drives, {"A:"}, sampleListing, 0},
      {drives,
       {"A:", "/N"},
       {"A:\\README.TXT", "A:\\LONGFI~1.TXT", "A:\\HIDDEN.SYS", "A:\\DOS", "A:\\DOS\\EDIT.COM", "A:\\DOS\\SUB",
        "A:\\DOS\\SUB\\X.TXT"},
       0},
      // Long names, with or without a C: to answer the probe.
      {drives + ";C=/tmp", {"A:", "/L"}, longListing, 0},
      {drives, {"A:", "/L"}, longListing, 0},
      {drives, {"A:\\DOS\\*.COM", "/N"}, {"A:\\DOS\\EDIT.COM"}, 0},
      {drives, {"A:*.EXE"}, {"", "No matches found."}, 1},
  };
  // Only the search without a match expects exit code 1, and its message still goes to standard
  // output: standard error must stay empty in every case.
  for (const auto& c : cases) {
    ProcessResult r = runOn(c.drives, c.args);
    EXPECT_EQ(r.out, crlf(c.lines)) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, c.exitCode);
  }
}

// The first half asks for a delete inside an image, the second for a change of directory into it.
// Neither may act on the image, yet both runs end with exit code 0.
TEST(EndToEndImages, DeletesAreRefusedAndGoToStaysInTheProgram) {
  FatImage image("-n SAMPLE", 1440);
  buildSample(image);
  // Taken before the delete so that the comparison after it shows any changed byte, including one
  // in the FAT or in a directory entry.
  const std::vector<uint8_t> before = image.bytes();
  const std::string drives = "A=" + image.path() + ";C=/tmp";
  ProcessResult r = runOn(drives, {"A:\\DOS\\*.*", "/K", "/Y", "/NR"});
  EXPECT_EQ(r.out,
            crlf({"", "A:\\DOS\\", "   edit.com       Fri Jan  5 1996   9:05:32a  A....         12,345    12.05 K",
                  "Access denied", "", "1 item found:  1 file, 0 directories.",
                  "   Total of file sizes:  12,345 bytes    12.05 K"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(image.bytes(), before);
  // A go-to into the image: no cd line for the shell, one line that says why.
  FatImage scratch("", 160);
  // The scratch image only lends its path, which gives the shell file a name beside it.
  const std::string shellFile = scratch.path() + ".sh";
  r = runDelver({"A:SUB", "/GF"}, {{"DELVER_DRIVES", drives}, {"DELVER_SHELL_FILE", shellFile}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "A:\\DOS\\SUB lies inside a disk image: the shell stays where it is\n");
  std::ifstream written(shellFile);
  std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  // A shell file that was never made reads as an empty text, which also counts as having no cd
  // line.
  EXPECT_EQ(text.find("cd "), std::string::npos);
}

// With an image as the current drive, a child starts in the directory the
// program started in, and gets no host path for an item of the image.
TEST(EndToEndImages, ChildrenStartWhereTheProgramStarted) {
  FatImage image("-n SAMPLE", 1440);
  buildSample(image);
  TempTree t;
  // The log has a relative name, so it lands in t.root() only if the child started there.
  // ${DELVER_HOST_PATH-none} gives "none" only when the variable is unset: one set to an empty
  // string would log an empty line.
  ProcessResult r = runDelver({"C:\\DOS\\EDIT.COM", "/C:echo ${DELVER_HOST_PATH-none} >> started.log", "/Y"},
                              {{"DELVER_DRIVES", "C=" + image.path()}, {"COMSPEC", "/bin/sh"}}, t.root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("DOS error"), std::string::npos) << r.out;
  std::ifstream log(t.root() + "/started.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The command appends, so exactly one line also shows that the child ran once.
  EXPECT_EQ(text, "none\n");
}

// --- The same entries as mdir shows ---

// One entry as both tools can show it: "DIR|NAME.EXT|SIZE|YYYY-MM-DD|H:MM|long".
using Listing = std::map<std::string, Strings>;  // directory -> entries in order

std::string upper(std::string text) {
  // The cast matters: toupper() is undefined for a negative char, which a byte above 127 can be.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  // Text of nothing but spaces gives an empty string, which parseMdir() relies on to spot a
  // missing extension or long name.
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

std::string withoutLeadingZero(const std::string& time) {
  // Brings both tools to one form: "07:08" becomes "7:08", while "12:34" and "7:08" stay as they
  // are.
  return time.size() == 5 && time[0] == '0' ? time.substr(1) : time;
}

// mdir -/ -a: "Directory for ::/DOS/Long Name" (long names: taken back to
// the 8.3 names listed in the parent), then lines of
// "NAME     EXT   SIZE DATE TIME  LONG".
Listing parseMdir(const std::string& text) {
  Listing listing;
  std::map<std::string, std::string> shortOf;  // "/DOS/|LONG NAME" -> "LONGNA~1"
  std::istringstream in(text);
  std::string line, directory;
  while (std::getline(in, line)) {
    // A heading is turned into a key of 8.3 names, one component at a time. "/DOS/Long
    // Subdirectory Name" becomes "/DOS/LONGSU~1/", because the parent's block came earlier and
    // filled shortOf. A component without a long name is only put in upper case.
    if (line.rfind("Directory for ::", 0) == 0) {
      std::istringstream components(line.substr(std::strlen("Directory for ::")));
      directory = "/";
      for (std::string component; std::getline(components, component, '/');) {
        if (component.empty()) continue;
        auto known = shortOf.find(directory + "|" + upper(component));
        directory += (known != shortOf.end() ? known->second : upper(component)) + "/";
      }
      // The lookup alone creates the key, so a directory without entries still counts in the
      // comparison.
      listing[directory];
      continue;
    }
    std::string base = line.size() >= 13 ? trimmed(line.substr(0, 8)) : "";
    // The order of the tests matters: a base that is not empty means the line has at least 13
    // characters, so line[8] can be read. Summary lines are known by " bytes" or " file" in lower
    // case, so the long names in these images must not contain either.
    if (directory.empty() || base.empty() || line[8] != ' ' || line.find(" bytes") != std::string::npos ||
        line.find(" file") != std::string::npos) {
      continue;
    }
    std::string extension = trimmed(line.substr(9, 3));
    if (base == "." || base == "..") continue;
    std::istringstream fields(line.substr(12));
    std::string size, date, time;
    fields >> size;
    if (size != "<DIR>") {
      // Sizes may be grouped by spaces: the date is the field with '-'.
      std::string part;
      while (fields >> part && part.find('-') == std::string::npos) size += part;
      date = part;
    } else {
      fields >> date;
    }
    fields >> time;
    std::string rest;
    std::getline(fields, rest);
    std::string name = upper(base + (extension.empty() ? "" : "." + extension));
    // Remembered for the heading of this directory's own block, which comes later. Entries without
    // a long name need no record.
    if (!trimmed(rest).empty()) shortOf[directory + "|" + upper(trimmed(rest))] = name;
    listing[directory].push_back(name + "|" + (size == "<DIR>" ? "DIR" : size) + "|" + date + "|" +
                                 withoutLeadingZero(time) + "|" + trimmed(rest));
  }
  return listing;
}

// delver /UJ /24 (dates and times as mdir writes them), with the long
// names from /L, which lists the same entries in the same order.
Listing parseDelver(const std::string& normal, const std::string& longNames) {
  // One flat list over all directories. It is matched to the other listing by position alone,
  // which works only while both runs list the same entries in the same order.
  Strings longOf;
  std::istringstream longIn(longNames);
  std::string line;
  while (std::getline(longIn, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Drops the quoted directory headings, the indented total and the count line, which has no
    // quote. What remains are entry lines.
    if (line.empty() || line[0] == '"' || line[0] == ' ' || line.find('"') == std::string::npos) continue;
    std::string name = upper(line.substr(0, line.find(' ')));
    size_t open = line.find('"');
    // Takes off both quotes: the text starts after the opening one, and the 2 accounts for the
    // opening and the closing one.
    std::string longName = line.substr(open + 1, line.size() - open - 2);
    // No long name of its own: DOS gives the 8.3 name.
    longOf.push_back(upper(longName) == name ? "" : longName);
  }
  Listing listing;
  std::istringstream in(normal);
  std::string directory;
  size_t entry = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("A:\\", 0) == 0) {
      // "A:\DOS\" loses its drive and becomes "/DOS/", the same form of key that parseMdir()
      // builds.
      directory = upper(line.substr(2));
      std::replace(directory.begin(), directory.end(), '\\', '/');
      listing[directory];
      continue;
    }
    // Entries are indented by three spaces, but so is the line with the total size, hence the
    // extra test.
    if (directory.empty() || line.rfind("   ", 0) != 0 || line.find("Total") != std::string::npos) continue;
    std::istringstream fields(line);
    std::string name, weekday, date, time, attributes, size;
    fields >> name >> weekday >> date >> time >> attributes >> size;
    size.erase(std::remove(size.begin(), size.end(), ','), size.end());
    // The time loses its last three characters, the seconds, since mdir shows none: "12:34:56"
    // becomes "12:34".
    listing[directory].push_back(upper(name) + "|" + (size == "<Dir>" ? "DIR" : size) + "|" + date + "|" +
                                 withoutLeadingZero(time.substr(0, time.size() - 3)) + "|" +
                                 (entry < longOf.size() ? longOf[entry] : "?"));
    ++entry;
  }
  // A different number of entries in the two runs would shift the long names, so it is reported
  // here. Entries beyond the end of longOf carry "?" and cannot match.
  EXPECT_EQ(entry, longOf.size());
  return listing;
}

TEST(EndToEndImages, ListingsAgreeWithMdir) {
  // The sizes go with the FAT types. At one 512-byte sector a cluster, 16 MB gives about 32,000
  // clusters, within the range of FAT16, and 36 MB gives over 70,000, above the 65,525 that FAT32
  // needs.
  const struct {
    const char* options;
    unsigned kilobytes;
  } kinds[] = {{"-n DELVER12", 1440}, {"-F 16 -s 1 -n DELVER16", 16384}, {"-F 32 -s 1 -n DELVER32", 36 * 1024}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.options);
    FatImage image(k.options, k.kilobytes);
    buildSample(image);
    image.datedDir("DOS/Long Subdirectory Name", 2010, 10, 10, 10, 10, 10);
    for (int i = 0; i < 30; ++i) {
      // Sizes run from 0 to 29 bytes and years from 1980 to 2096, and every date is valid. Each
      // long name takes two extra directory slots, so 30 files need 90 entries of 32 bytes, and
      // the directory spans several clusters.
      image.file("DOS/Long Subdirectory Name/File number " + std::to_string(i) + ".text", std::string(size_t(i), 'f'),
                 1980 + 4 * i, 1 + i % 12, 1 + i, i % 24, 2 * i, 2 * i);
    }
    // A hidden file below the root, which mdir shows only because of -a.
    image.attrib("+h", "DOS/EDIT.COM");
    const std::string drives = "A=" + image.path() + ";C=/tmp";
    ProcessResult normal = runOn(drives, {"A:", "/UJ", "/24"});
    ProcessResult longNames = runOn(drives, {"A:", "/L"});
    ASSERT_EQ(normal.exitCode, 0);
    Listing expected = parseMdir(image.mdir("-/ -a"));
    Listing actual = parseDelver(normal.out, longNames.out);
    EXPECT_EQ(actual, expected);
    // Two empty listings would be equal too. The counts make sure that both parsers found
    // something: the root, DOS, SUB and the long-named directory, with all 30 files in the last.
    EXPECT_EQ(actual.size(), 4u);
    EXPECT_EQ(actual["/DOS/LONGSU~1/"].size(), 30u);
  }
}

// --- Partitions ---

TEST(EndToEndImages, PartitionsOfAnMbrImage) {
  FatImage first("-n FIRST", 1440);
  first.file("FIRST.TXT", "1");
  FatImage second("-F 16 -n SECOND", 16384);
  second.datedDir("TWO", 2002, 2, 2);
  second.file("TWO/SECOND.TXT", "22");
  const std::string disk = first.path() + ".disk";
  std::vector<uint64_t> offsets = writePartitionedImage(disk, {&first, &second}, {0x01, 0x06});
  // Without a partition option the result has to be that of partition=1.
  const struct {
    std::string options;
    Strings lines;
  } cases[] = {
      {"", {"A:\\FIRST.TXT"}},
      {",partition=1", {"A:\\FIRST.TXT"}},
      {",partition=2", {"A:\\TWO", "A:\\TWO\\SECOND.TXT"}},
  };
  for (const auto& c : cases) {
    ProcessResult r = runOn("A=" + disk + c.options, {"A:", "/N"});
    EXPECT_EQ(r.out, crlf(c.lines)) << c.options;
    EXPECT_EQ(r.exitCode, 0);
  }
  // mdir sees the second partition as delver does.
  ProcessResult r = runOn("A=" + disk + ",partition=2;C=/tmp", {"A:", "/UJ", "/24"});
  ProcessResult l = runOn("A=" + disk + ",partition=2;C=/tmp", {"A:", "/L"});
  // mtools takes a byte offset after "@@", and offsets[1] is that of the second image.
  std::string mdir = runTool("mdir -/ -a -i " + shellQuoted(disk + "@@" + std::to_string(offsets[1])) + " ::");
  EXPECT_EQ(parseDelver(r.out, l.out), parseMdir(mdir));
  // --drives says why a partition holds no drive.
  FatImage floppy("", 160);
  // The disk holds two partitions, so the third is not there, and the plain floppy image has no
  // partition table at all. Such drives are still listed, with the reason at the end, and --drives
  // reads on past them.
  ProcessResult drives =
      runOn("A=" + disk + ",partition=3;B=" + disk + ",partition=2;C=/tmp/nosuch;D=" + floppy.path() + ",partition=1",
            {"--drives"});
  EXPECT_EQ(drives.out, crlf({"A:  " + disk + "  image,partition=3,fixed  (no FAT partition)",
                              "B:  " + disk + "  image,partition=2,fixed", "C:  /tmp/nosuch  fixed  (missing)",
                              "D:  " + floppy.path() + "  image,partition=1,removable  (no FAT partition)"}));
}

// --- Damaged images ---

Strings split(const std::string& joined) {
  // An empty string gives no lines rather than one empty line, so a case with "" expects no output
  // at all.
  Strings lines;
  std::istringstream in(joined);
  for (std::string line; std::getline(in, line, '|');) lines.push_back(line);
  return lines;
}

// Reads two bytes, low byte first, so at + 1 must still lie inside the vector.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// The first entry named `name11` in the root of a FAT12 image: its offset.
size_t rootEntryOffset(const std::vector<uint8_t>& b, const char* name11) {
  // Sizes come from the boot sector: the reserved sectors at 14, then the number of FATs at 16
  // times the sectors per FAT at 22. The root follows them. Sectors are taken to be 512 bytes.
  size_t root = size_t(le16(b, 14)) * 512 + size_t(b[16]) * le16(b, 22) * 512;
  for (size_t at = root; at < root + size_t(le16(b, 17)) * 32; at += 32) {
    if (std::memcmp(&b[at], name11, 11) == 0) return at;
  }
  // Offset 0 lies in the boot sector and can never be an entry, so it serves as "not found".
  return 0;
}

TEST(EndToEndImages, DamagedImagesEndEachDirectoryCleanly) {
  FatImage image("-n DAMAGED", 1440);
  image.datedDir("DOS", 1999, 5, 6);
  for (int i = 0; i < 20; ++i) image.file("DOS/F" + std::to_string(i) + ".TXT", std::string(600, 'x'));
  image.datedDir("DOS/SUB", 1999, 5, 6);
  // Stored after DOS in the root, so its line shows that a fault inside DOS does not stop the
  // listing of the parent.
  image.file("LAST.TXT", "z");
  const std::vector<uint8_t> good = image.bytes();
  const size_t fat = size_t(le16(good, 14)) * 512;
  const size_t dosAt = rootEntryOffset(good, "DOS        ");
  ASSERT_NE(dosAt, 0u);
  const uint32_t dos = le16(good, dosAt + 26);
  // The data area begins after the root directory, with cluster 2. That is why the truncated case
  // cuts at data + (dos - 2) * 512 + 100: the 100 bytes left of DOS hold three whole entries, ".",
  // ".." and F0.TXT.
  const size_t data = fat + size_t(good[16]) * le16(good, 22) * 512 + size_t(le16(good, 17)) * 32;
  auto setFat = [&](std::vector<uint8_t>& b, uint32_t c, uint32_t value) {
    // Two FAT12 entries share three bytes, so entry c starts at byte c * 1.5. Entry 4 is the low
    // 12 bits of the pair at byte 6, entry 5 the high 12 bits of the pair at byte 7. The other
    // four bits belong to a neighbour and are kept.
    size_t at = fat + c + c / 2;
    uint16_t pair = le16(b, at);
    pair = (c & 1) ? uint16_t((pair & 0x000F) | (value << 4)) : uint16_t((pair & 0xF000) | (value & 0x0FFF));
    b[at] = uint8_t(pair);
    b[at + 1] = uint8_t(pair >> 8);
  };
  // DOS holds ".", "..", F0..F19 and SUB: 16 entries a cluster.
  const std::string firstCluster =
      "A:\\DOS\\F0.TXT|A:\\DOS\\F1.TXT|A:\\DOS\\F2.TXT|A:\\DOS\\F3.TXT|A:\\DOS\\F4.TXT|A:\\DOS\\F5.TXT|"
      "A:\\DOS\\F6.TXT|A:\\DOS\\F7.TXT|A:\\DOS\\F8.TXT|A:\\DOS\\F9.TXT|A:\\DOS\\F10.TXT|A:\\DOS\\F11.TXT|"
      "A:\\DOS\\F12.TXT|A:\\DOS\\F13.TXT";
  const std::string prefix = "Disk image fault in A:\\DOS\\: ";
  // Damage to the FAT entry of DOS shows only after its first cluster has been read, so those 14
  // files are still listed. The value 0xF00 is 3840, more than the 2880 sectors of the floppy, yet
  // too low to be an end-of-chain mark.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string out;  // "|" between lines
    std::string err;
    int exitCode;
  } cases[] = {
      {"a looped FAT", [&](auto& b) { setFat(b, dos, dos); }, "A:\\DOS|A:\\LAST.TXT|" + firstCluster,
       prefix + "cluster chain loops; rest of the directory skipped\r\n", 0},
      {"a cluster out of range", [&](auto& b) { setFat(b, dos, 0xF00); }, "A:\\DOS|A:\\LAST.TXT|" + firstCluster,
       prefix + "cluster number out of range; rest of the directory skipped\r\n", 0},
      {"a truncated image", [&](auto& b) { b.resize(data + size_t(dos - 2) * 512 + 100); },
       "A:\\DOS|A:\\LAST.TXT|A:\\DOS\\F0.TXT",
       prefix + "runs past the end of the image; rest of the directory skipped\r\n", 0},
      {"a directory that leads to the root",
       [&](auto& b) {
         // A first cluster of 0 is how a ".." entry refers to the root, so DOS now leads back to
         // its own parent. It is left out of the output as well as not entered.
         b[dosAt + 26] = 0;
         b[dosAt + 27] = 0;
       },
       "A:\\LAST.TXT", "Disk image fault in A:\\: 1 directory that loops or is cross-linked skipped\r\n", 0},
      {"a name with a path separator", [&](auto& b) { b[rootEntryOffset(b, "LAST    TXT") + 1] = '\\'; },
       "A:\\DOS|" + firstCluster +
           "|A:\\DOS\\F14.TXT|A:\\DOS\\F15.TXT|A:\\DOS\\F16.TXT|A:\\DOS\\F17.TXT|A:\\DOS\\F18.TXT|"
           "A:\\DOS\\F19.TXT|A:\\DOS\\SUB",
       "Disk image fault in A:\\: 1 entry with invalid names skipped\r\n", 0},
      {"a boot sector of garbage",
       [&](auto& b) {
         // The formula gives the same bytes on each run, and the last two come out as 0xC1 and
         // 0xE6, not the 0x55 0xAA that ends a boot sector.
         for (size_t i = 0; i < 512; ++i) b[i] = uint8_t(i * 37 + 11);
       },
       "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new copy of the good bytes, so damage never adds up from one case to
    // the next.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    image.write(bytes);
    ProcessResult r = runOn("A=" + image.path(), {"A:", "/N"});
    EXPECT_EQ(r.out, crlf(split(c.out)));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.exitCode);
  }
}

}  // namespace
