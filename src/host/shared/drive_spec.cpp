/*
 * Turns a drive specification into the 26-slot map, and a mapped drive back into a short
 * description. parseDriveSpec cuts the text at semicolons, and parseEntry cuts each piece at
 * commas into a path and its options and fills the slot of its letter. settleImageDrives has to
 * run after that, because it probes the finished hostDir; driveKind shows "rw" and the partition
 * only once it has set `image`.
 */
#include "host/shared/drive_spec.h"

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool parseEntry(std::string_view entry, const std::string& workingDirectory, DriveMap& map) {
  if (entry.size() < 3 || entry[1] != '=') return false;
  char letter = entry[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
  if (letter < 'A' || letter > 'Z') return false;
  // splitAt returns at least one part, so parts[0] exists; "C=,rw" gives an empty path and is
  // refused.
  std::vector<std::string_view> parts = splitAt(entry.substr(2), ',');
  if (parts[0].empty()) return false;
  HostDrive drive;
  drive.mapped = true;
  // Absolute: "/dir", or on Windows "X:\dir", "X:/dir" and "\\server\share".
  std::string_view path = parts[0];
  bool windowsAbsolute =
      (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) || path.substr(0, 2) == "\\\\";
  if (path[0] == '/' || windowsAbsolute) {
    drive.hostDir = std::string(parts[0]);
  } else {
    drive.hostDir = workingDirectory;
    // With an empty working directory "usr" becomes "/usr"; a directory that already ends in
    // either separator gets no second one.
    if (drive.hostDir.empty() || (drive.hostDir.back() != '/' && drive.hostDir.back() != '\\')) drive.hostDir += '/';
    drive.hostDir += parts[0];
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view option = parts[i];
    if (equalsIgnoringCase(option, "removable")) {
      drive.removable = true;
    } else if (equalsIgnoringCase(option, "subst")) {
      drive.substituted = true;
    } else if (option.size() > 7 && equalsIgnoringCase(option.substr(0, 7), "remote=")) {
      // The redirection list gives the name 128 bytes with its NUL.
      if (option.size() - 7 > 127) return false;
      drive.remote = true;
      drive.networkName = std::string(option.substr(7));
    } else if (equalsIgnoringCase(option, "rw")) {
      drive.writable = true;
    } else if (option.size() == 11 && equalsIgnoringCase(option.substr(0, 10), "partition=") && option[10] >= '1' &&
               option[10] <= '4') {
      drive.partition = option[10] - '0';
    } else {
      // A bare "remote=" and "partition=5" end up here too, so one bad option refuses the whole
      // entry.
      return false;
    }
  }
  // The drive is built aside and stored only now, so a refused entry leaves its slot as it was.
  HostDrive& slot = map.drives[letter - 'A'];
  if (slot.mapped) return false;  // the same letter twice
  slot = drive;
  return true;
}

}  // namespace

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    // "a;;b" gives "a", "" and "b", and empty text gives one empty part. The parts are views into
    // `text`, which must outlive them.
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool parseDriveSpec(std::string_view text, const std::string& workingDirectory, DriveMap& map, std::string& badEntry) {
  for (std::string_view entry : splitAt(text, ';')) {
    if (entry.empty()) continue;  // "C=/;;D=/usr;" is fine
    if (!parseEntry(entry, workingDirectory, map)) {
      // Entries before the bad one stay in the map, so on false it is partly filled.
      badEntry = std::string(entry);
      return false;
    }
  }
  return true;
}

void settleImageDrives(DriveMap& map, bool (*fileSize)(const std::string&, uint64_t&)) {
  for (HostDrive& drive : map.drives) {
    uint64_t size = 0;
    if (!drive.mapped || !fileSize(drive.hostDir, size)) continue;
    drive.image = true;
    // The flag is only ever set here: a larger image that was given "removable" keeps it.
    if (size <= largestRemovableImage) drive.removable = true;
  }
}

std::string driveKind(const HostDrive& drive) {
  std::string kind;
  auto add = [&](const std::string& word) { kind += (kind.empty() ? "" : ",") + word; };
  if (drive.removable) add("removable");
  if (drive.substituted) add("subst");
  if (drive.remote) add("remote=" + drive.networkName);
  if (kind.empty()) kind = "fixed";
  if (drive.image) {
    // A writable image with partition 2 and no other option reads "image,rw,partition=2,fixed".
    kind = "image," + std::string(drive.writable ? "rw," : "") +
           (drive.partition != 0 ? "partition=" + std::to_string(drive.partition) + "," : "") + kind;
  }
  return kind;
}
