// The DOS country information of the POSIX host, from the locale: LC_TIME
// gives the date order, the time separator and the clock, LC_NUMERIC the
// separators of numbers. The C and POSIX locales count as the United States.
#pragma once
#include <cstdint>

// The 34-byte country buffer for the user's locale.
void countryFromLocale(uint8_t buffer[34]);

// The same from a locale's formats (nl_langinfo's D_FMT, T_FMT, THOUSEP and
// RADIXCHAR); `usDefaults` for the C and POSIX locales.
void countryFromFormats(const char* dateFormat, const char* timeFormat, const char* thousands, const char* decimal,
                        bool usDefaults, uint8_t buffer[34]);
