// Country information of the POSIX host from the locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/posix/host_country.h"

namespace {

TEST(PosixCountry, FromTheFormatsOfTheLocale) {
  struct Case {
    const char *date, *time, *thousands, *decimal;
    bool us;
    uint8_t dateFormat, dateSeparator, thousandsSeparator, decimalSeparator, timeSeparator, clock;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, true, 0, '-', ',', '.', ':', 0},  // C and POSIX
      {"%m/%d/%Y", "%r", ",", ".", false, 0, '/', ',', '.', ':', 0},         // en_US
      {"%d.%m.%Y", "%T", ".", ",", false, 1, '.', '.', ',', ':', 1},         // de_DE
      {"%d/%m/%y", "%H:%M:%S", ",", ".", false, 1, '/', ',', '.', ':', 1},   // en_GB
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M", ",", ".", false, 2, '-', ',', '.', ':', 1},
      {"%F", "%H.%M.%S", "\xE2\x80\xAF", ",", false, 2, '-', ' ', ',', '.', 1},
      {"%d-%m-%Y", "%T", "", ",", false, 1, '-', '.', ',', ':', 1},
      // Separators of one character outside ASCII, and an empty one
      {"%d.%m.%Y", "%T", "\xE2\x80\x99", ".", false, 1, '.', '\'', '.', ':', 1},  // de_CH
      {"%d.%m.%Y", "%T", "'", ".", false, 1, '.', '\'', '.', ':', 1},
      {"%d/%m/%Y", "%T", "\xC2\xA0", ",", false, 1, '/', ' ', ',', ':', 1},
      {"%d/%m/%Y", "%T", "\xE2\x80\x87", ",", false, 1, '/', ' ', ',', ':', 1},
      {"%d/%m/%Y", "%T", "", ".", false, 1, '/', ',', '.', ':', 1},
      {"%d/%m/%Y", "%T", "\xE2\x80\x94", ".", false, 1, '/', ',', '.', ':', 1},  // no look-alike
  };
  // An empty thousands separator, or one with no ASCII look-alike, gives way to the one of comma
  // and period that is not the decimal separator: "" with "," gives '.', and "" with "." gives
  // ','.
  for (const Case& c : cases) {
    uint8_t b[34];
    countryFromFormats(c.date, c.time, c.thousands, c.decimal, c.us, b);
    // A std::string must not be built from a null pointer, and the first case has a null date.
    std::string label = c.date != nullptr ? c.date : "C";
    EXPECT_EQ(b[0], c.dateFormat) << label;
    // In the DOS country block each separator is a character followed by a NUL, so these offsets
    // lie two apart.
    EXPECT_EQ(b[0x0B], c.dateSeparator) << label;
    EXPECT_EQ(b[7], c.thousandsSeparator) << label;
    EXPECT_EQ(b[9], c.decimalSeparator) << label;
    EXPECT_EQ(b[0x0D], c.timeSeparator) << label;
    // 0 is the 12-hour clock (%r), 1 the 24-hour clock (%T or %H).
    EXPECT_EQ(b[0x11], c.clock) << label;
  }
}

// The C and POSIX locales, and a locale that is not installed, give the
// United States conventions.
TEST(PosixCountry, CLocalesAreTheUnitedStates) {
  const char* saved = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer from getenv; after that, saved only tells
  // unset from set.
  std::string keep = saved != nullptr ? saved : "";
  uint8_t us[34];
  countryFromFormats(nullptr, nullptr, nullptr, nullptr, true, us);
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    ::setenv("LC_ALL", name, 1);
    uint8_t b[34];
    countryFromLocale(b);
    // All 34 bytes are compared and neither array is initialised, so both functions must fill the
    // whole block.
    EXPECT_EQ(std::memcmp(b, us, 34), 0) << name;
  }
  // Later tests in this process need the old environment. The loop uses EXPECT, not ASSERT, so a
  // mismatch still gets here.
  if (saved != nullptr) {
    ::setenv("LC_ALL", keep.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

}  // namespace
