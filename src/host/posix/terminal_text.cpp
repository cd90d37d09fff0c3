/*
 * Turns program output bytes into what the terminal can display. The locale variables decide
 * whether a terminal counts as UTF-8 or narrow; a descriptor that is no terminal gets raw bytes.
 * For a UTF-8 terminal, each high byte either belongs to a well-formed UTF-8 character, which
 * passes unchanged, or is looked up as code page 437. That choice needs the whole character in
 * view, so a separate check tells how many bytes at the end of a buffer belong to a character
 * still incomplete.
 */
#include "host/posix/terminal_text.h"

#include <unistd.h>

#include <cstdlib>

namespace {

// Code page 437, bytes 80h-FFh, as Unicode code points.
constexpr uint16_t codePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// There is no one-byte form because every code point in the table is at least 80h. U+2502 becomes
// E2 94 82.
void appendUtf8(std::string& out, uint16_t cp) {
  if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character at `at` (2 to 4), 0 when the bytes there
// are none (a stray byte, an overlong form, a surrogate, past U+10FFFF, a
// C1 control) or the text ends inside it.
size_t utf8Length(const uint8_t* s, size_t at, size_t length) {
  uint8_t lead = s[at];
  size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // Must come before the loop, which reads up to s[at + n - 1].
  if (n == 0 || at + n > length) return 0;
  for (size_t k = 1; k < n; ++k) {
    if (!continuation(s[at + k])) return 0;
  }
  uint8_t second = s[at + 1];
  if (lead == 0xC2 && second < 0xA0) return 0;  // U+0080-U+009F
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second > 0x9F) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second > 0x8F) return 0;
  return n;
}

// Finds "utf8" or "utf-8" anywhere in the value, in either case. The && chain stops at the
// terminating NUL, so nothing beyond it is read.
bool namesUtf8(const char* value) {
  if (value == nullptr) return false;
  for (const char* s = value; *s != '\0'; ++s) {
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    if (lower(s[0]) == 'u' && lower(s[1]) == 't' && lower(s[2]) == 'f') {
      size_t k = s[3] == '-' ? 4 : 3;
      if (s[k] == '8') return true;
    }
  }
  return false;
}

}  // namespace

bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang) {
  // The first non-empty value decides alone: LC_ALL=C gives false even when LANG names UTF-8.
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && value[0] != '\0') return namesUtf8(value);
  }
  return false;
}

TerminalCharset terminalCharset(int fd) {
  if (::isatty(fd) != 1) return TerminalCharset::Raw;
  return utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")) ? TerminalCharset::Utf8
                                                                                         : TerminalCharset::Narrow;
}

bool needsTerminalText(const char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (uint8_t(data[i]) >= 0x80) return true;
  }
  return false;
}

void appendTerminalText(std::string& out, const char* data, size_t length, TerminalCharset charset) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length;) {
    uint8_t c = s[i];
    if (c < 0x80 || charset == TerminalCharset::Raw) {
      out += char(c);
      ++i;
    } else if (charset == TerminalCharset::Narrow) {
      // 80h-9Fh are C1 control codes to an 8-bit terminal (9Bh starts a control sequence), so they
      // must not reach it.
      out += c <= 0x9F ? '?' : char(c);
      // UTF-8 is tried first: C3 A9 passes as one character, while C4 C4 is not well-formed and
      // becomes two U+2500 line pieces.
      ++i;
    } else if (size_t n = utf8Length(s, i, length); n != 0) {
      out.append(data + i, n);
      i += n;
    } else {
      appendUtf8(out, codePage437[c - 0x80]);
      ++i;
    }
  }
}

// Steps back over continuation bytes to the nearest lead byte and compares the length it announces
// with the bytes present. A text ending in E2 94 gives 2, since E2 announces three; E2 94 82 gives
// 0.
size_t unfinishedUtf8(const char* data, size_t length) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(data);
  for (size_t back = 1; back <= 3 && back <= length; ++back) {
    uint8_t c = s[length - back];
    if (continuation(c)) continue;
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    return n > back ? back : 0;
  }
  return 0;
}
