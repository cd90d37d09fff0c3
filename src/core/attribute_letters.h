// The attribute letters of /A, &B and &C, in that order, and the DOS
// attribute bit each stands for.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/find_entry.h"

inline constexpr char attributeLetters[] = "ADSHR";
inline constexpr uint8_t attributeLetterBits[] = {attrArchive, attrDirectory, attrSystem, attrHidden, attrReadOnly};
static_assert(sizeof(attributeLetters) - 1 == sizeof(attributeLetterBits));

// The bit of an upper-case attribute letter; 0 for any other character.
constexpr uint8_t attributeBitOf(char letter) {
  for (size_t k = 0; k < sizeof(attributeLetterBits); ++k) {
    if (attributeLetters[k] == letter) return attributeLetterBits[k];
  }
  return 0;
}
