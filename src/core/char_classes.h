// The character classes every scanner of the command tail and of the DELVER
// variable tests characters with.
#pragma once
#include <cstdint>

inline bool isEndOfText(char c) { return c == '\0' || c == '\r'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isSwitchSeparator(char c) { return c == '/' || c == '-' || c == ',' || c == ' ' || c == '\t'; }
// A separator or the end: what ends most switch forms.
inline bool isSeparatorOrEnd(char c) { return isSwitchSeparator(c) || isEndOfText(c); }
inline bool isRangeSeparator(char c) { return c == ',' || c == ';' || c == '~'; }
inline bool isArgumentMark(char c) { return c == ':' || c == '='; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool startsRange(char c) { return isDigit(c) || isRangeSeparator(c) || c == '?' || isArgumentMark(c); }
inline bool isDateSeparator(char c) { return c == '-' || c == '/' || c == '.'; }
inline bool isTimeSeparator(char c) { return c == ':' || c == '.'; }
inline bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
inline char toUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char toLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
// 0-15 for a hexadecimal digit, -1 for anything else.
inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
