// The PC keyboard's translation of scan codes into keystrokes (US layout),
// as the BIOS keyboard interrupt does it after the keyboard intercept, and
// the reverse: which key and shift state type a given character.
#pragma once
#include <cstdint>

// Shift flags (0040:0017h).
inline constexpr uint8_t shiftLeftShift = 0x02;
inline constexpr uint8_t shiftCtrl = 0x04;
inline constexpr uint8_t shiftAlt = 0x08;

// The keystroke (AH scan code, AL character) a make code gives under the
// shift flags; false when the key puts nothing into the keystroke buffer
// (a shift key, an unassigned combination).
bool translateScanCode(uint8_t scanCode, uint8_t shiftFlags, uint16_t& keystroke);

// The make code and shift flags that type character c; false for a
// character no single key types (bytes from 80h up).
bool keyForCharacter(uint8_t c, uint8_t& scanCode, uint8_t& shiftFlags);
