/*
 * Builds throwaway directory trees on the real file system and sets file times to the second. The
 * constructor makes a new root, the other methods take paths relative to it, and the destructor
 * removes it with its contents. A root or directory that cannot be created throws, while failures
 * to set a time or to remove are ignored.
 */
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

TempTree::TempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "delver-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Make everything writable again so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // chmod follows links and could change a target outside the tree.
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::dir(const std::string& relative) {
  std::string path = root_ + "/" + relative;
  std::filesystem::create_directories(path);
  return path;
}

std::string TempTree::file(const std::string& relative, const std::string& content, int year, int month, int day,
                           int hour, int minute, int second) {
  std::string path = root_ + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  if (year != 0) touch(relative, year, month, day, hour, minute, second);
  return path;
}

void setFileTime(const std::string& path, int year, int month, int day, int hour, int minute, int second, Clock clock) {
  std::tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out daylight saving time; 0 would move summer times by an hour.
  t.tm_isdst = -1;
  std::time_t when = clock == Clock::Utc ? timegm(&t) : std::mktime(&t);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempTree::touch(const std::string& relative, int year, int month, int day, int hour, int minute, int second) {
  setFileTime(root_ + "/" + relative, year, month, day, hour, minute, second, Clock::Local);
}
