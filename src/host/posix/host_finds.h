// DirectoryScan: the one Find First / Find Next search of the POSIX host in
// progress. The directory is read once, in full, when the search starts;
// Find Next matches the aliases against the FCB pattern, and lstat and
// user.DOSATTRIB are read only for the entries that match (by getxattrat
// from the directory's descriptor where the kernel has it), and only as far
// as the run reads them: the attribute file for the hidden, system and
// archive bits, the lstat for the read-only bit, dates and sizes. A subdirectory
// begins with "." and "..", as in DOS; a drive's root has neither.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/host_directory.h"
#include "host/posix/host_entries.h"
#include "host/posix/unique_fd.h"
#include "platform/find_entry.h"

struct ResolvedPath;
class PathResolver;

// Reads the details of the entries of one open directory at a time. Each
// thread has its own: it remembers the filesystems that refuse user
// attributes and whether the kernel has getxattrat.
class EntryDetailsReader {
 public:
  // The directory open as `dirFd` at the host path `host` (both outlive
  // the reads of its entries).
  void startDirectory(int dirFd, const std::string& host);
  // The EntryDetail bits `details` of entry `e` (its host name `name`) in
  // `entry`; bits not asked for stay 0.
  void read(const HostEntry& e, const char* name, uint8_t details, FindEntry& entry);

 private:
  // user.DOSATTRIB of an entry, as getxattr answers: its length, or -1 with
  // errno.
  ssize_t readDosAttrib(const char* name, char* value, size_t capacity);
  ssize_t readDosAttribByPath(const char* name, char* value, size_t capacity);
  // The device of the directory (one fstat per directory).
  dev_t directoryDevice();

  int dirFd_ = -1;
  const std::string* host_ = nullptr;
  std::string pathBuffer_;
  bool getxattratWorks_ = true;
  bool deviceKnown_ = false;
  dev_t device_ = 0;
  std::vector<unsigned long> noXattrDevices_;
  HostTimePacker times_;
};

// The details of one entry read before its Find Next came (by a read-ahead
// worker), index for index with the listing's entries.
struct PreparedDetails {
  bool known;  // read; else read when asked
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
};

// Prepared details that other threads are still reading: the scan waits
// for an entry's before it uses them, and says when it is done with them.
class PreparedSource {
 public:
  // The details of entry `index` are read, or will never be.
  virtual void await(size_t index) = 0;
  // No thread reads any more of them, and none touches the scan's storage.
  virtual void finish() = 0;

 protected:
  ~PreparedSource() = default;
};

class DirectoryScan {
 public:
  // Starts a search of the host directory `host`, open in `fd` (reached
  // beneath its drive's root), which the program named `dosDirectory`, for
  // the FCB pattern with the search attributes.
  void open(std::string_view dosDirectory, UniqueFd fd, const std::string& host, bool subdirectory,
            const char pattern[11], uint8_t attributes);
  // The same for a directory read ahead, found beneath the drive root
  // `rootFd` at `relative`: its listing, and the details read with
  // `preparedDetails`, are swapped in (the caller gets the storage this scan
  // held). The reader closed the directory: it is opened again only if an
  // entry whose details were not read ahead is completed.
  void adopt(std::string_view dosDirectory, int rootFd, std::string_view relative, const std::string& host,
             bool subdirectory, const char pattern[11], uint8_t attributes, DirectoryListing& listing,
             std::vector<PreparedDetails>& prepared, uint8_t preparedDetails);
  // The details `details` of the entries being read by `source` from now
  // on, index for index into the storage returned, until the scan closes.
  PreparedDetails* prepareBy(PreparedSource* source, uint8_t details);
  void close();
  bool active() const { return open_; }
  int descriptor() const { return fd_.get(); }  // -1 when the scan has none
  std::string_view dosDirectory() const { return dos_; }
  const std::string& hostDirectory() const { return host_; }
  const DirectoryListing& listing() const { return listing_; }

  // 4Fh: the next matching entry (attributes and the rest filled in only
  // when the search attributes leave some out); dosOk or dosNoMoreFiles.
  uint16_t next(FindEntry& entry);
  // The EntryDetail bits `complete` fills (all until told otherwise).
  void setDetails(uint8_t details) { details_ = details; }
  // Attributes, date, time and size of the entry last returned, as far as
  // `details` asks.
  void complete(FindEntry& entry) { complete(entry, details_); }
  void complete(FindEntry& entry, uint8_t details);
  // A DOS path of the directory being scanned or of one of its entries, by
  // the aliases that scan showed. False when the path is neither.
  bool resolveWithin(std::string_view dosPath, const PathResolver& resolver, ResolvedPath& r) const;

 private:
  // What open and adopt begin with: the pattern and the search attributes.
  void startSearch(const char pattern[11], uint8_t attributes);
  // And end with: the entries of the directory, from "." or past "..".
  void startEntries(std::string_view dosDirectory, const std::string& host, bool subdirectory);
  // The entry last returned is "." or "..".
  bool currentIsDot() const { return current_ < dotEntries; }
  // The directory's descriptor, opened again for an adopted listing; false
  // when it cannot be had.
  bool haveDescriptor();

  // next_ and current_ count "." and ".." first, then the listing's entries.
  static constexpr size_t dotEntries = 2;

  bool open_ = false;
  UniqueFd fd_;
  int rootFd_ = -1;       // where an adopted directory is opened again
  std::string relative_;  // (beneath the root)
  DirectoryListing listing_;
  size_t next_ = 0;
  size_t current_ = 0;
  std::string dos_;  // the directory part as the program gave it
  std::string host_;
  char pattern_[11] = {};
  bool matchesAll_ = false;  // the pattern is all "?", as the walk's "*.*"
  uint8_t attributes_ = 0;
  uint8_t leftOut_ = 0;  // hidden, system or directory entries the search attributes leave out
  uint8_t details_ = detailsAll;
  EntryDetailsReader reader_;
  std::vector<PreparedDetails> prepared_;
  uint8_t preparedDetails_ = 0;
  PreparedSource* source_ = nullptr;  // still filling prepared_
};
