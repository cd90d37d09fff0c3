#include "host/shared/short_names.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/shared/name_encodings.h"

namespace {

bool isShortChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Length of the UTF-8 sequence at s (1 for a byte that starts none), so that
// one character outside the set becomes one "_".
size_t characterLength(const unsigned char* s, size_t remaining) {
  unsigned char c = s[0];
  size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (length > remaining) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Upper-cases `in`, drops spaces and dots, turns every other character
// outside the set into "_", and cuts the result to `limit` characters.
size_t squeeze(std::string_view in, char* out, size_t limit) {
  size_t n = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  for (size_t i = 0; i < in.size() && n < limit;) {
    char c = upperAscii(in[i]);
    if (bytes[i] < 0x80) {
      // One byte, one character: most names have no other.
      if (isShortChar(c)) {
        out[n++] = c;
      } else if (c != ' ' && c != '.') {
        out[n++] = '_';
      }
      ++i;
      continue;
    }
    size_t length = characterLength(bytes + i, in.size() - i);
    out[n++] = '_';
    i += length;
  }
  return n;
}

// True when `upper` (n characters, upper-cased) is a valid short name: the
// test of isValidShortName in one pass.
bool validShortForm(const char* upper, size_t n) {
  size_t dot = n;
  for (size_t i = 0; i < n; ++i) {
    char c = upper[i];
    if (isShortChar(c)) continue;
    if (c != '.' || dot != n) return false;
    dot = i;
  }
  if (dot == n) return n >= 1 && n <= 8;
  return dot >= 1 && dot <= 8 && n - dot - 1 >= 1 && n - dot - 1 <= 3;
}

}  // namespace

bool isValidShortName(std::string_view name) { return name.size() <= 12 && validShortForm(name.data(), name.size()); }

ShortNameAssigner::Key ShortNameAssigner::keyOf(const char* padded) {
  Key key;
  std::memcpy(key.word, padded, sizeof(key.word));
  return key;
}

uint64_t ShortNameAssigner::hashOf(const Key& key) {
  uint64_t h = key.word[0] * 0x9E3779B97F4A7C15ull ^ key.word[1] * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29) ^ (h >> 47);
}

void ShortNameAssigner::clearTaken(size_t size) {
  if (slots_.size() < size) slots_.resize(size, Slot{{{0, 0}}, 0});
  mask_ = size - 1;
  takenCount_ = 0;
  if (++takenGeneration_ == 0) {
    // The generations came round: every slot is cleared once.
    for (Slot& s : slots_) s.generation = 0;
    takenGeneration_ = 1;
  }
}

bool ShortNameAssigner::taken(const Key& key) const {
  for (size_t i = hashOf(key) & mask_;; i = (i + 1) & mask_) {
    if (slots_[i].generation != takenGeneration_) return false;
    if (slots_[i].key == key) return true;
  }
}

void ShortNameAssigner::take(const Key& key) {
  if (2 * (takenCount_ + 1) > mask_ + 1) {
    // The names taken move to a set twice the size.
    std::vector<Slot> kept;
    for (size_t i = 0; i <= mask_; ++i) {
      if (slots_[i].generation == takenGeneration_) kept.push_back(slots_[i]);
    }
    clearTaken((mask_ + 1) * 2);
    for (const Slot& s : kept) {
      size_t i = hashOf(s.key) & mask_;
      while (slots_[i].generation == takenGeneration_) i = (i + 1) & mask_;
      slots_[i] = Slot{s.key, takenGeneration_};
    }
    takenCount_ = kept.size();
  }
  ++takenCount_;
  size_t i = hashOf(key) & mask_;
  while (slots_[i].generation == takenGeneration_) i = (i + 1) & mask_;
  slots_[i] = Slot{key, takenGeneration_};
}

void ShortNameAssigner::Counters::clear(size_t expected) {
  size_t size = 16;
  while (size < expected * 2) size *= 2;
  if (slots_.size() < size) slots_.resize(size, Slot{{{0, 0}}, {0, 0}, 0});
  mask_ = size - 1;
  used_ = 0;
  if (++generation_ == 0) {
    for (Slot& s : slots_) s.generation = 0;
    generation_ = 1;
  }
}

void ShortNameAssigner::Counters::grow() {
  // The texts in use move to a table twice the size.
  std::vector<Slot> kept;
  for (size_t i = 0; i <= mask_; ++i) {
    if (slots_[i].generation == generation_) kept.push_back(slots_[i]);
  }
  size_t size = (mask_ + 1) * 2;
  clear(size / 2);
  for (const Slot& s : kept) {
    size_t i = hashOf(s.key) & mask_;
    while (slots_[i].generation == generation_) i = (i + 1) & mask_;
    slots_[i] = s;
    slots_[i].generation = generation_;
  }
  used_ = kept.size();
}

ShortNameAssigner::Counter& ShortNameAssigner::Counters::at(const Key& key, uint32_t initial) {
  if (2 * (used_ + 1) > mask_ + 1) grow();
  size_t mask = mask_;
  size_t i = hashOf(key) & mask;
  for (; slots_[i].generation == generation_; i = (i + 1) & mask) {
    if (slots_[i].key == key) return slots_[i].counter;
  }
  Slot& s = slots_[i];
  s.key = key;
  s.counter = Counter{initial, 0};
  s.generation = generation_;
  ++used_;
  return s.counter;
}

namespace {

constexpr uint32_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

int digitCount(uint32_t n) {
  int d = 1;
  while (d < 6 && n >= powersOfTen[d]) ++d;
  return d;
}

// Writes the first `length` characters (at most 8) of the 8 at `text` to
// out, NUL-padded to 8, and returns the end of the characters: one word
// masked, not a copy of variable length.
char* put(char* out, const char (&text)[8], size_t length) {
  uint64_t word;
  std::memcpy(&word, text, 8);
  if (length < 8) {
    uint64_t kept = (uint64_t(1) << (8 * length)) - 1;  // the first bytes in memory
    if constexpr (std::endian::native == std::endian::big) kept = ~(~uint64_t(0) >> (8 * length));
    word &= kept;
  }
  std::memcpy(out, &word, 8);
  return out + length;
}

}  // namespace

void ShortNameAssigner::assign(const std::string_view* names, size_t count, ShortName* out) {
  // Tables for as many names as the directory has, up to a size that stays
  // in the cache; a directory of more grows them as they fill.
  constexpr size_t startingNames = 512;
  size_t tableSize = 16;
  while (tableSize < 2 * std::min(count, startingNames)) tableSize *= 2;
  clearTaken(tableSize);
  pending_.clear();
  given_.clear();
  // Pass 1: names that are valid short names once upper-cased. None has a
  // "~", which every alias has: the two passes never take the same text.
  for (size_t i = 0; i < count; ++i) {
    std::string_view name = names[i];
    out[i].text[0] = '\0';
    if (name.size() <= 12) {
      char upper[16] = {};
      for (size_t k = 0; k < name.size(); ++k) upper[k] = upperAscii(name[k]);
      Key key = keyOf(upper);
      if (validShortForm(upper, name.size()) && !taken(key)) {
        take(key);
        std::memcpy(out[i].text, upper, sizeof(out[i].text));
        continue;
      }
    }
    pending_.push_back(uint32_t(i));
  }
  // Pass 2: BASE~n[.EXT] with the smallest n free in the directory.
  lastTilde_.clear(std::min(pending_.size(), startingNames));
  nextFree_.clear(std::min(pending_.size(), startingNames));
  for (size_t p = 0; p < pending_.size(); ++p) {
    // The names come in sorted order, scattered in memory: the ones a few
    // steps ahead are fetched while this one is worked on.
    constexpr size_t ahead = 16;
    if (p + ahead < pending_.size()) {
      std::string_view later = names[pending_[p + ahead]];
      __builtin_prefetch(later.data());
      __builtin_prefetch(later.data() + later.size() - 1);
    }
    uint32_t i = pending_[p];
    std::string_view name = names[i];
    size_t lead = name.find_first_not_of('.');
    name = lead == std::string_view::npos ? std::string_view() : name.substr(lead);
    size_t dot = name.rfind('.');
    char base[8], extension[8];
    size_t baseLength = squeeze(name.substr(0, dot), base, 6);
    size_t extensionLength = dot == std::string_view::npos ? 0 : squeeze(name.substr(dot + 1), extension, 3);
    if (baseLength == 0) base[baseLength++] = '_';
    // The smallest free n for a BASE.EXT only grows as names are taken, so
    // the search for the next one starts after the last n given to it.
    char key[16] = {};
    char* k = put(key, base, baseLength);
    *k++ = '.';
    put(k, extension, extensionLength);
    uint32_t& last = lastTilde_.at(keyOf(key), 0).value;
    for (uint32_t n = last + 1; n < powersOfTen[6];) {
      int digits = digitCount(n);
      size_t keep = baseLength + 1 + size_t(digits) > 8 ? 7 - size_t(digits) : baseLength;
      // Every n below the counter of this alias space is taken already.
      char space[24] = {};
      char* s = put(space, base, keep);
      *s++ = '~';
      *s++ = char('0' + digits);
      *s++ = '.';
      put(s, extension, extensionLength);
      Counter& spaceCounter = nextFree_.at(keyOf(space), powersOfTen[digits - 1]);
      uint32_t& next = spaceCounter.value;
      if (n < next) n = next;
      if (n >= powersOfTen[digits]) continue;  // this space is full
      char candidate[24] = {};
      char* c = put(candidate, base, keep);
      *c++ = '~';
      for (int d = digits - 1; d >= 0; --d) *c++ = char('0' + n / powersOfTen[d] % 10);
      if (extensionLength > 0) {
        *c++ = '.';
        c = put(c, extension, extensionLength);
      }
      // An alias text belongs to one space and one n: above the highest n
      // given in its space, nothing has taken it.
      bool free;
      if (n > spaceCounter.highest) {
        free = true;
      } else {
        for (uint32_t g : given_) {
          char given[16] = {};
          std::memcpy(given, out[g].text, sizeof(out[g].text));  // NUL-padded
          take(keyOf(given));
        }
        given_.clear();
        free = !taken(keyOf(candidate));
      }
      if (n == next) next = n + 1;
      if (!free) {
        ++n;
        continue;
      }
      std::memcpy(out[i].text, candidate, sizeof(out[i].text));
      given_.push_back(i);
      if (n > spaceCounter.highest) spaceCounter.highest = n;
      last = n;
      break;
    }
  }
}
