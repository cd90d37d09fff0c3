// Key decoding: the bytes a terminal sends in raw mode as PC keystrokes.
// Characters through the PC keyboard table; CSI and SS3 sequences of the
// cursor, editing and function keys (xterm, rxvt and the Linux console),
// with xterm's modifier parameter; Esc and a key as that key with Alt; a
// lone Esc only once no more bytes will come.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos_services.h"

// Decodes one keystroke from the front of `bytes` (raw terminal input):
// returns how many bytes it took (0: the bytes are an incomplete escape
// sequence, more may come), and sets `keystroke` (AH scan code, AL
// character; false in `valid` for bytes that make no key). `complete`
// says no more bytes will come, so an incomplete sequence is a lone Esc.
// Ctrl keys pass through `intercept`, as the BIOS's keyboard intercept.
size_t decodeKey(const uint8_t* bytes, size_t length, bool complete, KeyboardIntercept intercept, uint16_t& keystroke,
                 bool& valid);
// The first cursor-position report (ESC [ row ; column R) in `bytes`: its
// offset and length, and the row and column (from 1). False when there is
// none (yet).
bool findCursorReport(const uint8_t* bytes, size_t length, size_t& at, size_t& size, int& row, int& column);
