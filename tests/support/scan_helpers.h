// A Program on the in-memory machine for looking at the settings the switch
// handlers leave: one handler run as on the command line, or a DELVER value.
#pragma once
#include <memory>
#include <sstream>
#include <string>

#include "core/char_classes.h"
#include "core/program.h"
#include "output/help.h"
#include "startup/command_tail.h"
#include "startup/startup.h"
#include "startup/switches.h"
#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "support/program_fixture.h"

struct Scan : ProgramFixture<> {
  int exitCode = -1;  // the last exit code seen; -1: none yet

  // Runs an operation; an exit it ends with is kept in exitCode.
  template <typename Operation>
  void keepExit(Operation&& operation) {
    int code = attempt(operation);
    if (code >= 0) exitCode = code;
  }

  Scan() {
    startUp(p);
    // As on the console, so that /NP and /NV show.
    p.pager.linesLeft = 22;
    p.pager.colourOutput = true;
  }

  // Runs the handler of the first character of `text` with the scan position
  // after it, as on the command line. Returns the ending; `rest` is what the
  // handler left unread.
  SwitchEnd handle(const std::string& text, std::string* rest = nullptr) {
    p.source.tail = text;
    p.source.tailPos = 1;
    SwitchEnd end = SwitchEnd::SkipWord;
    keepExit([&] { end = findSwitch(toUpper(text[0]))(p); });
    if (rest != nullptr) *rest = p.source.tail.substr(p.source.tailPos);
    return end;
  }

  // Scans a whole command tail; the search that follows runs on an empty
  // machine. Returns the exit code.
  int tail(const std::string& text) {
    p.source.tail = text;
    keepExit([&] {
      scanCommandTail(p);
      exitCode = int(runSearch(p));
    });
    return exitCode;
  }

  // Applies a DELVER value; returns the exit code, -1 when the scan ended.
  int defaults(const std::string& value) {
    dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM", "DELVER=" + value});
    keepExit([&] { scanDefaultSwitches(p); });
    return exitCode;
  }
};

// Every setting a switch may change, as one comparable text.
inline std::string describe(const Program& p) {
  const SearchOptions& o = p.opt;
  std::ostringstream s;
  s << std::hex << "mode=" << int(o.displayMode) << " wide=" << int(o.wideColumns) << " numbered=" << o.numberedListing
    << " fit=" << o.fitLongNames << " NR=" << o.noRecursion << " T=" << o.pathSearch << " R=" << o.localHardDrivesOnly
    << " X=" << o.executablesOnly << " H=" << o.hiddenOrSystemOnly << " M=" << o.keepDuplicateShares
    << " G=" << o.goToMatch << " F=" << o.firstLimit << " K=" << o.deleteMatches << " Y=" << o.noConfirm
    << " run=" << o.runCommands << " macro=" << o.macroStringGiven << " args=" << int(o.batchArgCount) << " string='"
    << o.macroString << "'"
    << " attr=" << int(o.attrMask) << "/" << int(o.attrValue) << " type=" << o.typeSwitchGiven << " date=" << o.dateLow
    << "-" << o.dateHigh << " days=" << int(o.weekdayMask) << " time=" << o.timeLow << "-" << o.timeHigh
    << " size=" << o.sizeLow << "-" << o.sizeHigh << " sized=" << o.sizeRangeGiven << " clock=" << int(o.timeStyle)
    << " country=" << int(o.country.dateFormat) << int(o.country.timeFormat) << o.country.timeSeparator
    << o.country.thousandsSeparator << o.country.decimalSeparator << " lines=" << int(p.pager.linesLeft)
    << " colour=" << p.pager.colourOutput << " keys=" << int(p.pager.lineKey) << "," << int(p.pager.pageKey);
  return s.str();
}

// The text of a '$'-ended help screen.
inline std::string helpText(const char* text) { return std::string(helpScreen(text)); }
