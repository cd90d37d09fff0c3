// PC text attributes on a terminal: the SGR sequence that shows an
// attribute, and the terminal's own colours from COLORFGBG.
#pragma once
#include <cstdint>
#include <string>

// Back to the terminal's own colours.
inline constexpr char sgrReset[] = "\x1b[0m";

// The SGR sequence that shows attribute a on a terminal whose own colours
// are the attribute `normal` (the terminal's defaults stand for those).
std::string sgrFor(uint8_t a, uint8_t normal);
// The attribute a COLORFGBG value describes (07h when absent or unclear).
uint8_t attributeFromColorFgBg(const char* value);
