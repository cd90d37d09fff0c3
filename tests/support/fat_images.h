// Disk images for tests, made with Debian's dosfstools (mkfs.fat) and mtools
// (mmd, mcopy, mattrib, mdel, mdir), with a deadline on every tool run.
// Dates given are stored as they are (the tools run with TZ=UTC).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Runs a shell command (with a 60-second deadline); its standard output.
// Adds a test failure naming the command when it does not succeed.
std::string runTool(const std::string& command);

// Quotes a word for the shell.
std::string shellQuoted(const std::string& word);

class FatImage {
 public:
  // A new image of `kilobytes` KiB, formatted by mkfs.fat with `options`
  // ("-F 16 -n LABEL"), in a temporary directory removed with the object.
  FatImage(const std::string& options, unsigned kilobytes);
  ~FatImage();
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  const std::string& path() const { return path_; }
  // The mtools drive argument ("-i PATH").
  std::string image() const;

  void mkdir(const std::string& dosPath);
  // A file with `content`, dated when `year` is not 0.
  void file(const std::string& dosPath, const std::string& content = "", int year = 0, int month = 1, int day = 1,
            int hour = 0, int minute = 0, int second = 0);
  // A directory's date: the directory is made with it.
  void datedDir(const std::string& dosPath, int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  void attrib(const std::string& flags, const std::string& dosPath);  // "+h +s"
  void remove(const std::string& dosPath);
  // mdir with `arguments` on the image.
  std::string mdir(const std::string& arguments);

  std::vector<uint8_t> bytes() const;
  void write(const std::vector<uint8_t>& bytes) const;

 private:
  std::string dir_;
  std::string path_;
  std::string scratch_;
  int counter_ = 0;
};

// The sample tree of the image tests, as mtools makes it in this order:
//   README.TXT          read-only, 1 January 1980 00:00:00, 5 bytes
//   Long File Name.txt  31 December 2107 23:59:58, 1000 bytes (LONGFI~1.TXT)
//   HIDDEN.SYS          hidden and system, 15 June 1994 12:34:56, empty
//   GONE.TXT            deleted: an entry marked free
//   DOS\                6 May 1999 07:08:10, empty
// The tests add their own entries below DOS.
void buildSampleImageRoot(FatImage& image);

// The whole contents of a file, for a test that reads it from memory.
std::vector<uint8_t> fileBytes(const std::string& path);

// Builds a disk image at `path` with an MBR whose entries hold the given
// volumes (bare images) from sector 2048 on, one after the other; `types`
// are the partition types. Returns the byte offset of each partition.
std::vector<uint64_t> writePartitionedImage(const std::string& path, const std::vector<const FatImage*>& volumes,
                                            const std::vector<uint8_t>& types);
