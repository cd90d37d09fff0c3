// The changes the program makes to host entries: delete a file, remove a
// directory, set attributes. Each works on an entry `leaf` of a directory
// already open as `parentFd` (so at any path length), never follows a link
// at the leaf, and answers with the DOS error code.
#pragma once
#include <cstdint>

// 41h: a file or link (the link itself), read-only or not; a directory is
// access denied.
uint16_t deleteHostFile(int parentFd, const char* leaf);
// 3Ah: an empty directory, read-only or not.
uint16_t removeHostDirectory(int parentFd, const char* leaf);
// 43h: read-only as the owner-write bit; archive, system and hidden to
// user.DOSATTRIB where it can be written. A link keeps its own bits.
uint16_t setHostAttributes(int parentFd, const char* leaf, uint8_t attributes);
