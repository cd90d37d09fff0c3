#include "startup/switches.h"

#include <cstdio>
#include <cstring>

#include "actions/macro_string.h"
#include "core/attribute_letters.h"
#include "core/char_classes.h"
#include "core/environment.h"
#include "core/program.h"
#include "output/console.h"
#include "output/help.h"
#include "startup/ranges.h"

namespace {

// Where the letter goes in the message of a switch letter the DELVER
// variable does not know.
constexpr char unknownDefaultSwitch[] = "Illegal switch \"#\" in DELVER variable!";
constexpr size_t unknownLetterAt = sizeof("Illegal switch \"") - 1;
static_assert(unknownDefaultSwitch[unknownLetterAt] == '#');

char peekUpper(const Program& p) { return toUpper(peekChar(p)); }

bool onCommandLine(const Program& p) { return !p.source.parsingDefaultSwitches; }

void requireAttributes(SearchOptions& opt, uint8_t bits) {
  opt.attrMask |= bits;
  opt.attrValue |= bits;
}

void forbidAttributes(SearchOptions& opt, uint8_t bits) {
  opt.attrMask |= bits;
  opt.attrValue &= uint8_t(~bits);
}

void selectDisplay(SearchOptions& opt, DisplayMode mode) { opt.displayMode = mode; }

// /P: the Normal listing, not wide, not numbered.
SwitchEnd switchP(Program& p) {
  selectDisplay(p.settings, DisplayMode::Normal);
  p.settings.wideColumns = 0;
  p.settings.numberedListing = false;
  return SwitchEnd::SkipWord;
}

// /A[:|=]groups: each group is attribute letters and a sign, '+' for set,
// '-' for clear; '?' right after the letter is the /A help.
SwitchEnd switchA(Program& p) {
  SearchOptions& opt = p.settings;
  if (peekChar(p) == '?') helpExit(p, attrHelpText, false);
  if (isArgumentMark(peekChar(p))) advanceChar(p);
  uint8_t group = 0;
  bool groupStarted = false;
  for (;;) {
    char c = peekUpper(p);
    if (c == '+' || c == '-') {
      if (!groupStarted) helpExit(p, attrHelpText, true);
      advanceChar(p);
      if (c == '+') {
        requireAttributes(opt, group);
      } else {
        forbidAttributes(opt, group);
      }
      if ((group & attrDirectory) && onCommandLine(p)) opt.typeSwitchGiven = true;
      group = 0;
      groupStarted = false;
      continue;
    }
    if (isSeparatorOrEnd(c)) {
      if (groupStarted) helpExit(p, attrHelpText, true);
      return SwitchEnd::Continue;
    }
    uint8_t bit = attributeBitOf(c);
    if (bit == 0) helpExit(p, attrHelpText, true);
    group |= bit;
    groupStarted = true;
    advanceChar(p);
  }
}

// /W: the Normal listing, wide.
SwitchEnd switchW(Program& p) {
  selectDisplay(p.settings, DisplayMode::Normal);
  p.settings.wideColumns = p.opt.wideColumnsDefault;
  return SwitchEnd::SkipWord;
}

// /S: the summary only; /S followed by a range start: a size range.
SwitchEnd switchS(Program& p) {
  char c = peekChar(p);
  if (c == '?') helpExit(p, sizeHelpText, false);
  if (isArgumentMark(c) || isDigit(c) || isRangeSeparator(c)) return readSizeArgument(p);
  selectDisplay(p.settings, DisplayMode::Summary);
  return SwitchEnd::SkipWord;
}

// /B, /O and /C: the quoted string and what it selects.
SwitchEnd switchB(Program& p) { return captureMacroSwitch(p, MacroSwitch::Batch); }
SwitchEnd switchO(Program& p) { return captureMacroSwitch(p, MacroSwitch::Output); }
SwitchEnd switchC(Program& p) { return captureMacroSwitch(p, MacroSwitch::Commands); }

// /NR no recursion, /NP no paging, /NV no colour; /N otherwise: Naked.
SwitchEnd switchN(Program& p) {
  switch (peekUpper(p)) {
    case 'R': p.settings.noRecursion = true; return SwitchEnd::SkipOne;
    case 'P': p.pager.linesLeft = 0; return SwitchEnd::SkipOne;
    case 'V':
      p.pager.colourOutput = false;
      useConsoleOutput(p);
      return SwitchEnd::SkipOne;
    default: selectDisplay(p.settings, DisplayMode::Naked); return SwitchEnd::SkipWord;
  }
}

// /L, /L+, /L-: the long-name listing, fitted to the screen while paging
// unless a sign says otherwise. Nothing at all without long names.
SwitchEnd switchL(Program& p) {
  SearchOptions& opt = p.settings;
  if (!opt.lfnAvailable) return SwitchEnd::SkipWord;
  selectDisplay(opt, DisplayMode::Long);
  opt.fitLongNames = p.pager.pagingActive;
  if (peekChar(p) == '+') {
    advanceChar(p);
    opt.fitLongNames = true;
  } else if (peekChar(p) == '-') {
    advanceChar(p);
    opt.fitLongNames = false;
  }
  return SwitchEnd::SkipWord;
}

// /I: the numbered Normal listing.
SwitchEnd switchI(Program& p) {
  p.settings.numberedListing = true;
  selectDisplay(p.settings, DisplayMode::Normal);
  p.settings.wideColumns = 0;
  return SwitchEnd::SkipWord;
}

// /24: the 24-hour clock.
SwitchEnd switch2(Program& p) {
  if (peekChar(p) != '4') helpExit(p, mainHelpText, true);
  p.settings.timeStyle = TimeStyle::Hour24;
  return SwitchEnd::SkipOne;
}

// /T: path search; /T followed by a range start: a time range.
SwitchEnd switchT(Program& p) {
  if (startsRange(peekChar(p))) return readTimeArgument(p);
  p.settings.pathSearch = true;
  return SwitchEnd::SkipWord;
}

SwitchEnd switchX(Program& p) {
  p.settings.executablesOnly = true;
  return SwitchEnd::SkipWord;
}

SwitchEnd switchR(Program& p) {
  p.settings.localHardDrivesOnly = true;
  return SwitchEnd::SkipWord;
}

SwitchEnd switchH(Program& p) {
  p.settings.hiddenOrSystemOnly = true;
  return SwitchEnd::SkipWord;
}

// /D+ directories only, /D- files only, /D both; /D followed by a range
// start, '!', '*' or 'T': a date or weekday range.
SwitchEnd switchD(Program& p) {
  SearchOptions& opt = p.settings;
  char c = peekUpper(p);
  if (startsRange(c) || c == '!' || c == '*' || c == 'T') return readDateArgument(p);
  if (c == '+') {
    advanceChar(p);
    requireAttributes(opt, attrDirectory);
  } else if (c == '-') {
    advanceChar(p);
    forbidAttributes(opt, attrDirectory);
  } else if (c == '/' || isBlank(c) || isEndOfText(c)) {
    opt.attrMask &= uint8_t(~attrDirectory);
  } else {
    dateHelpExit(p, true);
  }
  if (onCommandLine(p)) opt.typeSwitchGiven = true;
  return SwitchEnd::Continue;
}

// /F[:|=][n|-]: stop after n items.
SwitchEnd switchF(Program& p) { return readCountArgument(p); }

// /G asks at each match, /GF goes to the first, /Gn to the n-th.
SwitchEnd switchG(Program& p) {
  p.settings.goToMatch = true;
  char c = peekUpper(p);
  if (c == 'F') {
    advanceChar(p);
    p.settings.firstLimit = 1;
    return SwitchEnd::SkipWord;
  }
  if (isArgumentMark(c) || c == '-' || isDigit(c)) return readCountArgument(p);
  return SwitchEnd::SkipWord;
}

SwitchEnd switchM(Program& p) {
  p.settings.keepDuplicateShares = true;
  return SwitchEnd::SkipWord;
}

// /US, /UK, /UJ: date order and clock of a country; /U followed by T or a
// character that is no letter: the date range of /D.
SwitchEnd switchU(Program& p) {
  CountryInfo& country = p.settings.country;
  char c = peekUpper(p);
  uint8_t dateFormat = 0, timeFormat = 0;
  switch (c) {
    case 'S': dateFormat = 0, timeFormat = 0; break;
    case 'K': dateFormat = 1, timeFormat = 1; break;
    case 'J': dateFormat = 2, timeFormat = 1; break;
    default:
      if (c == 'T' || !isLetter(c)) return readDateArgument(p);
      dateHelpExit(p, true);
  }
  country.dateFormat = dateFormat;
  country.timeFormat = timeFormat;
  country.timeSeparator = ':';
  country.thousandsSeparator = ',';
  country.decimalSeparator = '.';
  return SwitchEnd::SkipOne;
}

// /12: the 12-hour clock.
SwitchEnd switch1(Program& p) {
  if (peekChar(p) != '2') helpExit(p, mainHelpText, true);
  p.settings.timeStyle = TimeStyle::Hour12;
  return SwitchEnd::SkipOne;
}

// /K and /Y act on the command line only.
SwitchEnd switchK(Program& p) {
  if (onCommandLine(p)) p.settings.deleteMatches = true;
  return SwitchEnd::SkipWord;
}

SwitchEnd switchY(Program& p) {
  if (onCommandLine(p)) p.settings.noConfirm = true;
  return SwitchEnd::SkipWord;
}

SwitchEnd switchV(Program& p) {
  exchangePagerKeys(p);
  return SwitchEnd::SkipWord;
}

// /Z[:|=]hhhh: normal, directory, hidden and prompt colours.
SwitchEnd switchZ(Program& p) {
  if (isArgumentMark(peekChar(p))) advanceChar(p);
  uint8_t digits[4];
  for (uint8_t& digit : digits) {
    int value = hexDigitValue(peekChar(p));
    if (value < 0) helpExit(p, mainHelpText, true);
    advanceChar(p);
    digit = uint8_t(value);
  }
  applyColourSwitch(p, digits);
  return SwitchEnd::SkipWord;
}

// /0: empty files only.
SwitchEnd switch0(Program& p) {
  p.settings.sizeRangeGiven = true;
  p.settings.sizeLow = 0;
  p.settings.sizeHigh = 0;
  return SwitchEnd::SkipWord;
}

[[noreturn]] SwitchEnd switchHelp(Program& p) { helpExit(p, mainHelpText, false); }

// The switch table, in the order of "PAWSBOCNLI2TXRHDFGMU1KYVZ0?".
const SwitchEntry switchTable[] = {
    {'P', switchP}, {'A', switchA}, {'W', switchW}, {'S', switchS}, {'B', switchB}, {'O', switchO},    {'C', switchC},
    {'N', switchN}, {'L', switchL}, {'I', switchI}, {'2', switch2}, {'T', switchT}, {'X', switchX},    {'R', switchR},
    {'H', switchH}, {'D', switchD}, {'F', switchF}, {'G', switchG}, {'M', switchM}, {'U', switchU},    {'1', switch1},
    {'K', switchK}, {'Y', switchY}, {'V', switchV}, {'Z', switchZ}, {'0', switch0}, {'?', switchHelp},
};

static_assert(sizeof(switchTable) / sizeof(switchTable[0]) == 27);

}  // namespace

SwitchHandler findSwitch(char letter) {
  for (const SwitchEntry& entry : switchTable) {
    if (entry.letter == letter) return entry.handler;
  }
  return nullptr;
}

// The DELVER value holds switches only, and nothing after a switch is
// dropped: every character that is no separator is the next switch letter.
// A skip-one ending still takes its sub-letter (the P of /NP).
void refuseOverHostListing(Program& p, char letter) {
  if (p.opt.hostListing == nullptr) return;
  char next = peekChar(p);
  if (next == '?') return;
  bool action = letter == 'C' || letter == 'K' || letter == 'G';
  bool display = std::strchr("PIWLOB", letter) != nullptr ||
                 (letter == 'S' && !isArgumentMark(next) && !isDigit(next) && !isRangeSeparator(next));
  if (!action && (!display || p.source.parsingDefaultSwitches)) return;
  char message[64];
  std::snprintf(message, sizeof(message), "/%c cannot be used with %s!", letter, p.opt.hostListing);
  errorExit(p, message, ExitCode::BadArgument);
}

void scanDefaultSwitches(Program& p) {
  p.settings.envSegment = p.dos.environment();
  if (p.opt.envSegment == nullptr) return;
  p.settings.comspec = findEnvironmentVariable(p, "COMSPEC=");
  const char* value = findEnvironmentVariable(p, "DELVER=");
  if (value == nullptr) return;
  p.source.defaults = value;
  p.source.defaultsPos = 0;
  p.source.parsingDefaultSwitches = true;
  for (;;) {
    char c = toUpper(peekChar(p));
    if (c == '\0') break;
    advanceChar(p);
    if (isSwitchSeparator(c) || c == '\r') continue;
    SwitchHandler handler = findSwitch(c);
    if (handler == nullptr) {
      char message[sizeof(unknownDefaultSwitch)];
      std::memcpy(message, unknownDefaultSwitch, sizeof(message));
      message[unknownLetterAt] = c;
      errorExit(p, message, ExitCode::BadSwitch);
    }
    refuseOverHostListing(p, c);
    if (handler(p) == SwitchEnd::SkipOne) advanceChar(p);
  }
  p.source.parsingDefaultSwitches = false;
}
