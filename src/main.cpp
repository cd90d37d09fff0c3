// DELVER: a breadth-first file finder with DOS habits.
//
// Source map:
//   main.cpp                    the Linux entry: argv conventions, the drive map, the run
//   startup/program             Program: the run's records and its one exit path
//   startup/startup             start-up steps, restoreSystemState, errorExit, helpExit
//   startup/command_tail        file specification, drive lists, switchLoop, peekChar
//   startup/switches            the switch table and the DELVER variable
//   startup/ranges              date, weekday, time, size and count arguments
//   startup/help                the help screens
//   startup/search_options      SearchOptions and CountryInfo
//   startup/char_classes        the character classes of the scanners
//   search/filespec             directory part and name pattern
//   search/matcher              classes and the name matcher
//   search/drives               drive selection, prepareSearch, the drive loop
//   search/walk                 the TreeBuffer queue and the directory scan
//   search/filters              the entry filters and the weekday
//   output/console              putChar, endLine, the pager
//   output/pieces               path pieces, the name field, the weekday
//   output/fields               numbers, sizes, dates, times, long names
//   output/display              display modes, reportItem, accountItem
//   output/summary              endSearch
//   actions/confirm             reopenConsole and the go-to and delete counters
//   platform/dos_services       the DosServices interface
//   platform/bios               the Bios interface
//   platform/find_entry         the FindEntry record
//   platform/posix_host         DosServices on Linux: drives, finds, path resolution
//   platform/host_drives        the drive map from DELVER_DRIVES or the mount table
//   platform/host_directory     one host directory read in full, with its aliases
//   platform/short_names        the 8.3 aliases of host names
//   platform/host_entries       attributes, dates and sizes of host entries
//   platform/host_country       country information from the locale
//   platform/posix_output       the buffered standard output of the host
//   platform/posix_console      Bios on a terminal
//   platform/pc_keyboard        scan codes and keystrokes of the PC keyboard
//   platform/memory_machine     DosServices in memory, for tests
//   platform/memory_bios        Bios in memory, for tests
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_drives.h"
#include "platform/posix_console.h"
#include "platform/posix_host.h"
#include "platform/posix_output.h"
#include "startup/help.h"
#include "startup/program.h"

namespace {

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The main help screen without its '$'.
std::string helpText() {
  const char* end = std::strchr(mainHelpText, '$');
  return std::string(mainHelpText, end != nullptr ? size_t(end - mainHelpText) : std::strlen(mainHelpText));
}

// The banner: the first two lines of the help screen.
std::string bannerText() {
  std::string text = helpText();
  size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return "";
  size_t end = start;
  for (int line = 0; line < 2 && end != std::string::npos; ++line) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string drivesText(const DriveMap& map) {
  std::string text;
  for (int d = 0; d < 26; ++d) {
    const HostDrive& drive = map.drives[d];
    if (!drive.mapped) continue;
    text += char('A' + d);
    text += ":  " + drive.hostDir + "  " + driveKind(drive);
    struct stat st;
    if (::stat(drive.hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) text += "  (missing)";
    text += "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    writeAll(1, helpText());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    writeAll(1, bannerText());
    return 0;
  }

  DriveMap map;
  const char* drives = std::getenv("DELVER_DRIVES");
  if (drives != nullptr && drives[0] != '\0') {
    char* cwd = ::getcwd(nullptr, 0);
    std::string working = cwd != nullptr ? cwd : "/";
    std::free(cwd);
    std::string badEntry;
    if (!parseDriveSpec(drives, working, map, badEntry)) {
      writeAll(2, "\r\nError:  Bad DELVER_DRIVES entry \"" + badEntry + "\"!\r\n");
      return 2;
    }
  } else {
    map = defaultDriveMap();
  }
  if (argc == 2 && std::strcmp(argv[1], "--drives") == 0) {
    writeAll(1, drivesText(map));
    return 0;
  }

  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  PosixOutput output;
  PosixDos dos(output, std::move(map));
  PosixBios bios(output, dos);
  int code = runProgram(dos, bios, tail);
  bios.restoreTerminal();
  // A listing that could not be written (disk full, I/O error) must not end
  // as a search that succeeded.
  output.flush();
  if (output.writeError() != 0) {
    writeAll(2, std::string("\r\nError:  Cannot write standard output: ") + std::strerror(output.writeError()) +
                    "!\r\n");
    return 9;
  }
  return code;
}
