// What a host directory entry shows in the DOS find record: attributes from
// the entry type, the owner-write bit, a leading dot and user.DOSATTRIB;
// the modification time as a packed DOS date and time; the clamped size.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// The extended attribute that carries the DOS attribute bits.
inline constexpr const char* dosAttribName = "user.DOSATTRIB";

// The attribute bits in user.DOSATTRIB's text form ("0x" and hex digits; a
// NUL and what follows it are ignored). False when the value is not in that
// form.
bool parseDosAttrib(const char* value, size_t length, uint8_t& bits);

// The text form written for the attribute bits: "0x" and hex digits.
size_t formatDosAttrib(uint8_t bits, char* out, size_t capacity);

// The DOS attribute byte of an entry. `dosAttrib` is the parsed
// user.DOSATTRIB, or nullptr when the entry has none.
uint8_t hostAttributes(const struct stat& st, bool leadingDot, const uint8_t* dosAttrib);

// The modification time in local time, packed; before 1980 gives
// 1 January 1980 00:00:00, after 2107 the last time of 2107.
void packHostTime(time_t when, uint16_t& date, uint16_t& time);

// packHostTime, remembering the minutes it converted: the files of a
// directory were mostly written in a few minutes, and a lookup costs far
// less than localtime_r. A minute is remembered only once two times in it
// were asked for and its first and last second were found 59 seconds apart
// on the clock (no change of offset inside it, no leap second); a time
// asked once, or in a minute that failed the test, costs one localtime_r,
// as before. One per thread.
class HostTimePacker {
 public:
  void pack(time_t when, uint16_t& date, uint16_t& time);

 private:
  struct Minute {
    enum State : uint8_t { empty, seen, known, refused };  // refused: never remembered
    State state = empty;
    time_t start = 0;  // the minute's first second, a multiple of 60
    uint16_t date = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
  };
  static constexpr size_t slots = 64;
  Minute minutes_[slots];
};

// Sizes above 4,294,967,295 show 4,294,967,295.
uint32_t clampSize(off_t size);
