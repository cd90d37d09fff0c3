// The name forms of the host's DOS side: the 11-character FCB form Find
// First matches in, and which host names can be shown as long names.
#pragma once
#include <string_view>

// Upper case for a to z only, as DOS folds names; the host's one helper (the
// program's own is toUpper of core/char_classes, which host code may not
// include).
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The 11-character FCB form of an 8.3 name or pattern ("*" fills with "?").
void toFcb(std::string_view name, char out[11]);

// True when the FCB name matches the FCB pattern ('?' matches anything).
bool fcbMatches(const char pattern[11], const char name[11]);

// A host name that can be shown as a long name: valid UTF-8 without control
// characters, without bidirectional controls (U+202A-U+202E, U+2066-U+2069)
// and without '"', '\', '$' and '`'.
bool isShowableName(std::string_view name);
