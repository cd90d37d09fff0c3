// SearchOptions: the one record of settings, filled from the system at
// start-up, from the DELVER variable and from the command tail, settled by
// the search preparation, and read-only from then on; what changes during
// the walk lives in the records of core/records.
#pragma once
#include <cstdint>

#include "core/macro_program.h"
#include "platform/dos_services.h"

// The display modes; the value indexes the handler and flag tables.
enum class DisplayMode : uint8_t {
  Normal = 0,
  Summary = 1,
  Batch = 2,
  Macro = 3,
  Naked = 4,
  Long = 5,
};

enum class TimeStyle : uint8_t { Country, Hour12, Hour24 };

// The country conventions (DOS function 38h), changed by /US /UK /UJ /12 /24.
struct CountryInfo {
  uint8_t dateFormat = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char thousandsSeparator = ',';
  char decimalSeparator = '.';
  char timeSeparator = ':';
  uint8_t timeFormat = 0;  // bit 0 clear: 12-hour clock; set: 24-hour clock
};

struct SearchOptions {
  // Display
  DisplayMode displayMode = DisplayMode::Normal;
  uint8_t wideColumns = 0;         // cells on a line of the wide listing; 0: not wide
  uint8_t wideColumnsDefault = 5;  // the cells a wide line of this screen holds
  bool numberedListing = false;    // /I
  bool fitLongNames = false;       // /L+ (/L: pagingActive)
  // The host's own listing in place of the display (the name of its
  // option, as --print); nullptr: none. Set before the switches are read.
  const char* hostListing = nullptr;

  // Where and what to search
  bool noRecursion = false;          // /NR
  bool pathSearch = false;           // /T
  bool localHardDrivesOnly = false;  // /R
  bool executablesOnly = false;      // /X
  bool hiddenOrSystemOnly = false;   // /H
  bool keepDuplicateShares = false;  // /M

  // Actions
  bool goToMatch = false;         // /G
  uint16_t firstLimit = 0;        // /F n, 0: no limit
  bool deleteMatches = false;     // /K (command line only)
  bool noConfirm = false;         // /Y (command line only)
  bool runCommands = false;       // /C (kept by the preparation for Macro only)
  bool macroStringGiven = false;  // /O, /C: the string is a macro string
  // Up to 80 characters, for /B one appended space, the end mark 01h, a NUL.
  char macroString[83] = {};
  uint8_t batchArgCount = 0;  // n of /Bn
  int headerEnd = -1;         // position after the last &H; -1: none
  uint8_t macroFlags = 0;     // the Macro entry of the display-mode flag table
  MacroProgram macroProgram;  // an /O or /C string compiled at capture

  // Filters
  uint8_t attrMask = 0;
  uint8_t attrValue = 0;
  bool typeSwitchGiven = false;  // /D, /D+, /D-, /A with D on the command line
  uint16_t dateLow = 0;
  uint16_t dateHigh = 0xFFFF;
  uint8_t weekdayMask = 0;  // bit n weekday n (0 Sunday, 7 invalid); 0: all
  uint16_t timeLow = 0;
  uint16_t timeHigh = 0xFFFF;
  uint32_t sizeLow = 0;
  uint32_t sizeHigh = 0xFFFFFFFF;
  bool sizeRangeGiven = false;

  TimeStyle timeStyle = TimeStyle::Country;
  CountryInfo country;

  // Command tail: the file specification and the drive lists. One spare
  // byte beyond the 79 characters lets "." and ".." take their backslash.
  char filespec[81] = {};
  uint32_t driveMask = 0;  // bit n set: drive A+n excluded
  bool driveListGiven = false;
  bool explicitDirectory = false;
  bool pathFollowsDriveList = false;

  // Start-up
  bool lfnAvailable = false;
  const char* envSegment = nullptr;  // the environment block; nullptr: none
  const char* comspec = nullptr;     // the COMSPEC value; nullptr: none
};
