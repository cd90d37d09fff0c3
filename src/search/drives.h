// Drive selection and the drive loop: the phantom drive, the switches that
// depend on one another, duplicate network shares and the walk of each drive.
#pragma once

struct Program;

// Search preparation and the search, once the command tail is used up:
// settlePhantomDrive, prepareFilespec, prepareSearch, walkDrives.
[[noreturn]] void startSearch(Program& p);
// B: is never searched when it is a second letter for A:'s physical drive.
void settlePhantomDrive(Program& p);
// Settles the switches that depend on one another, in their fixed order.
void prepareSearch(Program& p);
// Excludes drives that reach a network share already reached by a lower one.
void excludeDuplicateShares(Program& p);
// Walks every selected drive (or the network path), then ends the search.
[[noreturn]] void walkDrives(Program& p);
