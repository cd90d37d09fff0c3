/*
 * Fills a 34-byte country buffer from the format strings of the user's locale. countryFromLocale
 * finds the locale names in the environment, loads them and passes their strings to
 * countryFromFormats, which does the parsing. That function begins with US values, so a date
 * order, date separator or time separator that the formats do not yield keeps its US value. Date
 * and time may come from one locale and the number characters from another.
 */
#include "host/posix/host_country.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Offsets in the country buffer.
constexpr int dateFormatAt = 0, thousandsAt = 7, decimalAt = 9, dateSeparatorAt = 0x0B, timeSeparatorAt = 0x0D,
              timeFormatAt = 0x11;

void usCountry(uint8_t buffer[34]) {
  buffer[dateFormatAt] = 0;
  buffer[thousandsAt] = ',';
  buffer[decimalAt] = '.';
  buffer[dateSeparatorAt] = '-';
  buffer[timeSeparatorAt] = ':';
  buffer[timeFormatAt] = 0;
}

// A single printable ASCII character, else `fallback`. The separators that
// are one character but not ASCII stand as their ASCII look-alike: the
// no-break spaces (U+00A0, U+2007, U+202F) as a space, the right single
// quotation mark (U+2019, de_CH) as an apostrophe.
char oneCharacter(const char* text, char fallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  auto c = static_cast<unsigned char>(text[0]);
  // The second byte must be the NUL, so longer texts go on to the table and then to the fallback.
  if (c >= 0x20 && c < 0x7F && text[1] == '\0') return char(c);
  static const struct {
    const char* utf8;
    char ascii;
  } lookAlikes[] = {{"\xC2\xA0", ' '}, {"\xE2\x80\x87", ' '}, {"\xE2\x80\xAF", ' '}, {"\xE2\x80\x99", '\''}};
  for (const auto& lookAlike : lookAlikes) {
    if (std::strcmp(text, lookAlike.utf8) == 0) return lookAlike.ascii;
  }
  return fallback;
}

// The locale name in force for a category: LC_ALL, then the category's own
// variable, then LANG.
const char* localeName(const char* categoryVariable) {
  for (const char* name : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, and the next one is tried.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

bool isCLocale(const char* name) {
  // The prefix "C." also takes in names with a character set, such as C.UTF-8.
  return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

}  // namespace

void countryFromFormats(const char* dateFormat, const char* timeFormat, const char* thousands, const char* decimal,
                        bool usDefaults, uint8_t buffer[34]) {
  // The separator offsets lie two apart, so each character stored later has a zero byte after it.
  std::memset(buffer, 0, 34);
  usCountry(buffer);
  if (usDefaults) return;
  // Date order: whichever of day, month and year comes first.
  for (const char* f = dateFormat; f != nullptr && *f != '\0'; ++f) {
    if (*f != '%') continue;
    // Flags and modifiers may stand before the letter: %-d and %Od are both read as d.
    ++f;
    while (*f == 'E' || *f == 'O' || *f == '-' || *f == '_' || *f == '0' || *f == '^') ++f;
    char c = *f;
    int order = -1;
    if (c == 'd' || c == 'e') order = 1;
    if (c == 'm' || c == 'b' || c == 'B' || c == 'h' || c == 'D') order = 0;
    if (c == 'y' || c == 'Y' || c == 'F' || c == 'G') order = 2;
    // Other conversions are passed over: in "%a %d.%m.%Y" the %a is skipped, then %d gives order 1
    // and the separator '.'.
    if (order < 0) {
      // A format ending in a bare % stops here, before the loop could step past its NUL.
      if (c == '\0') break;
      continue;
    }
    buffer[dateFormatAt] = uint8_t(order);
    // %D and %F hold a whole date, so their separator is inside the conversion and not in the
    // character after it.
    char separator = c == 'D' ? '/' : c == 'F' ? '-' : f[1];
    // A space or a byte of a multibyte character is not taken: "%d %b %Y" keeps the '-'.
    if (separator != '\0' && separator != '%' && uint8_t(separator) < 0x7F && separator > ' ') {
      buffer[dateSeparatorAt] = uint8_t(separator);
    }
    break;
  }
  // The clock and the time separator.
  if (timeFormat != nullptr) {
    bool twelve = std::strstr(timeFormat, "%I") != nullptr || std::strstr(timeFormat, "%l") != nullptr ||
                  std::strstr(timeFormat, "%r") != nullptr;
    // 0 is the 12-hour clock, 1 the 24-hour clock.
    buffer[timeFormatAt] = twelve ? 0 : 1;
    const char* hour = std::strpbrk(timeFormat, "%");
    while (hour != nullptr && std::strchr("HIkl", hour[1]) == nullptr) hour = std::strchr(hour + 1, '%');
    // strchr also matches the NUL that ends "HIkl", so the search can stop at a final %. hour[1]
    // is therefore tested before hour[2] is read. %T names no hour by itself and leaves the ':' in
    // place.
    if (hour != nullptr && hour[1] != '\0' && hour[2] != '\0' && hour[2] != '%' && uint8_t(hour[2]) < 0x7F &&
        hour[2] > ' ') {
      buffer[timeSeparatorAt] = uint8_t(hour[2]);
    }
  }
  char decimalChar = oneCharacter(decimal, '.');
  buffer[decimalAt] = uint8_t(decimalChar);
  // The fallback depends on the decimal character so that the two differ: with decimal ',' and no
  // thousands text it is '.'.
  buffer[thousandsAt] = uint8_t(oneCharacter(thousands, decimalChar == ',' ? '.' : ','));
}

void countryFromLocale(uint8_t buffer[34]) {
  const char* timeName = localeName("LC_TIME");
  const char* numericName = localeName("LC_NUMERIC");
  if (isCLocale(timeName) && isCLocale(numericName)) {
    countryFromFormats(nullptr, nullptr, nullptr, nullptr, true, buffer);
    return;
  }
  locale_t timeLocale = isCLocale(timeName) ? nullptr : newlocale(LC_TIME_MASK, timeName, nullptr);
  locale_t numericLocale = isCLocale(numericName) ? nullptr : newlocale(LC_NUMERIC_MASK, numericName, nullptr);
  // A null locale means either a C name or one that could not be loaded; with both null the US
  // values stand.
  if (timeLocale == nullptr && numericLocale == nullptr) {
    countryFromFormats(nullptr, nullptr, nullptr, nullptr, true, buffer);
    return;
  }
  uint8_t us[34];
  countryFromFormats(nullptr, nullptr, nullptr, nullptr, true, us);
  countryFromFormats(timeLocale ? nl_langinfo_l(D_FMT, timeLocale) : "%m/%d/%y",
                     timeLocale ? nl_langinfo_l(T_FMT, timeLocale) : "%I:%M:%S %p",
                     numericLocale ? nl_langinfo_l(THOUSEP, numericLocale) : ",",
                     numericLocale ? nl_langinfo_l(RADIXCHAR, numericLocale) : ".", false, buffer);
  if (timeLocale == nullptr) {
    // A C clock with a national number format: the US date and time.
    buffer[dateFormatAt] = us[dateFormatAt];
    // The format "%m/%d/%y" passed above has set '/', while the US default is '-'.
    buffer[dateSeparatorAt] = us[dateSeparatorAt];
    buffer[timeSeparatorAt] = us[timeSeparatorAt];
    buffer[timeFormatAt] = us[timeFormatAt];
  }
  // Freed only now, because the strings from nl_langinfo_l belong to the locale and were still
  // being read above.
  if (timeLocale != nullptr) freelocale(timeLocale);
  if (numericLocale != nullptr) freelocale(numericLocale);
}
