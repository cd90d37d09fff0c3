// Drive selection and the drive loop: the phantom drive, duplicate network
// shares and the walk of each drive.
#pragma once

struct ItemReport;
struct Program;

// B: is never searched when it is a second letter for A:'s physical drive.
void settlePhantomDrive(Program& p);
// Excludes drives that reach a network share already reached by a lower one.
void excludeDuplicateShares(Program& p);
// Walks every selected drive (or the network path, or the path search of
// /T), each item through the report, until the last drive is walked or the
// report stops the walk.
void walkDrives(Program& p, const ItemReport& report);
