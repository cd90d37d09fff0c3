#include "output/fields.h"

#include <cstring>

#include "core/dos_date.h"
#include "core/program.h"
#include "output/console.h"
#include "output/pieces.h"

namespace {

// The month by name, or a space and two digits when out of range.
void putMonth(Program& p, unsigned month) {
  if (month >= 1 && month <= 12) {
    putMessage(p, monthNames + 4 * (month - 1));
  } else {
    putChar(p, ' ');
    putTwoDigits(p, month, false);
  }
}

void putYear(Program& p, unsigned year) { putNumber(p, year, false); }

}  // namespace

void putNumber(Program& p, uint64_t value, bool separators) {
  char digits[32];  // twenty digits and six separators at most
  int count = 0;
  uint64_t v = value;
  int inGroup = 0;
  do {
    if (inGroup == 3 && separators) {
      digits[count++] = p.opt.country.thousandsSeparator;
      inGroup = 0;
    }
    digits[count++] = char('0' + v % 10);
    v /= 10;
    ++inGroup;
  } while (v != 0);
  for (int pad = p.fields.numberWidth - count; pad > 0; --pad) putChar(p, uint8_t(p.fields.numberPad));
  while (count > 0) putChar(p, uint8_t(digits[--count]));
  p.fields.numberWidth = 0;
  p.fields.numberPad = ' ';
}

void putTwoDigits(Program& p, unsigned value, bool leadingSpace) {
  value %= 100;
  unsigned tens = value / 10;
  putChar(p, (tens == 0 && leadingSpace) ? ' ' : uint8_t('0' + tens));
  putChar(p, uint8_t('0' + value % 10));
}

void putHundredths(Program& p, uint8_t fraction) {
  unsigned scaled = unsigned(fraction) * 100;
  unsigned h = scaled / 256;
  if ((scaled & 0xFF) >= 128 && h < 99) ++h;
  putChar(p, uint8_t(p.opt.country.decimalSeparator));
  putTwoDigits(p, h, false);
}

bool putItemNumber(Program& p, bool zeros, char next) {
  bool used = next >= '0' && next <= '9';
  if (used) p.fields.numberWidth = next == '0' ? 10 : uint8_t(next - '0');
  p.fields.numberPad = zeros ? '0' : ' ';
  putNumber(p, p.display.itemsFound + 1, false);
  return used;
}

void putSizeBytes(Program& p) {
  if (itemIsDirectory(p)) return putSpaces(p, 13);
  p.fields.numberWidth = 13;
  putNumber(p, p.walk.findEntry.size, true);
}

void putPlainSize(Program& p) {
  if (itemIsDirectory(p)) return putSpaces(p, 10);
  p.fields.numberWidth = 10;
  putNumber(p, p.walk.findEntry.size, false);
}

void putSizeKM(Program& p) {
  if (itemIsDirectory(p)) return putSpaces(p, 9);
  putKMForm(p, p.walk.findEntry.size);
}

void putKMForm(Program& p, uint64_t size) {
  uint64_t whole;
  uint8_t fraction;
  const char* unit;
  if (size < 0x100000) {
    whole = size >> 10;
    fraction = uint8_t((size >> 2) & 0xFF);
    unit = " K$";
  } else {
    whole = size >> 20;
    fraction = uint8_t((size >> 12) & 0xFF);
    unit = " M$";
  }
  p.fields.numberWidth = 4;
  putNumber(p, whole, false);
  putHundredths(p, fraction);
  putMessage(p, unit);
}

void putSizeTotal(Program& p, uint64_t total) {
  putNumber(p, total, true);
  putMessage(p, total == 1 ? " byte   $" : " bytes  $");
  putKMForm(p, total);
  endLine(p);
}

void putDate(Program& p) {
  uint16_t date = p.walk.findEntry.date;
  if (date == 0) return putSpaces(p, 11);
  auto [year, month, day] = unpackDate(date);
  switch (p.opt.country.dateFormat) {
    case 1:  // day month year
      putTwoDigits(p, day, true);
      putChar(p, ' ');
      putMonth(p, month);
      putChar(p, ' ');
      putYear(p, year);
      break;
    case 2:  // year-month-day
      putChar(p, ' ');
      putYear(p, year);
      putChar(p, '-');
      putTwoDigits(p, month, false);
      putChar(p, '-');
      putTwoDigits(p, day, false);
      break;
    default:  // month day year
      putMonth(p, month);
      putChar(p, ' ');
      putTwoDigits(p, day, true);
      putChar(p, ' ');
      putYear(p, year);
      break;
  }
}

void putTime(Program& p) {
  uint16_t time = p.walk.findEntry.time;
  auto [hours, minutes, seconds] = unpackTime(time);
  char suffix = ' ';
  if (p.opt.country.timeFormat == 0) {
    // Midnight is 12 a.m.: the afternoon test looks at the hour as stored.
    suffix = hours >= 12 ? 'p' : 'a';
    if (hours == 0) hours = 12;
    if (hours > 12) hours -= 12;
  }
  const uint8_t separator = uint8_t(p.opt.country.timeSeparator);
  putTwoDigits(p, hours, true);
  putChar(p, separator);
  putTwoDigits(p, minutes, false);
  putChar(p, separator);
  putTwoDigits(p, seconds, false);
  putChar(p, uint8_t(suffix));
}

void putAttributes(Program& p) {
  char* t = p.fields.attributeTemplate;
  std::memcpy(t, attributeTemplateDefault, sizeof(attributeTemplateDefault));
  const uint8_t attribute = p.walk.findEntry.attribute;
  for (int i = 0; i < 4; ++i) t[3 * i] = (attribute & attributeTemplateBits[i]) ? '+' : '-';
  putCharacters(p, t, sizeof(attributeTemplateDefault) - 1);
}

void putAttributeBits(Program& p) {
  const uint8_t attribute = p.walk.findEntry.attribute;
  for (size_t i = 0; i < sizeof(attributeLetterBits); ++i)
    putChar(p, (attribute & attributeLetterBits[i]) ? uint8_t(attributeLetters[i]) : uint8_t('.'));
}

bool longNameLookup(Program& p) {
  FieldState& f = p.fields;
  if (!p.opt.lfnAvailable || f.lfnScratch == nullptr || f.lfnScratchSize == 0) return false;
  if (f.longNameFetched) return true;
  if (!p.dos.getLongPathName(p.walk.pathWork.get(), f.lfnScratch, f.lfnScratchSize)) return false;
  f.lfnScratch[f.lfnScratchSize - 1] = '\0';  // never read past the scratch area
  f.longNameFetched = true;
  return true;
}

void putLongPath(Program& p) {
  if (!longNameLookup(p)) return putFullPath(p);
  const char* path = p.fields.lfnScratch;
  putQuoted(p, path, std::strlen(path), QuoteCut::KeepFront);
}

void putLongDirectory(Program& p) {
  if (!longNameLookup(p)) return putDirectoryWithBackslash(p);
  const char* path = p.fields.lfnScratch;
  const char* last = std::strrchr(path, '\\');
  if (last == nullptr || last == path) return putDirectoryWithBackslash(p);
  putQuoted(p, path, size_t(last - path) + 1, QuoteCut::KeepBack);
}

void putLongName(Program& p) {
  if (!longNameLookup(p)) return putName(p);
  const char* path = p.fields.lfnScratch;
  const char* last = std::strrchr(path, '\\');
  if (last == nullptr || last == path) return putName(p);
  putQuoted(p, last + 1, std::strlen(last + 1), QuoteCut::KeepFront);
}

namespace {

// Long names from the host may be UTF-8: a column is a character, and a
// continuation byte (10xxxxxx) belongs to the character before it.
bool startsCharacter(char c) { return (uint8_t(c) & 0xC0) != 0x80; }

size_t columnsOf(const char* text, size_t length) {
  size_t columns = 0;
  for (size_t i = 0; i < length; ++i) columns += startsCharacter(text[i]);
  return columns;
}

// Bytes of the first `columns` characters.
size_t frontBytes(const char* text, size_t length, size_t columns) {
  size_t i = 0;
  for (; i < length; ++i) {
    if (startsCharacter(text[i]) && columns-- == 0) break;
  }
  return i;
}

// Offset of the last `columns` characters.
size_t backOffset(const char* text, size_t length, size_t columns) {
  size_t i = length;
  while (i > 0 && columns > 0) {
    --i;
    if (startsCharacter(text[i])) --columns;
  }
  return i;
}

// The quotation marks around a long name: written by the code, not taken
// from the name (the command check tells them apart).
void putQuotationMark(Program& p) {
  OriginScope quote(p.commands, CharOrigin::CodeQuote);
  putChar(p, '"');
}

}  // namespace

// A shortened field is w - o - 1 columns: two quotes, three full stops and
// w - o - 6 characters of the text, so it ends before the last column.
void putQuoted(Program& p, const char* text, size_t length, QuoteCut cut) {
  const size_t o = p.fields.longNameColumn, w = p.pager.screenColumns;
  putQuotationMark(p);
  if (!p.opt.fitLongNames || o + columnsOf(text, length) + 2 < w) {
    putCharacters(p, text, length);
  } else {
    // A line too narrow for any of the text keeps only the full stops.
    size_t kept = w > o + 6 ? w - o - 6 : 0;
    if (cut == QuoteCut::KeepFront) {
      putCharacters(p, text, frontBytes(text, length, kept));
      putMessage(p, "...$");
    } else {
      putMessage(p, "...$");
      size_t from = backOffset(text, length, kept);
      putCharacters(p, text + from, length - from);
    }
  }
  putQuotationMark(p);
}
