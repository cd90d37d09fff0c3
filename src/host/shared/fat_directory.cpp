/*
 * Decodes raw directory bytes into a list of entries with short and long names. clear starts a
 * directory, then feed may be called repeatedly with successive pieces, and decode sorts each
 * 32-byte slot into end mark, deleted, long-name part, label or real entry. Long-name parts
 * collect in shared state until the short entry after them claims them through finishLongName, so
 * slots must arrive in stored order. UTF-8 names lie in one common store that entries refer to by
 * offset and length.
 */
#include "host/shared/fat_directory.h"

#include <cstring>

#include "host/shared/name_encodings.h"

namespace {

constexpr uint8_t longNameAttribute = 0x0F;
constexpr uint8_t volumeLabelBit = 0x08;
// Where the 13 characters of a long-name entry lie.
constexpr uint8_t longNameCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }

// The checksum a long name carries of the 11 name bytes as stored.
uint8_t shortNameChecksum(const uint8_t* name) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the next byte modulo 256: a sum of 01h becomes 80h
  // before the addition.
  for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

// A byte that no DOS short name holds; a space is padding.
bool forbiddenNameByte(uint8_t c) { return c < 0x20 || c == 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr; }

// "NAME    EXT" as "NAME.EXT"; false when the name holds a forbidden byte.
bool formatShortName(const uint8_t* raw, char out[13]) {
  // The dot entries come first because '.' is a forbidden byte below and would get them refused.
  if (std::memcmp(raw, ".          ", 11) == 0 || std::memcmp(raw, "..         ", 11) == 0) {
    std::memset(out, 0, 13);
    std::memcpy(out, raw, raw[1] == '.' ? 2 : 1);
    return true;
  }
  if (raw[0] == ' ') return false;
  uint8_t bytes[11];
  std::memcpy(bytes, raw, 11);
  // Changed in the copy only, since the long-name checksum is taken over the raw bytes.
  if (bytes[0] == 0x05) bytes[0] = 0xE5;
  for (uint8_t c : bytes) {
    if (forbiddenNameByte(c)) return false;
  }
  // Only trailing spaces are padding, so inner ones stay. "README  TXT" becomes "README.TXT"; the
  // longest result, 8 + 1 + 3 characters and the NUL, just fills the 13 bytes.
  int baseLength = 8, extensionLength = 3;
  while (baseLength > 0 && bytes[baseLength - 1] == ' ') --baseLength;
  while (extensionLength > 0 && bytes[8 + extensionLength - 1] == ' ') --extensionLength;
  size_t at = 0;
  std::memcpy(out, bytes, size_t(baseLength));
  at = size_t(baseLength);
  if (extensionLength > 0) {
    out[at++] = '.';
    std::memcpy(out + at, bytes + 8, size_t(extensionLength));
    at += size_t(extensionLength);
  }
  out[at] = '\0';
  return true;
}

// Appends the UCS-2 characters (with surrogate pairs) as UTF-8; false on a
// lone surrogate.
bool appendUtf8(const uint16_t* chars, size_t count, std::vector<char>& out) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t cp = chars[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= count || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF) return false;
      // D83Dh DE00h gives 10000h + F400h + 200h = 1F600h; the increment consumes the second half
      // of the pair.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

}  // namespace

const char* faultText(FatFault fault) {
  switch (fault) {
    case FatFault::none: return "no fault";
    case FatFault::clusterOutOfRange: return "cluster number out of range";
    case FatFault::chainLoops: return "cluster chain loops";
    case FatFault::pastEnd: return "runs past the end of the image";
    case FatFault::readError: return "image cannot be read";
    case FatFault::tooManyEntries: return "more than 65,536 entries";
  }
  return "fault";
}

void FatDirectory::clear(bool fat32) {
  entries_.clear();
  longNames_.clear();
  fat32_ = fat32;
  ended_ = false;
  badNames_ = 0;
  // With this at 0 the old long-name characters and checksum are ignored until a new run begins,
  // so they need no reset.
  lfnNext_ = 0;
  slots_ = 0;
  fault = FatFault::none;
}

bool FatDirectory::feed(const uint8_t* data, size_t length) {
  // The long-name state and slot count carry over between calls, so a run may span two pieces. A
  // piece should be a multiple of 32 bytes, as a cut entry is not kept for the next call.
  for (size_t at = 0; !ended_ && at + 32 <= length; at += 32, ++slots_) decode(data + at);
  return !ended_;
}

void FatDirectory::decode(const uint8_t* raw) {
  if (raw[0] == 0x00) {
    ended_ = true;
    return;
  }
  uint8_t attribute = raw[11];
  if (raw[0] == 0xE5) {
    lfnNext_ = 0;  // deleted: whatever long name came before is no one's
    return;
  }
  // Must precede the label test, because 0Fh contains the label bit too.
  if ((attribute & 0x3F) == longNameAttribute) {
    longNamePart(raw);
    return;
  }
  if (attribute & volumeLabelBit) {
    lfnNext_ = 0;
    return;
  }
  FatEntry e = {};
  if (!formatShortName(raw, e.name)) {
    ++badNames_;
    lfnNext_ = 0;
    return;
  }
  e.attribute = attribute;
  e.time = le16(raw + 22);
  e.date = le16(raw + 24);
  e.size = le32(raw + 28);
  e.cluster = le16(raw + 26) | (fat32_ ? uint32_t(le16(raw + 20)) << 16 : 0);
  e.slot = slots_;
  e.firstSlot = slots_;
  finishLongName(raw, e);
  entries_.push_back(e);
}

void FatDirectory::longNamePart(const uint8_t* raw) {
  // A first byte of 43h opens a run of three parts; 02h and then 01h must follow.
  uint8_t sequence = raw[0] & 0x1F;
  bool first = (raw[0] & 0x40) != 0;
  bool valid = sequence >= 1 && sequence <= 20 && raw[12] == 0 && le16(raw + 26) == 0;
  if (first) {
    lfnNext_ = 0;
    if (!valid) return;
    lfnParts_ = sequence;
    lfnChecksum_ = raw[13];
    lfnStart_ = slots_;
    std::fill(lfnChars_, lfnChars_ + 20 * 13, 0xFFFF);
  } else if (!valid || lfnNext_ == 0 || sequence != lfnNext_ || raw[13] != lfnChecksum_) {
    lfnNext_ = 0;  // out of sequence: no long name
    return;
  }
  // Parts arrive last first but are stored in reading order: part 3 fills characters 26 to 38.
  uint16_t* chars = lfnChars_ + (sequence - 1) * 13;
  for (int i = 0; i < 13; ++i) chars[i] = le16(raw + longNameCharOffsets[i]);
  lfnNext_ = uint8_t(sequence - 1);
  // 0 already means "no run", so a complete one needs its own mark; no sequence number can equal
  // FFh.
  if (lfnNext_ == 0) lfnNext_ = 0xFF;  // complete: waits for its entry
}

void FatDirectory::finishLongName(const uint8_t* raw, FatEntry& e) {
  bool complete = lfnNext_ == 0xFF;
  // Cleared before the checks, so a run is offered to one entry only, even when it does not match.
  lfnNext_ = 0;
  if (!complete || shortNameChecksum(raw) != lfnChecksum_) return;
  e.firstSlot = lfnStart_;  // its entries, whether the name can be shown or not
  size_t count = 0;
  while (count < size_t(lfnParts_) * 13 && lfnChars_[count] != 0x0000) ++count;
  // Twenty parts could hold 260 characters, hence the separate limit.
  if (count == 0 || count > 255) return;
  size_t start = longNames_.size();
  if (!appendUtf8(lfnChars_, count, longNames_)) {
    // Drops the bytes added before the lone surrogate; the entry keeps its short name and its
    // firstSlot.
    longNames_.resize(start);
    return;
  }
  e.longNameOffset = uint32_t(start);
  e.longNameLength = uint32_t(longNames_.size() - start);
}

const FatEntry* FatDirectory::find(std::string_view name) const {
  // Also keeps the index into e.name within its 13 bytes in the loop below.
  if (name.size() >= sizeof(FatEntry::name)) return nullptr;
  for (const FatEntry& e : entries_) {
    // Up to the first difference; the stored name ends where `name` does.
    size_t i = 0;
    while (i < name.size() && e.name[i] != '\0' && upperAscii(e.name[i]) == upperAscii(name[i])) ++i;
    if (i == name.size() && e.name[i] == '\0') return &e;
  }
  return nullptr;
}

void FatDirectory::forget(uint32_t slot) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].slot == slot) {
      // The name's bytes stay in longNames_, so the offsets of other entries remain valid, and
      // their slot numbers do not change. Pointers from find to this entry or later ones do become
      // invalid.
      entries_.erase(entries_.begin() + long(i));
      return;
    }
  }
}
