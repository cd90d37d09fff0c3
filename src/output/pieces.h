// Path pieces of the current item (pathWork), its weekday and the coloured
// name field. Each writes straight to the output; the listings, the batch
// lines, the long-name fallbacks and the &-codes all use these.
//
//   pathWork:  C : \ W I N D O W S \ W I N . C O M
//              0 1 2               ^ last backslash
//                  ^ root backslash (position 2)
//   &D "C:\WINDOWS"   &P "C:\WINDOWS\"   &N "WIN.COM"   &R "WIN"   &X "COM"
//   &S "\WINDOWS\WIN.COM"   &G "\WINDOWS"   &L "C:"
#pragma once
#include <cstddef>

struct Program;

// Day names, four bytes apart, indexed by entryWeekday (7: invalid date).
inline constexpr char dayNames[] = "Sun$Mon$Tue$Wed$Thu$Fri$Sat$---$";

bool itemIsDirectory(const Program& p);
// Upper case for a directory entry, lower case for anything else.
char caseForEntry(const Program& p, char c);
// Offset of the last backslash of pathWork; noBackslash when it has none.
inline constexpr size_t noBackslash = size_t(0) - 1;
size_t lastBackslash(const Program& p);

// The length of &D: up to the last backslash, the root backslash kept.
size_t directoryLength(const Program& p);

// &F: the whole of pathWork.
void putFullPath(Program& p);
// &D: the directory, with the root backslash kept ("C:\" for C:\X.TXT).
void putDirectory(Program& p);
// &P: pathWork up to and including its last backslash.
void putDirectoryWithBackslash(Program& p);
// &N: the name after the last backslash.
void putName(Program& p);
// &R: the name up to its first '.'.
void putBaseName(Program& p);
// &X: the text after the last '.' of the name (nothing without one).
void putExtension(Program& p);
// &S and &$: pathWork without drive and colon; whole under uncPath.
void putPathWithoutDrive(Program& p);
// &G: &D from its third character; the same as &D under uncPath.
void putDirectoryWithoutDrive(Program& p);
// &L: drive letter and colon; nothing under uncPath.
void putDrive(Program& p);
// &J: the name in itemColour by caseForEntry, spaces to 13 columns in
// normalColour.
void putNameField(Program& p);
// &4: the day name of entryWeekday.
void putWeekday(Program& p);
