/*
 * Turns 8.3 names into their fixed-width FCB form, compares such forms position by position, and
 * decides by strict UTF-8 decoding whether a host name can be shown. The functions keep no state
 * between calls.
 */
#include "host/shared/name_encodings.h"

#include <cstdint>
#include <cstring>

void toFcb(std::string_view name, char out[11]) {
  std::memset(out, ' ', 11);
  // The last dot splits the name; without one, the whole name is the base and the extension stays
  // blank.
  size_t dot = name.rfind('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [](std::string_view part, char* to, size_t width) {
    for (size_t i = 0, k = 0; i < part.size() && k < width; ++i) {
      if (part[i] == '*') {
        while (k < width) to[k++] = '?';
      } else {
        to[k++] = upperAscii(part[i]);
      }
    }
  };
  fill(base, out, 8);
  fill(extension, out + 8, 3);
}

bool fcbMatches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    // Only the pattern's '?' is wild, and it also matches padding: "A?.TXT" finds "A.TXT".
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool isShowableName(std::string_view name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '$' || c == '`') return false;
      ++i;
      continue;
    }
    size_t length;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The least code point for each sequence length, which refuses overlong forms: C0 AF decodes
    // to 0x2F, below the 0x80 needed for two bytes.
    static const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x80 && cp <= 0x9F) return false;  // C1 controls
    // Bidirectional embeddings, overrides and isolates: a listing must read
    // in the order it is written.
    if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return false;
    i += length;
  }
  return n > 0;
}
