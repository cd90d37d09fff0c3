// DELVER: a breadth-first file finder with DOS habits.
//
// Source map:
//   main.cpp                    the Linux entry: argv conventions, the host, the run
//   startup/program             Program: the run's records and its one exit path
//   startup/startup             start-up steps, restoreSystemState, errorExit, helpExit
//   startup/command_tail        file specification, drive lists, switchLoop, peekChar
//   startup/switches            the switch table and the DELVER variable
//   startup/help                the help screens
//   startup/search_options      SearchOptions and CountryInfo
//   startup/char_classes        the character classes of the scanners
//   search/filespec             directory part and name pattern
//   search/matcher              classes and the name matcher
//   search/drives               drive selection, prepareSearch, the drive loop
//   search/walk                 the TreeBuffer queue and the directory scan
//   search/filters              the entry filters and the weekday
//   output/console              putChar, endLine, the pager
//   output/fields               numbers, sizes, dates, times, long names
//   output/display              display modes, reportItem, accountItem
//   output/summary              endSearch
//   actions/confirm             prompts, go-to, delete, reopenConsole
//   platform/dos_services       the DosServices interface
//   platform/bios               the Bios interface
//   platform/find_entry         the FindEntry record
//   platform/posix_host         DosServices on Linux
//   platform/posix_output       the buffered standard output of the host
//   platform/posix_console      Bios on a terminal
//   platform/memory_machine     DosServices in memory, for tests
//   platform/memory_bios        Bios in memory, for tests
#include <string>

#include "platform/posix_console.h"
#include "platform/posix_host.h"
#include "platform/posix_output.h"
#include "startup/program.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  PosixOutput output;
  PosixDos dos(output);
  PosixBios bios;
  return runProgram(dos, bios, tail);
}
