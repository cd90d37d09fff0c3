/*
 * Converts what stat and a stored attribute string say about a host file into DOS attribute bits,
 * packed times and 32-bit sizes. Values DOS cannot express are clamped rather than reported as
 * errors. HostTimePacker keeps a small table of minutes and falls back on packHostTime whenever a
 * minute is not proven regular, so both give the same result.
 */
#include "host/posix/host_entries.h"

#include <cstdio>
#include <limits>

#include "core/dos_date.h"
#include "platform/find_entry.h"

bool parseDosAttrib(const char* value, size_t length, uint8_t& bits) {
  size_t end = 0;
  while (end < length && value[end] != '\0') ++end;
  if (end < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
  uint32_t result = 0;
  for (size_t i = 2; i < end; ++i) {
    char c = value[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = uint32_t(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = uint32_t(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = uint32_t(c - 'A' + 10);
    } else {
      return false;
    }
    // Older digits are shifted out, so a value of any length is accepted and its low byte counts:
    // "0x1A20" yields 0x20.
    result = ((result << 4) | digit) & 0xFFFFFFu;
  }
  bits = uint8_t(result & 0xFF);
  return true;
}

size_t formatDosAttrib(uint8_t bits, char* out, size_t capacity) {
  // The longest text is "0xff", so 5 bytes hold any result with its NUL. The returned length
  // leaves out the NUL and is not reduced when the text was cut.
  int n = std::snprintf(out, capacity, "0x%x", unsigned(bits));
  return n < 0 ? 0 : size_t(n);
}

uint8_t hostAttributes(const struct stat& st, bool leadingDot, const uint8_t* dosAttrib) {
  bool directory = S_ISDIR(st.st_mode);
  bool regular = S_ISREG(st.st_mode);
  uint8_t a = directory ? attrDirectory : 0;
  // A symbolic link's own permission bits mean nothing: never read-only.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) a |= attrReadOnly;
  if (leadingDot) a |= attrHidden;
  if (dosAttrib != nullptr) {
    // The stored read-only and directory bits are ignored, as the file's mode decides those. A
    // stored value without the archive bit leaves it off, and one without the hidden bit cannot
    // unhide a dot file.
    a |= uint8_t(*dosAttrib & (attrArchive | attrSystem | attrHidden));
  } else {
    if (regular) a |= attrArchive;
    if (!regular && !directory) a |= attrSystem;
  }
  return a;
}

void packHostTime(time_t when, uint16_t& date, uint16_t& time) {
  std::tm local = {};
  bool known = localtime_r(&when, &local) != nullptr;
  // These years only steer the range checks below to the first or last DOS date.
  if (!known) local.tm_year = when < 0 ? -1900 : 9999;  // beyond what tm can hold
  if (local.tm_year + 1900 < int(dosFirstYear)) {
    date = packDate(dosFirstYear, 1, 1);
    time = 0;
    return;
  }
  if (local.tm_year + 1900 > int(dosLastYear)) {
    date = packDate(dosLastYear, 12, 31);
    time = packTime(23, 59, 58);
    return;
  }
  date = packDate(unsigned(local.tm_year + 1900), unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
  time = packTime(unsigned(local.tm_hour), unsigned(local.tm_min), unsigned(local.tm_sec));
}

void HostTimePacker::pack(time_t when, uint16_t& date, uint16_t& time) {
  // Keeps the start and end of the minute, computed below, from overflowing time_t.
  constexpr time_t edge = 120;  // times this close to time_t's ends are packed directly
  if (when > std::numeric_limits<time_t>::max() - edge || when < std::numeric_limits<time_t>::min() + edge) {
    packHostTime(when, date, time);
    return;
  }
  // The remainder of a negative time is negative, hence the second step: -1 gives 59, so its
  // minute starts at -60.
  time_t start = when - ((when % 60) + 60) % 60;
  Minute& m = minutes_[size_t(start / 60) % slots];
  // The start alone is not enough: an unused slot has start 0, like the minute of the epoch, so
  // its state is checked too. Minutes 64 apart share a slot, and the newcomer evicts the other.
  bool same = m.start == start;
  if (!same || m.state == Minute::empty || m.state == Minute::refused) {
    if (!same || m.state == Minute::empty) m = Minute{Minute::seen, start};
    packHostTime(when, date, time);
    return;
  }
  if (m.state == Minute::seen) {
    // Asked for the second time: remembered when its first and last second
    // lie in one minute of the clock.
    std::tm first = {}, last = {};
    time_t end = start + 59;
    // Years outside the DOS range are refused because the remembered path does no clamping.
    if (localtime_r(&start, &first) == nullptr || localtime_r(&end, &last) == nullptr || first.tm_sec != 0 ||
        last.tm_sec != 59 || first.tm_min != last.tm_min || first.tm_hour != last.tm_hour ||
        first.tm_mday != last.tm_mday || first.tm_mon != last.tm_mon || first.tm_year != last.tm_year ||
        first.tm_year + 1900 < int(dosFirstYear) || first.tm_year + 1900 > int(dosLastYear)) {
      m.state = Minute::refused;
      packHostTime(when, date, time);
      return;
    }
    m.state = Minute::known;
    m.date = packDate(unsigned(first.tm_year + 1900), unsigned(first.tm_mon + 1), unsigned(first.tm_mday));
    m.hour = uint8_t(first.tm_hour);
    m.minute = uint8_t(first.tm_min);
  }
  date = m.date;
  time = packTime(m.hour, m.minute, unsigned(when - start));
}

uint32_t clampSize(off_t size) {
  // The sign is tested first, since the cast below would turn a negative size into a huge one.
  if (size < 0) return 0;
  if (uint64_t(size) > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return uint32_t(size);
}
