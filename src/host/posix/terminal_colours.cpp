#include "host/posix/terminal_colours.h"

#include <cstring>

namespace {

// PC colour n (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey) is ANSI colour pcToAnsi[n]; the table is its own inverse.
constexpr uint8_t pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

uint8_t attributeFromColorFgBg(const char* value) {
  if (value == nullptr) return 0x07;
  // "fg;bg" or "fg;default;bg": the first and the last field.
  const char* last = std::strrchr(value, ';');
  if (last == nullptr) return 0x07;
  auto number = [](const char* s, const char* end) -> int {
    if (s == end) return -1;
    int n = 0;
    for (; s != end; ++s) {
      if (*s < '0' || *s > '9' || n > 15) return -1;
      n = n * 10 + (*s - '0');
    }
    return n <= 15 ? n : -1;
  };
  int fg = number(value, std::strchr(value, ';'));
  int bg = number(last + 1, last + std::strlen(last));
  if (fg < 0 || bg < 0) return 0x07;
  uint8_t pcFg = uint8_t(pcToAnsi[fg & 7] | (fg & 8));
  uint8_t pcBg = uint8_t(pcToAnsi[bg & 7] | (bg & 8));
  return uint8_t((pcBg << 4) | pcFg);
}

std::string sgrFor(uint8_t a, uint8_t normal) {
  if (a == normal) return sgrReset;
  std::string s = "\x1b[0;";
  uint8_t fg = a & 0x0F;
  uint8_t bg = uint8_t(a >> 4);
  if (fg == (normal & 0x0F)) {
    s += "39";
  } else {
    s += std::to_string(((fg & 8) ? 90 : 30) + pcToAnsi[fg & 7]);
  }
  s += ';';
  if (bg == (normal >> 4)) {
    s += "49";
  } else {
    s += std::to_string(((bg & 8) ? 100 : 40) + pcToAnsi[bg & 7]);
  }
  s += 'm';
  return s;
}
