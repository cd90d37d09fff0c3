// The bytes a terminal is sent: names of disk images hold bytes 80h-FFh of
// the DOS code page, and a terminal would read 80h-9Fh as C1 controls (9Bh
// is CSI). On a terminal with a UTF-8 locale every byte 80h-FFh that is not
// part of a UTF-8 character is written as its code page 437 character in
// UTF-8 (a UTF-8 C1 control, C2 80 to C2 9F, counts as no character); with
// any other locale 80h-9Fh become '?'. Output that is no terminal keeps its
// bytes.
//
//   9B 41   UTF-8 locale:  C2 A2 41   (9Bh is U+00A2 in code page 437)
//           other locale:  3F 41      ('?')
//   C3 A9   a long name's UTF-8: as it is on a UTF-8 locale
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class TerminalCharset : uint8_t {
  Raw,     // no terminal: the bytes as they are
  Utf8,    // a terminal with a UTF-8 locale
  Narrow,  // a terminal with any other locale
};

// How text for `fd` is written: its terminal and the locale (LC_ALL, else
// LC_CTYPE, else LANG, naming UTF-8 or utf8).
TerminalCharset terminalCharset(int fd);
// The locale part alone, from the values of LC_ALL, LC_CTYPE and LANG (each
// may be null).
bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang);

// Whether any byte of the text needs rewriting for a terminal (80h-FFh).
bool needsTerminalText(const char* data, size_t length);
// Appends the text as `charset` has it written.
void appendTerminalText(std::string& out, const char* data, size_t length, TerminalCharset charset);
// How many bytes at the end of the text begin a UTF-8 character that the
// text does not finish (0 to 3): kept for the next write.
size_t unfinishedUtf8(const char* data, size_t length);
