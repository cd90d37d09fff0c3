// A Program on the in-memory machine for looking at the settings the switch
// handlers leave: one handler run as on the command line, or a DELVER value.
#pragma once
#include <memory>
#include <sstream>
#include <string>

#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "core/char_classes.h"
#include "startup/command_tail.h"
#include "core/program.h"
#include "startup/startup.h"
#include "startup/switches.h"

struct Scan {
  MemoryMachine dos;
  MemoryBios bios;
  std::unique_ptr<Program> program;
  int exitCode = -1;  // -1: the handler returned

  Scan() {
    program = std::make_unique<Program>(dos, bios);
    startUp(*program);
    // As on the console, so that /NP and /NV show.
    program->pager.linesLeft = 22;
    program->pager.colourOutput = true;
  }
  Program& p() { return *program; }

  // Runs the handler of the first character of `text` with the scan position
  // after it, as on the command line. Returns the ending; `rest` is what the
  // handler left unread.
  SwitchEnd handle(const std::string& text, std::string* rest = nullptr) {
    Program& pr = p();
    pr.source.tail = text;
    pr.source.tailPos = 1;
    SwitchEnd end = SwitchEnd::SkipWord;
    try {
      end = findSwitch(toUpper(text[0]))(pr);
    } catch (const ProgramExit& e) {
      exitCode = e.code;
    }
    if (rest != nullptr) *rest = pr.source.tail.substr(pr.source.tailPos);
    return end;
  }

  // Scans a whole command tail; the search that follows runs on an empty
  // machine. Returns the exit code.
  int tail(const std::string& text) {
    p().source.tail = text;
    try {
      scanCommandTail(p());
    } catch (const ProgramExit& e) {
      exitCode = e.code;
    }
    return exitCode;
  }

  // Applies a DELVER value; returns the exit code, -1 when the scan ended.
  int defaults(const std::string& value) {
    dos.setEnvironment({"COMSPEC=C:\\COMMAND.COM", "DELVER=" + value});
    try {
      scanDefaultSwitches(p());
    } catch (const ProgramExit& e) {
      exitCode = e.code;
    }
    return exitCode;
  }
};

// Every setting a switch may change, as one comparable text.
inline std::string describe(const Program& p) {
  const SearchOptions& o = p.opt;
  std::ostringstream s;
  s << std::hex << "mode=" << int(o.displayMode) << " wide=" << int(o.wideColumns)
    << " numbered=" << o.numberedListing << " fit=" << o.fitLongNames << " NR=" << o.noRecursion
    << " T=" << o.pathSearch << " R=" << o.localHardDrivesOnly << " X=" << o.executablesOnly
    << " H=" << o.hiddenOrSystemOnly << " M=" << o.keepDuplicateShares << " G=" << o.goToMatch
    << " F=" << o.firstLimit << " K=" << o.deleteMatches << " Y=" << o.noConfirm
    << " run=" << o.runCommands << " macro=" << o.macroStringGiven
    << " args=" << int(o.batchArgCount) << " string='" << o.macroString << "'"
    << " attr=" << int(o.attrMask) << "/" << int(o.attrValue) << " type=" << o.typeSwitchGiven
    << " date=" << o.dateLow << "-" << o.dateHigh << " days=" << int(o.weekdayMask)
    << " time=" << o.timeLow << "-" << o.timeHigh << " size=" << o.sizeLow << "-" << o.sizeHigh
    << " sized=" << o.sizeRangeGiven << " clock=" << int(o.timeStyle)
    << " country=" << int(o.country.dateFormat) << int(o.country.timeFormat)
    << o.country.timeSeparator << o.country.thousandsSeparator << o.country.decimalSeparator
    << " lines=" << int(p.pager.linesLeft) << " colour=" << p.pager.colourOutput
    << " keys=" << int(p.pager.lineKey) << "," << int(p.pager.pageKey);
  return s.str();
}

// The text of a '$'-ended help screen.
inline std::string helpText(const char* text) {
  std::string s(text);
  return s.substr(0, s.find('$'));
}
