/*
 * Turns what Windows reports into the forms the DOS side expects: attributes, short names, times,
 * error codes, environment strings and text. These are free functions that share no state, so they
 * can be called in any order. A time takes two steps: calendarOf splits a 100-nanosecond count
 * into calendar fields, and packWinTime fits local fields into the DOS words. Neither applies a
 * time zone, so the caller has to shift to local time before packing.
 */
#include "host/windows/win_mapping.h"

#include <cstring>

#include "core/dos_date.h"
#include "platform/dos_services.h"

// The attribute is tested first because the tag means something only on a reparse point. Reparse
// points without the surrogate bit stay ordinary entries.
bool isNameSurrogate(const WinFindData& entry) {
  return (entry.attributes & win::fileAttributeReparsePoint) != 0 &&
         (entry.reparseTag & win::reparseTagNameSurrogate) != 0;
}

uint8_t dosAttributesOf(const WinFindData& entry) {
  uint8_t bits =
      uint8_t(entry.attributes & (win::fileAttributeReadOnly | win::fileAttributeHidden | win::fileAttributeSystem |
                                  win::fileAttributeDirectory | win::fileAttributeArchive));
  // Without the directory bit a junction is not taken for a directory to descend into.
  if (isNameSurrogate(entry)) bits &= uint8_t(~attrDirectory);
  return bits;
}

namespace {

// Control bytes are refused before strchr, which would otherwise find the terminating zero of its
// list for c == 0. Bytes from 0x80 up pass, being OEM characters.
bool isDosNameByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr(" \"*+,./:;<=>?[\\]|", c) == nullptr;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

// Splits at the first dot; a second one lands in the extension and fails there, as "A.B.C" does.
// "." and ".." fail on their empty base, "README." on its empty extension. Lower case is accepted.
bool isDosShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (unsigned char c : base) {
    if (!isDosNameByte(c)) return false;
  }
  for (unsigned char c : extension) {
    if (!isDosNameByte(c)) return false;
  }
  return true;
}

// The alias wins whenever there is one, and an unusable alias gives "" without falling back to the
// long name. Only ASCII letters are raised.
std::string shortNameOf(std::string_view oemName, std::string_view oemAlias) {
  std::string name(!oemAlias.empty() ? oemAlias : oemName);
  if (!isDosShortName(name)) return "";
  for (char& c : name) c = upperAscii(c);
  return name;
}

// Years are counted from 1 March, which puts the leap day last. For 0, z is 584694, era 4, doe
// 306, yoe 0, doy 306 and mp 10, giving 1 January 1601. Even the largest 64-bit count stays near
// year 60056, so the year fits 16 bits.
WinTime calendarOf(uint64_t fileTime) {
  // Days since 1601-01-01 to a civil date (the proleptic Gregorian
  // calendar, in 400-year eras starting on 1 March).
  uint64_t seconds = fileTime / 10000000;
  int64_t days = int64_t(seconds / 86400);
  uint64_t rest = seconds % 86400;
  int64_t z = days + 584694;  // days since 0000-03-01
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365: one per 1460 days, less the skipped one per
  // century, and the last day of the era.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // civil year.
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  WinTime t;
  t.year = uint16_t(year);
  t.month = uint16_t(month);
  t.day = uint16_t(day);
  t.hour = uint16_t(rest / 3600);
  t.minute = uint16_t(rest / 60 % 60);
  t.second = uint16_t(rest % 60);
  return t;
}

// Years outside the DOS range are clamped to its first or last moment. The last one ends in 58
// because DOS stores seconds in steps of two.
void packWinTime(const WinTime& local, uint16_t& date, uint16_t& time) {
  if (local.year < dosFirstYear) {
    date = packDate(dosFirstYear, 1, 1);
    time = 0;
    return;
  }
  if (local.year > dosLastYear) {
    date = packDate(dosLastYear, 12, 31);
    time = packTime(23, 59, 58);
    return;
  }
  date = packDate(local.year, local.month, local.day);
  time = packTime(local.hour, local.minute, local.second);
}

// The first four codes have the same numbers in DOS and pass unchanged; an unlisted error becomes
// access denied.
uint16_t dosErrorOfWin32(uint32_t error) {
  switch (error) {
    case win::errorFileNotFound:
    case win::errorPathNotFound:
    case win::errorAccessDenied:
    case win::errorNoMoreFiles: return uint16_t(error);
    case win::errorNotReady: return 21;  // drive not ready
    case win::errorSharingViolation: return 32;
    case win::errorInvalidName:
    case win::errorBadNetPath: return dosPathNotFound;
    case win::errorDirNotEmpty: return dosAccessDenied;  // as DOS answers 3Ah on a full directory
    default: return dosAccessDenied;
  }
}

uint16_t dosErrorOfChildStart(uint32_t error) {
  switch (error) {
    case win::errorFileNotFound:
    case win::errorPathNotFound: return 2;
    case win::errorAccessDenied: return 5;
    case 8:               // ERROR_NOT_ENOUGH_MEMORY
    case 14: return 8;    // ERROR_OUTOFMEMORY
    case 11:              // ERROR_BAD_FORMAT
    case 193: return 11;  // ERROR_BAD_EXE_FORMAT
    default: return 31;
  }
}

// Builds "NAME=value" strings, each ended by a zero, with a further zero closing the block. With
// replacePath, "Path=C:\x" becomes "PATH=" plus dosPath; if the input has no PATH, none is added.
std::string dosEnvironmentBlock(std::string_view oemStrings, bool replacePath, const std::string& dosPath) {
  std::string block;
  size_t start = 0;
  while (start < oemStrings.size()) {
    size_t end = oemStrings.find('\0', start);
    if (end == std::string_view::npos) end = oemStrings.size();
    std::string_view entry = oemStrings.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) break;
    size_t equals = entry.find('=');
    if (equals == 0 || equals == std::string_view::npos) continue;  // "=C:=C:\dir" and the like
    std::string name(entry.substr(0, equals));
    for (char& c : name) c = upperAscii(c);
    block += name;
    block += '=';
    if (replacePath && name == "PATH") {
      block += dosPath;
    } else {
      block += entry.substr(equals + 1);
    }
    block += '\0';
  }
  block += '\0';
  return block;
}

// The result is a view into commandLine and lives no longer than its text. From "C:\a b\d.exe" /x,
// with the quotes, it is /x; an unclosed quote leaves it empty.
std::wstring_view commandTailOf(std::wstring_view commandLine) {
  size_t i = 0;
  bool quoted = false;
  // The program name as the C runtime reads it: up to the first blank
  // outside double quotes.
  for (; i < commandLine.size(); ++i) {
    wchar_t c = commandLine[i];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
  }
  while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return commandLine.substr(i);
}

// "=D:=D:\dir" sets directories[3] to "D:\dir". Slots without an entry keep what the caller put
// there, and a later duplicate wins.
void perDriveDirectories(std::wstring_view environmentStrings, std::wstring directories[26]) {
  size_t start = 0;
  while (start < environmentStrings.size()) {
    size_t end = environmentStrings.find(L'\0', start);
    if (end == std::wstring_view::npos) end = environmentStrings.size();
    std::wstring_view entry = environmentStrings.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) break;
    // "=D:=D:\dir"
    if (entry.size() >= 4 && entry[0] == L'=' && entry[2] == L':' && entry[3] == L'=') {
      wchar_t letter = entry[1];
      if (letter >= L'a' && letter <= L'z') letter = wchar_t(letter - 32);
      if (letter >= L'A' && letter <= L'Z') directories[letter - L'A'] = std::wstring(entry.substr(4));
    }
  }
}

namespace {

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

void appendWide(std::wstring& out, uint32_t code) {
  // Where wchar_t has 16 bits, a code past 0xFFFF needs a surrogate pair: 0x1F600 becomes D83D
  // DE00.
  if constexpr (sizeof(wchar_t) == 2) {
    if (code >= 0x10000) {
      code -= 0x10000;
      out += wchar_t(0xD800 + (code >> 10));
      out += wchar_t(0xDC00 + (code & 0x3FF));
      return;
    }
  }
  out += wchar_t(code);
}

}  // namespace

// Joins surrogate pairs into one code before encoding; a lone half becomes U+FFFD, so the output
// never holds an encoded surrogate.
std::string utf8Of(std::wstring_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = uint32_t(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && uint32_t(text[i + 1]) >= 0xDC00 &&
        uint32_t(text[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::wstring wideOfUtf8(std::string_view text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    auto c = uint8_t(text[i]);
    // -1 marks a byte that cannot start a sequence, such as a stray continuation byte.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool good = extra >= 0 && i + size_t(extra) < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; good && k <= extra; ++k) {
      if (i + size_t(k) >= text.size() || (uint8_t(text[i + size_t(k)]) & 0xC0) != 0x80) {
        good = false;
      } else {
        code = (code << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
      }
    }
    if (!good) {
      appendWide(out, 0xFFFD);
      // Skips only the bad byte and tries again at the next, so E2 82 41 yields two U+FFFD and
      // then "A".
      ++i;
      continue;
    }
    appendWide(out, code);
    i += size_t(extra) + 1;
  }
  return out;
}

std::wstring upperAsciiWide(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'a' && c <= L'z') c = wchar_t(c - 32);
  }
  return out;
}
