/*
 * Makes FAT images by running mkfs.fat and the mtools commands through a shell, and reads or
 * replaces their raw bytes. A FatImage keeps the image and the host files that mcopy takes its
 * contents from in one temporary directory, so its destructor removes them together. The tool
 * calls go through runTool, which turns a failing command into a test failure and lets the test go
 * on. writePartitionedImage takes the bytes of finished images and joins them behind one partition
 * table.
 */
#include "support/fat_images.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/run_helpers.h"

namespace {

// mkfs.fat lives in /usr/sbin, which a user's PATH may lack.
constexpr const char* toolEnvironment =
    "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C timeout 60 ";

}  // namespace

// Between single quotes the shell takes every character as it is except the quote itself. A quote
// in the word therefore closes the string, adds an escaped quote and opens the string again: it's
// becomes 'it'\''s'.
std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string runTool(const std::string& command) {
  // The command is quoted as one word for an inner sh, so that the variables and the deadline
  // cover the whole of it, pipelines and redirections included. The outer 2>&1 adds error messages
  // to the returned text.
  std::string full = std::string(toolEnvironment) + "sh -c " + shellQuoted(command) + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return "";
  }
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  int status = ::pclose(pipe);
  // timeout ends with a status of its own when the deadline passes, so a tool that hangs is
  // reported here like one that fails.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "failed: " << command << "\n" << out;
  return out;
}

FatImage::FatImage(const std::string& options, unsigned kilobytes) {
  // mkdtemp writes the unique name over the X characters in place, so the pattern has to be a
  // writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "delver-fat-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  path_ = dir_ + "/disk.img";
  scratch_ = dir_ + "/scratch";
  runTool("mkfs.fat -C " + options + " " + shellQuoted(path_) + " " + std::to_string(kilobytes) + " >/dev/null");
}

FatImage::~FatImage() {
  // The overload with an error code does not throw on a failed removal, which would end the
  // program from within a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string FatImage::image() const { return "-i " + shellQuoted(path_); }

void FatImage::mkdir(const std::string& dosPath) { runTool("mmd " + image() + " " + shellQuoted("::" + dosPath)); }

void FatImage::file(const std::string& dosPath, const std::string& content, int year, int month, int day, int hour,
                    int minute, int second) {
  std::string source = scratch_ + std::to_string(counter_++);
  std::ofstream(source, std::ios::binary) << content;
  // The date goes on the host file first, and mcopy -m carries it into the image. With year 0 the
  // entry gets the time at which the scratch file was written.
  if (year != 0) setFileTime(source, year, month, day, hour, minute, second, Clock::Utc);
  runTool("mcopy -m " + image() + " " + shellQuoted(source) + " " + shellQuoted("::" + dosPath));
  std::filesystem::remove(source);
}

void FatImage::datedDir(const std::string& dosPath, int year, int month, int day, int hour, int minute, int second) {
  std::string source = scratch_ + std::to_string(counter_++);
  // The directory stays empty, which the plain remove at the end relies on.
  std::filesystem::create_directory(source);
  setFileTime(source, year, month, day, hour, minute, second, Clock::Utc);
  // mcopy -s copies the directory itself with its time.
  runTool("mcopy -s -m " + image() + " " + shellQuoted(source) + " " + shellQuoted("::" + dosPath));
  std::filesystem::remove(source);
}

void FatImage::attrib(const std::string& flags, const std::string& dosPath) {
  runTool("mattrib " + image() + " " + flags + " " + shellQuoted("::" + dosPath));
}

void FatImage::remove(const std::string& dosPath) { runTool("mdel " + image() + " " + shellQuoted("::" + dosPath)); }

std::string FatImage::mdir(const std::string& arguments) {
  return runTool("mdir " + image() + " " + arguments + " ::");
}

std::vector<uint8_t> FatImage::bytes() const { return fileBytes(path_); }

void FatImage::write(const std::vector<uint8_t>& bytes) const {
  std::ofstream(path_, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint64_t> writePartitionedImage(const std::string& path, const std::vector<const FatImage*>& volumes,
                                            const std::vector<uint8_t>& types) {
  std::vector<uint8_t> disk(2048 * 512, 0);
  std::vector<uint64_t> offsets;
  // An MBR has room for four entries, so further volumes are left out. `types` needs a value for
  // each volume that is used.
  for (size_t i = 0; i < volumes.size() && i < 4; ++i) {
    std::vector<uint8_t> volume = volumes[i]->bytes();
    // Rounds up to whole sectors, as the table counts in them: 1000 bytes become (1000 + 511) /
    // 512 * 512 = 1024.
    volume.resize((volume.size() + 511) / 512 * 512);
    // The disk built so far ends where the next volume begins: 2048 sectors for the first, and
    // after a volume of 100 sectors, 2148 for the second.
    uint32_t first = uint32_t(disk.size() / 512);
    uint32_t sectors = uint32_t(volume.size() / 512);
    uint8_t* entry = disk.data() + 446 + 16 * i;
    entry[0] = 0x00;
    entry[4] = types[i];
    for (int k = 0; k < 4; ++k) {
      // Both numbers are stored low byte first: sector 2048 (800h) gives 00 08 00 00.
      entry[8 + k] = uint8_t(first >> (8 * k));
      entry[12 + k] = uint8_t(sectors >> (8 * k));
    }
    offsets.push_back(disk.size());
    disk.insert(disk.end(), volume.begin(), volume.end());
  }
  disk[510] = 0x55;
  disk[511] = 0xAA;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
  return offsets;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  // Opened at its end, the file gives its size as the read position; the vector is sized from that
  // before seeking back.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

void buildSampleImageRoot(FatImage& image) {
  // The dates are the two ends of what a FAT entry can hold: 1980 is its first year and 2107 its
  // last, with seconds in steps of two.
  image.file("README.TXT", "hello", 1980, 1, 1, 0, 0, 0);
  image.attrib("+r", "README.TXT");
  image.file("Long File Name.txt", std::string(1000, 'l'), 2107, 12, 31, 23, 59, 58);
  image.file("HIDDEN.SYS", "", 1994, 6, 15, 12, 34, 56);
  image.attrib("+h +s", "HIDDEN.SYS");
  image.file("GONE.TXT", "gone");
  image.remove("GONE.TXT");
  image.datedDir("DOS", 1999, 5, 6, 7, 8, 10);
}
