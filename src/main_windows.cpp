// DELVER on Windows: the entry of delver.exe. The command tail is the raw
// command line after the program name, as DOS passes it (no argv
// re-quoting); the drives are Windows' own, or those of DELVER_DRIVES; the
// run goes through the Windows host (src/host/windows). The source map of
// the whole program is at the top of main.cpp.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/exit.h"
#include "host/shared/drive_spec.h"
#include "host/shared/memory_reserve.h"
#include "host/windows/win32_system.h"
#include "host/windows/win_console.h"
#include "host/windows/win_host.h"
#include "host/windows/win_mapping.h"
#include "host/windows/win_output.h"
#include "output/help.h"
#include "startup/startup.h"

namespace {

Win32System* systemApi = nullptr;

// 0, or the Win32 error of the write that failed.
uint32_t writeAll(int handle, std::string_view text) {
  return systemApi != nullptr ? systemApi->writeFile(handle, text.data(), text.size()) : 0;
}

// The reason of a failed write, in the words the POSIX build uses.
std::string writeErrorText(uint32_t error) {
  switch (error) {
    case 112:                                   // ERROR_DISK_FULL
    case 39: return "No space left on device";  // ERROR_HANDLE_DISK_FULL
    case 109:                                   // ERROR_BROKEN_PIPE
    case 232: return "Broken pipe";             // ERROR_NO_DATA
    case 6: return "Bad file descriptor";       // ERROR_INVALID_HANDLE
    case 5: return "Permission denied";
    default: return "Input/output error (Win32 error " + std::to_string(error) + ")";
  }
}

// Standard output that could not be written never ends as success: the
// message on standard error, exit code 9.
int outputFailedExit(uint32_t error) {
  writeAll(2, "\r\nError:  Cannot write standard output: " + writeErrorText(error) + "!\r\n");
  return int(ExitCode::OutputFailed);
}

int printed(std::string_view text) {
  uint32_t error = writeAll(1, text);
  return error != 0 ? outputFailedExit(error) : 0;
}

int outOfMemoryExit() {
  writeAll(2, "\r\nError:  ");
  writeAll(2, outOfMemoryMessage);
  writeAll(2, "\r\n");
  return int(ExitCode::NoMemory);
}

std::string drivesText(Win32Api& api, const WinDriveMap& map) {
  std::string text;
  for (int d = 0; d < 26; ++d) {
    const WinDrive& drive = map.drives[d];
    if (!drive.present) continue;
    HostDrive kind;
    kind.removable = drive.removable;
    kind.substituted = drive.substituted;
    kind.remote = drive.remote;
    kind.networkName = drive.networkName;
    std::wstring root = drive.root.size() == 2 ? drive.root + L"\\" : drive.root;
    text += char('A' + d);
    text += ":  " + utf8Of(root) + "  " + driveKind(kind);
    uint32_t error = 0;
    uint32_t attributes = api.fileAttributes(root, error);
    if (attributes == win::invalidFileAttributes || (attributes & win::fileAttributeDirectory) == 0) {
      text += "  (missing)";
    }
    text += "\r\n";
  }
  return text;
}

// The value of a variable of the environment block; empty when unset.
std::wstring variable(Win32Api& api, std::wstring_view name) {
  std::wstring strings = api.environmentStrings();
  std::wstring key = upperAsciiWide(name) + L"=";
  size_t start = 0;
  while (start < strings.size()) {
    size_t end = strings.find(L'\0', start);
    if (end == std::wstring::npos) end = strings.size();
    std::wstring_view entry(strings.data() + start, end - start);
    if (entry.size() > key.size() && upperAsciiWide(entry.substr(0, key.size())) == key) {
      return std::wstring(entry.substr(key.size()));
    }
    start = end + 1;
  }
  return L"";
}

// The words of a tail split at blanks.
std::vector<std::string> words(std::string_view tail) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < tail.size()) {
    size_t begin = tail.find_first_not_of(" \t", start);
    if (begin == std::string_view::npos) break;
    size_t end = tail.find_first_of(" \t", begin);
    if (end == std::string_view::npos) end = tail.size();
    out.emplace_back(tail.substr(begin, end - begin));
    start = end;
  }
  return out;
}

// --host-path: the Windows path of each DOS path on a line of its own.
int printHostPaths(Win32System& api, WinDriveMap map, const std::vector<std::string>& dosPaths) {
  WinOutput output(api);
  WinDos dos(api, output, std::move(map));
  std::string text;
  for (const std::string& path : dosPaths) {
    std::wstring host = dos.hostPathOf(path.c_str());
    std::string bytes;
    bool printable = !host.empty() && api.wideToOem(host, bytes);
    for (unsigned char c : bytes) printable = printable && c >= 0x20 && c != 0x7F;
    if (!printable) {
      if (printed(text) != 0) return int(ExitCode::OutputFailed);
      writeAll(2, std::string("\r\nError:  ") + (host.empty() ? "No host path for " : "Host path not printable: ") +
                      path + "!\r\n");
      return int(ExitCode::BadArgument);
    }
    text += bytes + "\r\n";
  }
  return printed(text);
}

int runHost(Win32System& api) {
  std::wstring wideTail(commandTailOf(api.commandLine()));
  std::string tail;
  if (!api.wideToOem(wideTail, tail)) {
    writeAll(2, "\r\nError:  The command line holds characters the code page cannot show!\r\n");
    return int(ExitCode::BadArgument);
  }
  while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t')) tail.pop_back();
  if (tail == "--help") return printed(helpScreen(mainHelpText));
  if (tail == "--version") return printed(versionBanner());

  WinDriveMap map;
  std::wstring drives = variable(api, L"DELVER_DRIVES");
  if (!drives.empty()) {
    std::string badEntry;
    if (!driveMapFromVariable(api, drives, api.currentDirectory(), map, badEntry)) {
      writeAll(2, "\r\nError:  Bad DELVER_DRIVES entry \"" + badEntry + "\"!\r\n");
      return int(ExitCode::BadArgument);
    }
  } else {
    map = windowsDriveMap(api);
  }
  if (tail == "--drives") return printed(drivesText(api, map));
  std::vector<std::string> argumentWords = words(tail);
  if (!argumentWords.empty() && argumentWords[0] == "--host-path") {
    argumentWords.erase(argumentWords.begin());
    return printHostPaths(api, std::move(map), argumentWords);
  }

  WinOutput output(api);
  WinDos dos(api, output, std::move(map));
  WinBios bios(api, output, dos);
  int code = runProgram(dos, bios, tail);
  bios.restoreConsole();
  // A listing that could not be written must not end as a search that
  // succeeded; when failures meet, the first decides.
  output.flush();
  bool runFailed =
      code != int(ExitCode::Found) && code != int(ExitCode::NothingFound) && code != int(ExitCode::BadSwitch);
  if (output.writeError() != 0 && !(runFailed && output.failedAtRedirection())) {
    return outputFailedExit(output.writeError());
  }
  return code;
}

}  // namespace

int main() {
  holdMemoryReserve();
  Win32System api;
  systemApi = &api;
  try {
    return runHost(api);
  } catch (const std::bad_alloc&) {
    return outOfMemoryExit();
  }
}
