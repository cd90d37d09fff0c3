// Win32 data as DOS data, as pure functions: attributes, short names,
// dates, sizes, error codes, the environment block and the command tail.
// The Windows host calls these with what Win32Api answered.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/windows/win32_api.h"

// A junction, a directory symbolic link or any other name surrogate: an
// entry that stands for another place, never entered by the walk.
bool isNameSurrogate(const WinFindData& entry);

// The DOS attribute byte of an entry: the bits 01h, 02h, 04h, 10h and 20h
// are the same in both systems; a name surrogate is no directory.
uint8_t dosAttributesOf(const WinFindData& entry);

// True when `name` (OEM bytes) is an 8.3 name as DOS writes one: a base of
// 1-8 characters, optionally "." and 1-3 more, none of them a control
// character, a space or one of "*+,./:;<=>?[\]|; lower case allowed.
bool isDosShortName(std::string_view name);

// The 8.3 name of an entry (OEM bytes): Windows' alias when it gave one,
// else the name itself upper-cased when it is a valid 8.3 name (NTFS gives
// no alias to a lower-case 8.3 name); empty when neither (8.3 creation off).
// `name` and `alias` are the entry's texts in the OEM code page, empty when
// the code page cannot hold them.
std::string shortNameOf(std::string_view oemName, std::string_view oemAlias);

// FILETIME (100 ns since 1601) as a calendar time in the same zone.
WinTime calendarOf(uint64_t fileTime);

// A local time packed as DOS date and time, held to 1980-01-01 00:00:00
// and 2107-12-31 23:59:58 as the POSIX host holds them.
void packWinTime(const WinTime& local, uint16_t& date, uint16_t& time);

// A size held to 32 bits.
inline uint32_t clampWinSize(uint64_t size) { return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size); }

// The DOS error code of a Win32 error of a file call: 2, 3, 5 and 18 are
// the same; the rest by kind.
uint16_t dosErrorOfWin32(uint32_t error);
// The DOS error code of a child that could not be started.
uint16_t dosErrorOfChildStart(uint32_t error);

// The environment block as the program reads it (wide strings already in
// OEM bytes, each NAME=value ended by a NUL): names upper-cased (Windows
// spells them ComSpec and Path), the "=C:" entries of the per-drive
// directories and any entry without a name left out, PATH replaced by
// `dosPath` (its value in 8.3 form) when `replacePath`; ended by an empty
// string.
std::string dosEnvironmentBlock(std::string_view oemStrings, bool replacePath, const std::string& dosPath);

// The command tail of a Win32 command line: what follows the program name
// (quoted or not) and the blanks after it, as DOS passes it, with no
// re-quoting.
std::wstring_view commandTailOf(std::wstring_view commandLine);

// The per-drive current directories the environment carries ("=D:=D:\dir"),
// drive by drive (0 = A:); empty where none.
void perDriveDirectories(std::wstring_view environmentStrings, std::wstring directories[26]);

// UTF-8 of a UTF-16 text (wchar_t of 16 bits) or of a UTF-32 one (32 bits);
// an unpaired surrogate becomes U+FFFD.
std::string utf8Of(std::wstring_view text);
// The reverse, for DELVER_DRIVES and other texts the host reads as UTF-8.
std::wstring wideOfUtf8(std::string_view text);

// Upper-cases a-z, for keys of case-insensitive paths.
std::wstring upperAsciiWide(std::wstring_view text);
