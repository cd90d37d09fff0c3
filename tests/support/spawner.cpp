/*
 * Starts child programs for the tests and gathers what they write. Both kinds of run prepare an
 * Exec, fork, and set up handles and limits in the child before it execs. A plain run sends its
 * output to two temporary files, which are read back once the child has ended. A terminal run
 * keeps the master side of a pseudo-terminal, and `out` grows only while expect, expectPrompt or
 * finish polls it through readSome. finish also reaps the child and records that, so the
 * destructor knows whether there is still a process to kill.
 */
#include "support/spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

// The pager's prompt as the terminal shows it.
const std::string pagerPrompt = "\r  <Space> scroll page, <Enter> scroll line, <Esc> abort, <C> continuous :";

// The argument and environment vectors of a child, made before the fork so
// that the child only has to exec.
struct Exec {
  Exec(const std::vector<std::string>& args, const Environment& env, bool terminal,
       const std::string& program = DELVER_BINARY)
      : program(program) {
    Environment variables = {{"TZ", "UTC"}, {"LC_ALL", "C"}, {"PATH", "/usr/bin:/bin"}};
    if (terminal) variables["TERM"] = "xterm";
    // The suite runs alike with the read-ahead workers on and off: the
    // count the suite was given reaches every run.
    if (const char* threads = std::getenv("DELVER_THREADS")) variables["DELVER_THREADS"] = threads;
    // Assigned after the defaults, so a test's value wins over TERM and DELVER_THREADS too: {"TZ",
    // "CET"} leaves the single string TZ=CET.
    for (const auto& [name, value] : env) variables[name] = value;
    for (const auto& [name, value] : variables) envStrings.push_back(name + "=" + value);
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // Pointers are taken only once the string vector is complete, since a later push_back could
    // move the strings. They point into this object, so a copy of it would still refer to the
    // first one's strings.
    for (std::string& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
  [[noreturn]] void run() {
    ::execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, which exit would run and flush a second time.
    _exit(127);
  }
  std::string program;
  std::vector<std::string> argStrings, envStrings;
  std::vector<char*> argv, envp;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::string data;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) data.append(buffer, size_t(n));
  ::close(fd);
  return data;
}

}  // namespace

ProcessResult runDelver(const std::vector<std::string>& args, const Environment& env, const std::string& cwd,
                        const RunLimits& limits) {
  return runExecutable(DELVER_BINARY, args, env, cwd, limits);
}

ProcessResult runExecutable(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                            const std::string& cwd, const RunLimits& limits) {
  // The process id keeps test processes running side by side apart. Runs within one process reuse
  // the names, so they must follow one another.
  std::string outPath = std::filesystem::temp_directory_path() / ("delver-out-" + std::to_string(::getpid()));
  std::string errPath = outPath + ".err";
  Exec exec(args, env, false, program);
  pid_t child = ::fork();
  if (child == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Changed after the output files are opened, so a relative temporary path means the same place
    // here and in the parent. A relative program path, however, is resolved from `cwd`.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(127);
    if (limits.addressSpaceBytes != 0) {
      struct rlimit space = {limits.addressSpaceBytes, limits.addressSpaceBytes};
      if (::setrlimit(RLIMIT_AS, &space) != 0) _exit(127);
    }
    ::alarm(limits.seconds);  // kept across execve
    exec.run();
  }
  // The wait has no timeout of its own and relies on the child's alarm; 0 seconds sets no alarm.
  int status = 0;
  ::waitpid(child, &status, 0);
  ProcessResult result;
  // An exit with 3 gives 3, and an end by SIGALRM (14) gives 142.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

PtyRun::PtyRun(const std::vector<std::string>& args, const Environment& env, unsigned short rows,
               unsigned short columns, const PtyOptions& options) {
  struct winsize size = {rows, columns, 0, 0};
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  ::tcgetattr(slave_, &before);
  // Sent before the fork, so the keys are already queued when the program starts instead of racing
  // with it.
  send(options.typedAhead);
  Exec exec(args, env, true);
  child_ = ::fork();
  // In the child, setsid has to precede TIOCSCTTY, because only a session leader can take a
  // controlling terminal.
  if (child_ == 0) {
    struct rlimit noCore = {0, 0};  // crash signals in the tests leave no core file
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    if (options.background) {
      // A process group of its own holds the terminal until the program,
      // the session's leader, ends (its hang-up ends the group).
      pid_t holder = ::fork();
      // Both processes call setpgid, so the group exists before tcsetpgrp whichever of them runs
      // first.
      if (holder == 0) {
        ::setpgid(0, 0);
        ::pause();
        _exit(0);
      }
      ::setpgid(holder, holder);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(0, holder);
      ::signal(SIGTTOU, SIG_DFL);
    }
    // An ignored signal stays ignored across execve. This follows the background block, whose
    // reset of SIGTTOU would otherwise undo a SIGTTOU listed here.
    for (int sig : options.ignoredSignals) ::signal(sig, SIG_IGN);
    if (options.addressSpaceBytes != 0) {
      struct rlimit space = {options.addressSpaceBytes, options.addressSpaceBytes};
      ::setrlimit(RLIMIT_AS, &space);
    }
    for (const auto& [fd, path] : options.files) {
      int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // 126 tells this failure from the 127 of a failed exec.
      if (file < 0) _exit(126);
      ::dup2(file, fd);
      ::close(file);
    }
    ::close(master_);
    // A slave_ of 0 to 2 is itself one of the standard handles and must stay open.
    if (slave_ > 2) ::close(slave_);
    exec.run();
  }
}

PtyRun::~PtyRun() {
  // Once finish has reaped the child, its process id may belong to another process, so it must not
  // be signalled again.
  if (child_ > 0 && !exited_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::string PtyRun::unread() {
  std::string text;
  // O_NONBLOCK keeps the read from waiting on an empty queue. The child's terminal handles share
  // this open file description, so the flags are put back afterwards. What is read here is gone
  // for the program.
  int flags = ::fcntl(slave_, F_GETFL);
  ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
  char buffer[256];
  for (ssize_t n; (n = ::read(slave_, buffer, sizeof(buffer))) > 0;) text.append(buffer, size_t(n));
  ::fcntl(slave_, F_SETFL, flags);
  return text;
}

bool PtyRun::expect(const std::string& text, size_t from, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The search covers all of `out` from `from` each time, so a text split between two reads is
  // found, and one already there needs no read.
  while (out.find(text, from) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    readSome(50);
  }
  return true;
}

size_t PtyRun::prompts() const {
  size_t n = 0;
  for (size_t at = out.find(pagerPrompt); at != std::string::npos; at = out.find(pagerPrompt, at + 1)) ++n;
  return n;
}

// `n` counts from the start of the run, not from this call: after two prompts, the next one is
// awaited with 3.
bool PtyRun::expectPrompt(size_t n, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (prompts() < n) {
    readSome(50);
    if (Clock::now() >= deadline) return false;
  }
  return true;
}

void PtyRun::send(const std::string& keys) {
  ssize_t ignored = ::write(master_, keys.data(), keys.size());
  (void)ignored;
}

void PtyRun::signal(int sig) { ::kill(child_, sig); }

pid_t PtyRun::foregroundGroup() const { return ::tcgetpgrp(master_); }

void PtyRun::resize(unsigned short rows, unsigned short columns) {
  struct winsize size = {rows, columns, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
}

int PtyRun::finish(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Reading goes on during the wait, because a program that fills the terminal's buffer would
    // block in its write and never end.
    readSome(20);
    pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) break;
    if (Clock::now() >= deadline) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
      exited_ = true;
      return -1;
    }
  }
  exited_ = true;
  // The slave_ still open here keeps the master from reporting an end, so 50 ms without output
  // counts as the end.
  while (readSome(50)) {
  }
  ::tcgetattr(slave_, &after);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PtyRun::readSome(int timeoutMs) {
  struct pollfd p = {master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  ssize_t n = ::read(master_, buffer, sizeof(buffer));
  if (n <= 0) return false;
  out.append(buffer, size_t(n));
  return true;
}

std::string withoutColours(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find('m', i);
      if (end != std::string::npos) {
        // Left on the 'm', which the loop's ++i then passes: ESC[1;31mA becomes A. An ESC [ with
        // no 'm' after it is kept.
        i = end;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}
