/*
 * Translates both ways through the same tables. From scan code to keystroke, Ctrl is tested before
 * Alt and Alt before Shift, so the first one held decides the result. The reverse settles a few
 * editing keys first, then searches the tables upward from scan code 1. Neither direction keeps
 * state between calls.
 */
#include "platform/pc_keyboard.h"

namespace {

// Characters of the make codes 00h-39h without and with Shift; 0 where the
// key gives no character (shift keys).
constexpr char normalRow[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char shiftedRow[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
// The 58 entries for 00h-39h and the literal's own NUL make 3Bh. normalRow is split after \x1b
// because the digits that follow would otherwise join the hex escape.
static_assert(sizeof(normalRow) == 0x3B && sizeof(shiftedRow) == 0x3B);
constexpr uint8_t rowEnd = 0x3A;

// Control characters of the keys that have one besides the letters.
struct CtrlKey {
  uint8_t scanCode;
  uint16_t keystroke;
};
constexpr CtrlKey ctrlKeys[] = {
    {0x01, 0x011B}, {0x03, 0x0300}, {0x07, 0x071E}, {0x0C, 0x0C1F}, {0x0E, 0x0E7F}, {0x1A, 0x1A1B},
    {0x1B, 0x1B1D}, {0x1C, 0x1C0A}, {0x2B, 0x2B1C}, {0x39, 0x3920}, {0x46, 0x0000},  // Ctrl-Break
};

// The keys of the normal row that Ctrl turns into control characters.
bool isLowerCaseLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// keystroke is written only when the result is true.
bool translateScanCode(uint8_t scan, uint8_t shift, uint16_t& keystroke) {
  if (scan == 0 || scan >= 0x80 || scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38) {
    return false;
  }
  bool functionKey = scan >= 0x3B && scan <= 0x44;
  if (shift & shiftCtrl) {
    if (scan < rowEnd && isLowerCaseLetter(normalRow[scan])) {
      // Letters count from 1: Ctrl-C, scan code 2Eh, gives 'c' - 'a' + 1 = 3, so 2E03h.
      keystroke = uint16_t((scan << 8) | (normalRow[scan] - 'a' + 1));
      return true;
    }
    for (const CtrlKey& key : ctrlKeys) {
      if (key.scanCode == scan) {
        keystroke = key.keystroke;
        return true;
      }
    }
    if (functionKey) {
      // Ctrl-F1 is 3Bh + 23h = 5Eh, so 5E00h; AL is 0 because the key has no character.
      keystroke = uint16_t((scan + 0x23) << 8);
      return true;
    }
    return false;
  }
  if (shift & shiftAlt) {
    if (functionKey) {
      keystroke = uint16_t((scan + 0x2D) << 8);
      return true;
    }
    keystroke = uint16_t(scan << 8);
    return true;
  }
  if (scan < rowEnd) {
    char c = (shift & 0x03) ? shiftedRow[scan] : normalRow[scan];
    keystroke = uint16_t((scan << 8) | uint8_t(c));
    return true;
  }
  if (functionKey && (shift & 0x03)) {
    // Shift-F1 is 3Bh + 19h = 54h, so 5400h; without Shift, F1 reaches the last assignment as
    // 3B00h.
    keystroke = uint16_t((scan + 0x19) << 8);
    return true;
  }
  if (scan == 0x45 || scan == 0x46) return false;  // Num Lock, Scroll Lock
  if (scan == 0x57 || scan == 0x58) {              // F11, F12
    keystroke = uint16_t((scan + 0x2E) << 8);
    return true;
  }
  keystroke = uint16_t(scan << 8);  // function, cursor and keypad keys
  return true;
}

bool keyForCharacter(uint8_t c, uint8_t& scan, uint8_t& shift) {
  if (c >= 0x80) return false;
  shift = 0;
  switch (c) {
    case 0x0D: scan = 0x1C; return true;  // Enter
    case 0x0A:
      scan = 0x1C;
      shift = shiftCtrl;
      return true;  // Ctrl-Enter
    case 0x08:
    case 0x7F: scan = 0x0E; return true;  // Backspace
    case 0x09: scan = 0x0F; return true;  // Tab
    case 0x1B: scan = 0x01; return true;  // Esc
    default: break;
  }
  // The lowest scan code wins: '*' is found as Shift with 09h before the keypad key 37h is
  // reached. Testing c against 0 keeps the empty entries from matching.
  for (uint8_t s = 1; s < rowEnd; ++s) {
    if (uint8_t(normalRow[s]) == c && c != 0) {
      scan = s;
      return true;
    }
    if (uint8_t(shiftedRow[s]) == c && c != 0) {
      scan = s;
      shift = shiftLeftShift;
      return true;
    }
  }
  if (c < 0x20) {
    shift = shiftCtrl;
    if (c >= 0x01 && c <= 0x1A) {
      for (uint8_t s = 1; s < rowEnd; ++s) {
        if (normalRow[s] == char('a' + c - 1)) {
          scan = s;
          return true;
        }
      }
    }
    for (const CtrlKey& key : ctrlKeys) {
      // NUL comes out as Ctrl with 03h, the first entry whose low byte is 0. The Ctrl-Break entry
      // also holds 0 there but types no character, so it is passed over.
      if (key.scanCode != 0x46 && (key.keystroke & 0xFF) == c) {
        scan = key.scanCode;
        return true;
      }
    }
  }
  return false;
}
