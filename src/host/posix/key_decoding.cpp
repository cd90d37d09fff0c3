#include "host/posix/key_decoding.h"

#include "platform/pc_keyboard.h"

namespace {

// The key of a CSI or SS3 sequence's final byte (and CSI parameter for '~').
uint8_t scanCodeOfFinal(uint8_t final, int parameter) {
  struct Final {
    uint8_t final;
    uint8_t scan;
  };
  static const Final finals[] = {
      {'A', 0x48}, {'B', 0x50}, {'C', 0x4D}, {'D', 0x4B}, {'H', 0x47}, {'F', 0x4F},
      {'P', 0x3B}, {'Q', 0x3C}, {'R', 0x3D}, {'S', 0x3E}, {'M', 0x1C}, {'Z', 0x0F},
  };
  struct Tilde {
    uint8_t parameter;
    uint8_t scan;
  };
  static const Tilde tildes[] = {
      {1, 0x47},  {2, 0x52},  {3, 0x53},  {4, 0x4F},  {5, 0x49},  {6, 0x51},  {7, 0x47},
      {8, 0x4F},  {11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E}, {15, 0x3F}, {17, 0x40},
      {18, 0x41}, {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, 0x57}, {24, 0x58},
  };
  if (final == '~') {
    for (const Tilde& t : tildes) {
      if (t.parameter == parameter) return t.scan;
    }
    return 0;
  }
  for (const Final& f : finals) {
    if (f.final == final) return f.scan;
  }
  return 0;
}

// The shift flags of an xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl...).
uint8_t shiftOfModifier(int modifier) {
  if (modifier < 2) return 0;
  int bits = modifier - 1;
  return uint8_t(((bits & 1) ? shiftLeftShift : 0) | ((bits & 2) ? shiftAlt : 0) | ((bits & 4) ? shiftCtrl : 0));
}

// A make code with shift flags, through the intercept, into a keystroke.
bool keystrokeOf(uint8_t scan, uint8_t shift, KeyboardIntercept intercept, uint16_t& keystroke) {
  if (intercept != nullptr) {
    uint8_t status = 0;
    scan = intercept(scan, shift, status);
  }
  return translateScanCode(scan, shift, keystroke);
}

}  // namespace

bool findCursorReport(const uint8_t* bytes, size_t length, size_t& at, size_t& size, int& row, int& column) {
  for (size_t start = 0; start + 5 < length + 1; ++start) {
    if (bytes[start] != 0x1B || start + 1 >= length || bytes[start + 1] != '[') continue;
    int values[2] = {0, 0};
    int index = 0;
    size_t i = start + 2;
    bool digits = false;
    for (; i < length; ++i) {
      uint8_t b = bytes[i];
      if (b >= '0' && b <= '9') {
        if (values[index] < 10000) values[index] = values[index] * 10 + (b - '0');
        digits = true;
      } else if (b == ';' && index == 0 && digits) {
        index = 1;
        digits = false;
      } else {
        break;
      }
    }
    if (i < length && bytes[i] == 'R' && index == 1 && digits) {
      at = start;
      size = i + 1 - start;
      row = values[0];
      column = values[1];
      return true;
    }
  }
  return false;
}

size_t decodeKey(const uint8_t* bytes, size_t length, bool complete, KeyboardIntercept intercept, uint16_t& keystroke,
                 bool& valid) {
  valid = false;
  if (length == 0) return 0;
  uint8_t b = bytes[0];
  if (b != 0x1B) {
    uint8_t scan = 0, shift = 0;
    if (keyForCharacter(b, scan, shift)) {
      valid = keystrokeOf(scan, shift, (shift & shiftCtrl) ? intercept : nullptr, keystroke);
    } else {
      keystroke = b;  // a byte no key types: character only, as Alt and the keypad give
      valid = true;
    }
    return 1;
  }
  if (length == 1) {
    if (!complete) return 0;
    valid = keystrokeOf(0x01, 0, nullptr, keystroke);
    return 1;
  }
  uint8_t kind = bytes[1];
  if (kind == 0x1B) {  // Esc twice
    valid = keystrokeOf(0x01, 0, nullptr, keystroke);
    return 1;
  }
  if (kind == 'O' || kind == '[') {
    size_t i = 2;
    if (kind == '[' && i < length && bytes[i] == '[') {
      // Linux console F1-F5: ESC [ [ A..E.
      if (i + 1 >= length) return complete ? length : 0;
      uint8_t f = bytes[i + 1];
      if (f >= 'A' && f <= 'E') valid = keystrokeOf(uint8_t(0x3B + f - 'A'), 0, nullptr, keystroke);
      return i + 2;
    }
    int parameters[2] = {0, 0};
    int count = 0;
    while (i < length && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
      if (bytes[i] == ';') {
        if (count < 1) ++count;
      } else if (bytes[i] >= '0' && bytes[i] <= '9' && parameters[count] < 1000) {
        parameters[count] = parameters[count] * 10 + (bytes[i] - '0');
      }
      ++i;
    }
    while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i >= length) {
      if (!complete) return 0;
      valid = keystrokeOf(0x01, 0, nullptr, keystroke);  // cut short: a lone Esc
      return 1;
    }
    uint8_t final = bytes[i];
    // SS3 carries a modifier alone (ESC O 2 R, Shift-F3 on some terminals).
    int modifier = count > 0 ? parameters[1] : kind == 'O' ? parameters[0] : 0;
    // ESC [ n ; m R is also the terminal's cursor-position report: only
    // row 1 with a modifier (2-16) reads as F3 with Shift, Alt or Ctrl, any
    // other is a report and never a key.
    if (kind == '[' && final == 'R' && count > 0 && (parameters[0] != 1 || modifier < 2 || modifier > 16)) {
      return i + 1;
    }
    uint8_t scan = scanCodeOfFinal(final, kind == 'O' ? 0 : parameters[0]);
    uint8_t shift = shiftOfModifier(modifier);
    if (final == 'Z') shift = shiftLeftShift;  // Shift-Tab
    if (scan != 0) valid = keystrokeOf(scan, shift, nullptr, keystroke);
    return i + 1;
  }
  // Esc and a key: that key with Alt.
  uint8_t scan = 0, shift = 0;
  if (keyForCharacter(kind, scan, shift)) valid = keystrokeOf(scan, shiftAlt, nullptr, keystroke);
  return 2;
}
