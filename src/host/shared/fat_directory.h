// FatDirectory: the entries of one FAT directory as DOS finds them, decoded
// from the directory's bytes in their stored order. Each entry is 32 bytes:
//
//   0  name, 8 bytes    8  extension, 3 bytes    11 attribute
//   20 first cluster, high word (FAT32)          22 time    24 date
//   26 first cluster, low word                   28 size, 4 bytes
//
//   first name byte 00h: the directory ends here; E5h: deleted; 05h: E5h
//
// A long name (VFAT) is a run of entries with attribute 0Fh just before
// the entry it names, the last part first:
//
//   0  sequence number 1-20, 40h on the first entry of the run
//   1  characters 1-5    11 0Fh    13 checksum of the 11-byte name
//   14 characters 6-11   28 characters 12-13   (UCS-2, 0000h ends the name)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Why a directory's entries stopped before its end mark.
enum class FatFault : uint8_t {
  none,
  clusterOutOfRange,  // a chain reached a cluster number outside the volume
  chainLoops,         // a chain came back to a cluster it had passed
  pastEnd,            // the directory runs past the end of the image
  readError,          // the image could not be read
  tooManyEntries,     // more than 65,536 entries (2 MiB), the FAT limit
};
// A few words for a message line: "cluster chain loops".
const char* faultText(FatFault fault);

struct FatEntry {
  char name[13];  // "NAME.EXT" as stored, NUL-terminated
  uint8_t attribute;
  uint16_t time;  // packed, as stored
  uint16_t date;
  uint32_t size;
  uint32_t cluster;         // first cluster; 0 for none (or the root, for "..")
  uint32_t longNameOffset;  // in the directory's long-name store
  uint32_t longNameLength;  // UTF-8 bytes; 0: no long name
  uint32_t slot;            // its 32-byte entry in the directory, from 0
  uint32_t firstSlot;       // the first of its long-name entries (slot: none)
};

class FatDirectory {
 public:
  // Empties the directory; `fat32` says whether the high cluster word counts.
  void clear(bool fat32);
  // Decodes the next whole 32-byte entries (a trailing part is ignored).
  // False once the end mark has been met; nothing after it is looked at.
  bool feed(const uint8_t* data, size_t length);

  size_t size() const { return entries_.size(); }
  const FatEntry& operator[](size_t i) const { return entries_[i]; }
  // The long name in UTF-8; empty when the entry has none.
  std::string_view longName(const FatEntry& e) const {
    return std::string_view(longNames_.data() + e.longNameOffset, e.longNameLength);
  }
  // The entry whose 8.3 name is `name` (ASCII letters in either case), or
  // nullptr.
  const FatEntry* find(std::string_view name) const;
  // The entry in slot `slot` was deleted on the image: it goes from the
  // listing too.
  void forget(uint32_t slot);

  // Entries left out because their name holds a byte no DOS name can hold
  // (a control character, a path separator or wildcard, a leading space).
  uint32_t badNames() const { return badNames_; }
  FatFault fault = FatFault::none;

 private:
  void decode(const uint8_t* raw);
  void longNamePart(const uint8_t* raw);
  void finishLongName(const uint8_t* raw, FatEntry& e);

  std::vector<FatEntry> entries_;
  std::vector<char> longNames_;
  bool fat32_ = false;
  bool ended_ = false;
  uint32_t badNames_ = 0;
  // The long name being gathered: the next sequence number expected (0:
  // none), its checksum and its characters.
  uint8_t lfnNext_ = 0;
  uint8_t lfnChecksum_ = 0;
  uint8_t lfnParts_ = 0;
  uint16_t lfnChars_[20 * 13];
  uint32_t slots_ = 0;     // entries decoded so far
  uint32_t lfnStart_ = 0;  // the slot of the long name's first entry
};
