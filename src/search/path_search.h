// The path search of /T: the current directory of the current drive, then
// every PATH directory, each scanned once without descending.
//
//   current directory C:\DOS, PATH=C:\DOS;c:\windows;;D:/UTIL
//   TreeBuffer:  | C:\DOS\ 0 | C:\WINDOWS\ 0 | D:\UTIL\ 0 | 0 |
//                  (C:\DOS is not queued twice; the empty entry is skipped)
#pragma once

#include "search/walk.h"

struct Program;

// Fills the queue with the current directory and the PATH entries (upper
// case, blanks and CRs dropped, '/' as '\', a final '\'), then walkQueue.
// An entry longer than pathWork holds is skipped, never cut.
WalkStep searchPath(Program& p, const ItemReport& report);
