// TempTree: a temporary directory tree on the host, removed with the object.
#pragma once
#include <string>

// The clock a time of a test is read on.
enum class Clock { Local, Utc };
// Sets the modification (and access) time of the entry at `path`, a link
// itself rather than its target.
void setFileTime(const std::string& path, int year, int month, int day, int hour, int minute, int second, Clock clock);

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const std::string& root() const { return root_; }
  // Creates a file (and its directories) with the content; a modification
  // time in local time when year is not 0.
  std::string file(const std::string& relative, const std::string& content = "", int year = 0, int month = 1,
                   int day = 1, int hour = 0, int minute = 0, int second = 0);
  std::string dir(const std::string& relative);
  // Sets the modification time of an existing entry (local time).
  void touch(const std::string& relative, int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

 private:
  std::string root_;
};
