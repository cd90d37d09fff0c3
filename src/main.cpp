// DELVER: a breadth-first file finder with DOS habits.
//
// Source map, by the stages of a run. Folders depend one way: platform <-
// core <- output <- search <- actions <- startup (.ci/folder_cycles.sh
// checks that no folder includes its way back); the walk reaches the report
// through the function runProgram hands it, and output reaches the
// CommandBuffer through the sink actions provides. The hosts implement the
// platform and only their entry point (main.cpp for the POSIX host) uses
// them.
//   main.cpp                    the Linux entry: argv conventions, the drive map, the run
//   main_windows.cpp            the Windows entry (delver.exe): the raw command line, the drives, the run
//
// The run's state and its one exit
//   core/                       the run's records and its one exit path
//   core/program                Program: the run's records, the settings const once settled
//   core/records                the subsystems' state records: pager, pattern, walk, fields, counters
//   core/search_options         SearchOptions and CountryInfo
//   core/macro_program          MacroProgram: an /O or /C string compiled into its operations
//   core/exit                   ExitCode, restoreSystemState, errorExit, endProgram, terminateProgram
//   core/output_sink            OutputSink, where putChar writes; DOS output
//   core/switch_source          the command tail or DELVER value the switches read, SwitchEnd
//   core/environment            findEnvironmentVariable
//   core/attribute_letters      the letters ADSHR and their attribute bits
//   core/char_classes           the character classes of the scanners
//   core/dos_date               packed DOS dates and times, leap years, month lengths, steps back
//
// Parse and settle: start-up, the command tail, the DELVER variable, the
// search preparation
//   startup/                    parse, settle, and the run in order
//   startup/startup             runProgram, runSearch, start-up steps
//   startup/command_tail        file specification, drive lists, switchLoop
//   startup/switches            the switch table and the DELVER variable
//   startup/ranges              date, weekday, time, size and count arguments
//   startup/preparation         prepareSearch, reopenConsole
//
// Prepare: the file specification, the name pattern, the drives
//   search/                     prepare and walk
//   search/filespec             directory part and name pattern
//   search/matcher              classes and the name matcher
//   search/drives               drive selection, duplicate shares, the drive loop
//
// Walk: the queue of directories, each directory's entries, the filters
//   search/walk                 the TreeBuffer queue, the directory scan, WalkStep and ItemReport
//   search/path_search          /T: the current directory and the PATH directories
//   search/filters              the entry filters and the weekday
//
// Report: the console, the fields, the listings, the summary
//   output/                     report
//   output/console              putChar, endLine, the console's sink, the pager, the abort keys and path
//   output/pieces               path pieces, the name field, the weekday
//   output/fields               numbers, sizes, dates, times, long names
//   output/display              the Normal, Naked and Long listings, the mode flags, the name colour
//   output/summary              endSearch
//   output/help                 the help screens and helpExit
//
// Act: go-to and delete, batch and macro lines, commands
//   actions/                    act
//   actions/report              reportItem: the display-mode handlers, accountItem, reportDetails
//   actions/confirm             the Y/N/Q answer, go-to, delete
//   actions/batch_output        writeBatchLine: one batch-file line a reported item
//   actions/macro_string        /B /O /C strings: capture, check, the &-code table, compilation, expansion
//   actions/commands            /C: CommandBuffer and its sink, putCommandChar, runCommand, the name check
//   actions/command_words       the words of a command: item text as an option, or read as shell text again
//   actions/builtin_set         the built-in SET on the root interpreter's environment
//
// Host: the interfaces to DOS and the BIOS, and the hosts behind them, each in
// its own room beside the code they share
//   platform/                   the interfaces to DOS and the BIOS
//   platform/dos_services       the DosServices interface
//   platform/bios               the Bios interface
//   platform/find_entry         the FindEntry record
//   platform/pc_keyboard        scan codes and keystrokes of the PC keyboard
//   platform/command_interpreter  how COMSPEC takes a command: a POSIX shell or /C
//   host/shared/                what every host uses, with no operating-system call
//   host/shared/short_names     the 8.3 aliases of host names
//   host/shared/name_encodings  FCB names and patterns, long names that can be shown
//   host/shared/variable_changes  what SET changed, for the shell file of each host
//   host/shared/drive_spec      the drive map and the DELVER_DRIVES grammar; the kind of a drive
//   host/shared/cache_slots     the round-robin slot choice of the small listing caches
//   host/shared/memory_reserve  the block given back at the first failed allocation, for the out-of-memory exit
//   host/shared/byte_source     ByteSource, the bytes of a disk image (each host reads and writes its files); memory
//   host/shared/fat_volume      a FAT12/16/32 volume: boot sector, MBR partitions, FAT cache, chains
//   host/shared/fat_directory   the entries of a FAT directory in stored order, with long names
//   host/shared/image_drive     a disk image as a drive: resolution by 8.3 names, loops and cross-links refused
//   host/shared/fat_writer      deletions on a writable image: owner map, chain checks, the order of writes
//   host/shared/image_finds     Find First and Next in a directory of an image, its fault report
//   host/posix/                 the POSIX host: DosServices and Bios on Linux
//   host/posix/posix_host       PosixDos: the DosServices adapter over the parts below
//   host/posix/dos_environment  the environment block, with PATH in DOS form
//   host/posix/command_line     the command tail from argv, string switches re-quoted
//   host/posix/host_drives      the drive map from the mount table
//   host/posix/path_resolver    DOS paths to host paths, with its caches; current directories
//   host/posix/host_finds       Find First and Next: one directory scan, extended attributes
//   host/posix/host_changes     delete, remove and attribute changes
//   host/posix/child_spawner    the child of /C: its arguments and environment, posix_spawn
//   host/posix/shell_file       DELVER_SHELL_FILE: cd, export, unset for the calling shell
//   host/posix/host_files       directories opened beneath a drive root through no link, at any length
//   host/posix/read_ahead       worker threads that read queued directories ahead, in queue order
//   host/posix/write_all        writeAll, every byte written, a write a signal interrupted tried again
//   host/posix/unique_fd        UniqueFd, the owning file descriptor
//   host/posix/host_directory   one host directory read in full, with its aliases
//   host/posix/host_entries     attributes, dates and sizes of host entries
//   host/posix/host_country     country information from the locale
//   host/posix/file_source      FileSource: a disk image file (pread; pwrite, fdatasync, flock for ,rw)
//   host/posix/image_guard      no ,rw on an image the kernel uses (a loop device's backing file, a mount)
//   host/posix/posix_output     the buffered standard output of the host
//   host/posix/posix_console    PosixBios: video and keyboard on a terminal
//   host/posix/terminal_guard   raw mode and the signal-safe restore of the terminal
//   host/posix/key_decoding     terminal bytes and escape sequences as PC keystrokes
//   host/posix/terminal_colours PC attributes as SGR sequences, COLORFGBG
//   host/posix/terminal_text    bytes 80h-FFh for a terminal: code page 437 as UTF-8, or C1 controls as '?'
//   host/windows/               the Windows host: DosServices and Bios on Win32 (delver.exe)
//   host/windows/win32_api      Win32Api: the seam, every Win32 call the host makes
//   host/windows/win32_system   Win32System: the seam on Windows (kernel32, user32, mpr)
//   host/windows/win_mapping    Win32 data as DOS data: names, attributes, dates, errors, environment, tail
//   host/windows/win_host       WinDos: drives, finds with aliases, paths, children, country
//   host/windows/win_output     the buffered standard output of the Windows host
//   host/windows/win_console    WinBios: video and keyboard on the Win32 console, Ctrl-C as a key
//   host/windows/cmd_shell_file DELVER_SHELL_FILE for cmd.exe: cd /d, set, with its refusals
//
// Tests (tests/, built as delver_tests without a host, delver_host_shared_tests
// with the shared host code only and delver_host_tests with the POSIX host),
// benchmarks and fuzz targets
//   tests/support/              what the tests share, linked as delver_test_support
//   tests/support/memory_machine  DosServices in memory
//   tests/support/memory_bios   Bios in memory
//   tests/support/run_helpers   in-memory runs, CR LF lines
//   tests/support/temp_tree     TempTree: a temporary tree on the host
//   tests/support/scan_helpers  the switch scanners' state through describe()
//   tests/support/listing_helpers  a Program with a current entry for the writers
//   tests/support/fat_images    disk images made with mkfs.fat and mtools; the sample root of the image tests
//   tests/support/program_fixture  the fixture family: MachineFixture, ProgramFixture, exitCodeOf
//   tests/support/spawner       build/delver (or another program) as a child, plain or on a pseudo-terminal
//   tests/support/fixture_trees named trees built alike on the machine and the host
//   tests/support/dos_contract  the DosServices contract: tables of steps every implementation must pass
//   tests/test_*                in-process tests of each subsystem, e2e runs of the binary
//   tests/host/shared/          tests of the shared host code: aliases, the drive grammar, the FAT reader
//   tests/win/fake_win32        FakeWin32: the Win32 seam in memory
//   tests/win/test_win_*        the Windows host against the fake, natively and under wine
//   tests/win/test_cmd_shell_file  the shell file for cmd.exe: cd /d, set, its refusals
//   tests/wine/test_wine_e2e    delver.exe under wine against build/delver: the same bytes (.ci/windows.sh)
//   tests/host/                 tests of the POSIX host and the terminal; host_fixture, a host on a drive map
//   tests/install/              the installed tree: man page, completions, shell functions, examples;
//                               the Debian package (lintian) and the Windows zip
//   tests/fixed_runs/           command lines over a fixed tree, outputs and exit codes kept byte for byte
//   tests/ci/                   the CI checks on small trees of their own
//   tests/run_tsan.sh           the end-to-end tests under ThreadSanitizer (not in CI)
//   bench/                      figures, each script prints its own
//   bench/walk.sh               a walk of a large tree (/usr) against find
//   bench/walk_speed.sh         the walk on a generated tree: matching nothing, listing all, find
//   bench/compare               delver against find, bfs and fd on the same trees
//   bench/floor.cpp             the floor of a walk: every directory opened and read, 1..N threads
//   bench/items_tree.sh         the tree of a given number of items the other benches use
//   bench/terminal.sh           a walk written to a terminal, redirected, and the terminal alone
//   bench/listing_writes.sh     write calls and bytes of each listing
//   bench/macro_output.sh       /O:"&F" against /N, same bytes, times
//   bench/template_outputs.sh   two builds' results for a fixed set of /O and /C command lines
//   bench/image_walk.sh         a FAT32 image of 100,000 files against mdir
//   bench/image_kill.sh         /K /Y on a ,rw image killed at random moments, fsck.fat after each
//   bench/queue_memory.sh       peak memory and time of walks whose queue holds many deep directories
//   fuzz/                       libFuzzer targets (-DDELVER_FUZZ=ON, clang), replayed as tests
//   fuzz/fuzz_run               one whole run per input and the checks of its end
//   fuzz/fuzz_*                 the targets: tail, delver, filespec, template, image
//   fuzz/replay_main            runs seeds and corpus files through a target without libFuzzer
//   fuzz/run-ci.sh, run-long.sh the CI step and long runs; common.sh what they share
//   fuzz/make-image-seeds.sh    the seed images, made with mkfs.fat and mtools
//   fuzz/delver.dict            the fuzzers' tokens: switches, drives, patterns, &-codes
//   fuzz/seeds, images, corpus, regressions  seeds, seed images, minimized corpus, fault inputs
//
// Builds and CI
//   cmake/mingw-w64-x86_64.cmake  the cross build for Windows (mingw-w64, posix threads, static)
//   cmake/hardening.cmake       Debian's hardening flags for ELF builds
//   cmake/gzip.cmake            delver_gzip: a file compressed the same way every build
//   cmake/packaging.cmake       the packages by CPack: the Debian package, the Windows zip
//   .ci/run                     format, folder and include checks, builds, tests, sanitizers, Windows, fuzzing
//   .ci/host_shared_includes.sh the includes of host/shared: standard headers, platform/, host/shared/
//   .ci/folder_cycles.sh        the folder graph of src/ from its includes: no cycle
//   .ci/windows.sh              the Windows build and its tests under wine, headless
//
// Around the program: what `cmake --install` puts beside it
//   doc/delver.1                the manual page
//   share/delver.bash, .zsh     the shell function that carries /G and SET back to the shell
//   share/delver.cmd            the same for cmd.exe: calls the shell file delver.exe wrote
//   completions/delver.bash     bash completion: argv options, switch forms, drive letters
//   completions/_delver         zsh completion, the same
//   packaging/changelog.in, copyright  the Debian package's changelog and copyright
//   packaging/README-windows.txt.in    the README.txt of the Windows zip (CR LF)
//   LICENSE                     the MIT license
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/exit.h"
#include "host/posix/command_line.h"
#include "host/posix/file_source.h"
#include "host/posix/host_drives.h"
#include "host/posix/image_guard.h"
#include "host/posix/posix_console.h"
#include "host/posix/posix_host.h"
#include "host/posix/posix_output.h"
#include "host/posix/terminal_guard.h"
#include "host/posix/write_all.h"
#include "host/shared/image_drive.h"
#include "host/shared/memory_reserve.h"
#include "output/help.h"
#include "startup/startup.h"

namespace {

// Standard output that could not be written (disk full, I/O error) never
// ends as success: the message on standard error, exit code 9.
int outputFailedExit(int error) {
  writeAll(2, "\r\nError:  Cannot write standard output: ");
  writeAll(2, std::strerror(error));
  writeAll(2, "!\r\n");
  return int(ExitCode::OutputFailed);
}

// What the argv options print, or the exit of its failure.
int printed(std::string_view text) {
  int error = writeAll(1, text);
  return error != 0 ? outputFailedExit(error) : 0;
}

// Out of memory outside the run's own exit path (before or after
// runProgram, or escaping a thread): the same message and code. Writes
// without allocating.
int outOfMemoryExit() {
  writeAll(2, "\r\nError:  ");
  writeAll(2, outOfMemoryMessage);
  writeAll(2, "\r\n");
  return int(ExitCode::NoMemory);
}

// A std::bad_alloc that reaches std::terminate (thrown where no handler can
// take it) still ends as the out-of-memory exit, the terminal put back;
// anything else aborts as before.
[[noreturn]] void terminateOnOutOfMemory() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      releaseTerminalGuard();
      ::_exit(outOfMemoryExit());
    } catch (...) {
    }
  }
  std::abort();
}

std::string helpText() { return std::string(helpScreen(mainHelpText)); }

std::string drivesText(const DriveMap& map) {
  std::string text;
  for (int d = 0; d < 26; ++d) {
    const HostDrive& drive = map.drives[d];
    if (!drive.mapped) continue;
    text += char('A' + d);
    text += ":  " + drive.hostDir + "  " + driveKind(drive);
    struct stat st;
    if (drive.image) {
      // A file that holds no FAT volume is no drive; the word says why.
      ImageDrive image;
      VolumeStatus status = image.open(openFileSource(drive.hostDir), drive.partition);
      if (status != VolumeStatus::ok) text += std::string("  ") + imageStatusWord(status);
    } else if (::stat(drive.hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      text += "  (missing)";
    }
    text += "\r\n";
  }
  return text;
}

// --host-path: the host path of each DOS path on a line of its own, for
// scripts that read the listings. Exit 2 for a path that maps to nothing or
// whose host path holds a control character (a newline would split it).
int printHostPaths(DriveMap map, int count, char** dosPaths) {
  // Only looked up: no image is opened for writing (nor locked).
  for (HostDrive& drive : map.drives) drive.writable = false;
  PosixOutput output;
  PosixDos dos(output, std::move(map));
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string host = dos.hostPathOf(dosPaths[i]);
    bool printable = !host.empty();
    for (unsigned char c : host) printable = printable && c >= 0x20 && c != 0x7F;
    if (!printable) {
      if (printed(text) != 0) return int(ExitCode::OutputFailed);
      writeAll(2, std::string("\r\nError:  ") + (host.empty() ? "No host path for " : "Host path not printable: ") +
                      dosPaths[i] + "!\r\n");
      return int(ExitCode::BadArgument);
    }
    text += host + "\n";
  }
  return printed(text);
}

// A leading argument that reads as a long option: "--", a lower-case
// letter and two or more of a-z, 0-9 and '-' ("--N", "--NR" are switches).
bool looksLikeLongOption(std::string_view argument) {
  if (argument.size() < 5 || argument.substr(0, 2) != "--" || argument[2] < 'a' || argument[2] > 'z') return false;
  for (char c : argument.substr(3)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// The host's options, leading arguments before the command tail.
struct HostOptions {
  bool lfEndings = false;            // --lf-endings
  const char* print = nullptr;       // "--print" or "--print0"
  char printEnd = '\n';              // what ends each host path
  int tailStart = 1;                 // the first argument of the tail
  const char* standalone = nullptr;  // --help, --version, --drives or --host-path
};

// CR LF as LF, for --lf-endings.
std::string withLfEndings(std::string text) {
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

// The line of --print for one line of the Naked listing: the item's host
// path and its end, or nothing (one line on standard error) for an item
// that has none, or whose path --print cannot write.
std::string printedHostPath(PosixDos& resolver, const HostOptions& options, std::string_view line) {
  std::string dosPath(line);
  std::string host = resolver.hostPathOf(dosPath.c_str());
  if (host.empty()) {
    writeAll(2, "No host path for " + dosPath + " (skipped)\r\n");
    return "";
  }
  if (options.printEnd == '\n' && host.find('\n') != std::string::npos) {
    writeAll(2, "Host path of " + dosPath + " holds a newline (skipped; --print0 writes it)\r\n");
    return "";
  }
  host += options.printEnd;
  return host;
}

int runHost(int argc, char** argv) {
  // Under the shell function a stop would end the function at once and
  // lose what the run writes for the shell: the terminal's suspend key never
  // stops the program (its keys read it as a key; a child gets the default
  // action back, and a stopped child is asked about).
  const char* shellFile = std::getenv("DELVER_SHELL_FILE");
  bool underShellFunction = shellFile != nullptr && shellFile[0] != '\0';
  if (underShellFunction) std::signal(SIGTSTP, SIG_IGN);
  HostOptions options;
  for (; options.tailStart < argc; ++options.tailStart) {
    std::string_view argument = argv[options.tailStart];
    if (argument == "--lf-endings") {
      options.lfEndings = true;
    } else if (argument == "--print" || argument == "--print0") {
      options.print = argv[options.tailStart];
      options.printEnd = argument == "--print" ? '\n' : '\0';
    } else if (argument == "--help" || argument == "--version" || argument == "--drives" || argument == "--host-path") {
      options.standalone = argv[options.tailStart];
      ++options.tailStart;
      break;
    } else if (looksLikeLongOption(argument)) {
      writeAll(2, "Unknown option " + std::string(argument) + " (DELVER switches are /X or -X)\r\n");
      return int(ExitCode::BadArgument);
    } else {
      break;
    }
  }
  std::string_view standalone = options.standalone != nullptr ? options.standalone : "";
  auto printedText = [&options](std::string text) {
    return printed(options.lfEndings ? withLfEndings(std::move(text)) : text);
  };
  // --help, --version and --drives are the last argument; anything after
  // them is no command tail either.
  if (!standalone.empty() && standalone != "--host-path" && options.tailStart != argc) {
    writeAll(2, "\r\nError:  " + std::string(standalone) + " takes no arguments!\r\n");
    return int(ExitCode::BadArgument);
  }
  if (standalone == "--help") return printedText(helpText());
  if (standalone == "--version") return printedText(std::string(versionBanner()));

  DriveMap map;
  const char* drives = std::getenv("DELVER_DRIVES");
  if (drives != nullptr && drives[0] != '\0') {
    char* cwd = ::getcwd(nullptr, 0);
    std::string working = cwd != nullptr ? cwd : "/";
    std::free(cwd);
    std::string badEntry;
    if (!parseDriveSpec(drives, working, map, badEntry)) {
      writeAll(2, "\r\nError:  Bad DELVER_DRIVES entry \"" + badEntry + "\"!\r\n");
      return int(ExitCode::BadArgument);
    }
    settleImageDrives(map, regularFileSize);
  } else {
    map = defaultDriveMap();
  }
  if (standalone == "--drives") return printedText(drivesText(map));
  if (standalone == "--host-path") return printHostPaths(map, argc - options.tailStart, argv + options.tailStart);

  // An image opened for writing is never one the kernel uses as well.
  for (int d = 0; d < 26; ++d) {
    const HostDrive& drive = map.drives[d];
    if (!drive.mapped || !drive.image || !drive.writable) continue;
    ImageUse use = imageUseOnThisMachine(drive.hostDir);
    if (use == ImageUse::free) continue;
    writeAll(2, std::string("\r\nError:  Disk image ") + char('A' + d) + ": is " +
                    (use == ImageUse::loopBacking ? "the backing file of a loop device" : "mounted") +
                    ": not opened for writing!\r\n");
    return int(ExitCode::BadArgument);
  }

  std::string tail = commandTailFromArguments(std::vector<std::string>(argv + options.tailStart, argv + argc));
  PosixOutput output;
  output.setLfEndings(options.lfEndings);
  PosixDos dos(output, std::move(map));
  // --print: the Naked listing, each DOS path mapped to its host path as the
  // line is written, while its directory is the one being scanned (where the
  // host path of an item is known without a resolution).
  if (options.print != nullptr) {
    tail += " /N";
    dos.setOutputReadByProgram();
    output.setLineFilter([&dos, &options](std::string_view line) { return printedHostPath(dos, options, line); });
  }
  if (int d = dos.imageDriveInUse(); d >= 0) {
    writeAll(2, std::string("\r\nError:  Disk image ") + char('A' + d) + ": is in use!\r\n");
    return int(ExitCode::BadArgument);
  }
  int writeError = 0;
  if (int d = dos.imageDriveNotWritable(writeError); d >= 0) {
    writeAll(2, std::string("\r\nError:  Disk image ") + char('A' + d) +
                    ": cannot be opened for writing: " + std::strerror(writeError) + "!\r\n");
    return int(ExitCode::BadArgument);
  }
  PosixBios bios(output, dos);
  // Under the shell function a stop would lose the go-to: a stopped child
  // is asked about instead.
  std::function<bool()> askStopped;
  if (underShellFunction) askStopped = [&bios] { return bios.askChildStopped(); };
  PosixSpawner spawner(
      [&bios] {
        bios.restoreTerminal();
        bios.cursorMayMove();
      },
      askStopped);
  dos.setSpawner(spawner);
  // SIGTERM and SIGHUP end the run from its main flow, the shell file written.
  deferTermination([&dos] { dos.endShellEffects(); });
  int code = runProgram(dos, bios, tail, options.print);
  endOnPendingTermination();
  bios.restoreTerminal();
  // A listing that could not be written must not end as a search that
  // succeeded. When failures meet, the first decides: an error exit keeps
  // its code unless standard output had failed before it began (a message
  // that cannot be written on standard error never changes the code).
  output.flush();
  bool runFailed =
      code != int(ExitCode::Found) && code != int(ExitCode::NothingFound) && code != int(ExitCode::BadSwitch);
  if (output.writeError() != 0 && !(runFailed && output.failedAtRedirection())) {
    return outputFailedExit(output.writeError());
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  holdMemoryReserve();
  std::set_terminate(terminateOnOutOfMemory);
  try {
    return runHost(argc, argv);
  } catch (const std::bad_alloc&) {
    return outOfMemoryExit();
  }
}
