#include "support/run_helpers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "startup/startup.h"

int MachineRun::run(const std::string& tail) { return runProgram(dos, bios, tail); }

TempTree::TempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "delver-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Make everything writable again so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::dir(const std::string& relative) {
  std::string path = root_ + "/" + relative;
  std::filesystem::create_directories(path);
  return path;
}

std::string TempTree::file(const std::string& relative, const std::string& content, int year,
                           int month, int day, int hour, int minute, int second) {
  std::string path = root_ + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  if (year != 0) touch(relative, year, month, day, hour, minute, second);
  return path;
}

void TempTree::touch(const std::string& relative, int year, int month, int day, int hour,
                     int minute, int second) {
  std::tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  std::string path = root_ + "/" + relative;
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

namespace {

std::string readAll(int fd) {
  std::string data;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) data.append(buffer, size_t(n));
  return data;
}

}  // namespace

ProcessResult runDelver(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env, const std::string& cwd,
                        const RunLimits& limits) {
  std::map<std::string, std::string> environment = {{"TZ", "UTC"}, {"LC_ALL", "C"},
                                                    {"PATH", "/usr/bin:/bin"}};
  for (const auto& [name, value] : env) environment[name] = value;
  std::string outPath = std::filesystem::temp_directory_path() / ("delver-out-" + std::to_string(::getpid()));
  std::string errPath = outPath + ".err";
  pid_t child = ::fork();
  if (child == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(127);
    if (limits.addressSpaceBytes != 0) {
      struct rlimit space = {limits.addressSpaceBytes, limits.addressSpaceBytes};
      if (::setrlimit(RLIMIT_AS, &space) != 0) _exit(127);
    }
    ::alarm(limits.seconds);  // kept across execve
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {DELVER_BINARY};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    ::execve(DELVER_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int out = ::open(outPath.c_str(), O_RDONLY);
  result.out = readAll(out);
  ::close(out);
  int err = ::open(errPath.c_str(), O_RDONLY);
  result.err = readAll(err);
  ::close(err);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
