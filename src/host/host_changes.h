// The changes the program makes to host entries: delete a file, remove a
// directory, set attributes. Each works through the descriptor of the
// entry's parent (so at any path length and never through a link in the
// way) and answers with the DOS error code.
#pragma once
#include <cstdint>
#include <string>

// 41h: a file or link; a directory or a read-only file is access denied.
uint16_t deleteHostFile(const std::string& host);
// 3Ah: an empty, writable directory.
uint16_t removeHostDirectory(const std::string& host);
// 43h: read-only as the owner-write bit; archive, system and hidden to
// user.DOSATTRIB where it can be written. A link keeps its own bits.
uint16_t setHostAttributes(const std::string& host, uint8_t attributes);
