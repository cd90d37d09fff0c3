// Batch output (/B): an "@echo off" line before the walk, then one line a
// reported item that applies the command to the item's full path.
//
//   /B3:"ATTRIB" over C:\CHKLIST.MS:   ATTRIB C:\CHKLIST.MS %1 %2 %3
//                                      |macroString|pathWork|batchArgCount|
#pragma once

struct Program;

// The Batch handler: the command as typed (no &-codes), the full path, the
// placeholders %1 to %n, a line end.
void writeBatchLine(Program& p);
