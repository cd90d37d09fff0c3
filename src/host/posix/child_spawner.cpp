#include "host/posix/child_spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/terminal_guard.h"
#include "host/posix/unique_fd.h"
#include "platform/command_interpreter.h"

namespace {

bool hasName(const char* variable, std::string_view name) {
  return std::strncmp(variable, name.data(), name.size()) == 0 && variable[name.size()] == '=';
}

// SIGINT and SIGQUIT ignored by the program while a child runs, as a shell
// does: the terminal's interrupt is the child's.
// Under the shell function SIGTSTP too: the program never suspends there.
class IgnoredWhileChildRuns {
 public:
  explicit IgnoredWhileChildRuns(bool stop) : stop_(stop) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &savedInt_);
    ::sigaction(SIGQUIT, &ignore, &savedQuit_);
    if (stop_) ::sigaction(SIGTSTP, &ignore, &savedStop_);
  }
  ~IgnoredWhileChildRuns() {
    ::sigaction(SIGINT, &savedInt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
    if (stop_) ::sigaction(SIGTSTP, &savedStop_, nullptr);
  }
  IgnoredWhileChildRuns(const IgnoredWhileChildRuns&) = delete;
  IgnoredWhileChildRuns& operator=(const IgnoredWhileChildRuns&) = delete;

 private:
  bool stop_;
  struct sigaction savedInt_ = {};
  struct sigaction savedQuit_ = {};
  struct sigaction savedStop_ = {};
};

// Makes `group` the terminal's foreground group, with SIGTTOU blocked (the
// caller may be in the background just then).
void giveTerminal(int tty, pid_t group) {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The controlling terminal and whether the program's group is its
// foreground group before a child starts: only then is the terminal the
// program's to take back after the child.
struct TerminalOwner {
  UniqueFd tty{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
  bool foreground = tty.valid() && ::tcgetpgrp(tty.get()) == ::getpgrp();

  // The terminal's foreground group now; -1 without one.
  pid_t holder() const { return tty.valid() ? ::tcgetpgrp(tty.get()) : -1; }
  // Back to the program, when it had the terminal and a child took it.
  void takeBack() const {
    if (foreground && holder() != ::getpgrp()) giveTerminal(tty.get(), ::getpgrp());
  }
};

}  // namespace

std::vector<std::string> interpreterArguments(const std::string& comspec, const std::string& text) {
  switch (interpreterKind(comspec)) {
    case InterpreterKind::PosixShell: return {comspec, "-c", text};
    case InterpreterKind::Busybox: return {comspec, "sh", "-c", text};
    case InterpreterKind::Dos:
    case InterpreterKind::Cmd: break;
  }
  return {comspec, "/C", text};
}

std::vector<std::string> childEnvironment(char* const* hostVariables, const std::string& itemHost) {
  std::vector<std::string> environment;
  for (char* const* v = hostVariables; v != nullptr && *v != nullptr; ++v) {
    if (hasName(*v, "DELVER_SHELL_FILE") || hasName(*v, "DELVER_HOST_PATH") || hasName(*v, "DELVER_HOST_DIR")) {
      continue;
    }
    environment.emplace_back(*v);
  }
  if (!itemHost.empty()) {
    size_t slash = itemHost.rfind('/');
    environment.push_back("DELVER_HOST_PATH=" + itemHost);
    environment.push_back("DELVER_HOST_DIR=" + (slash == 0 ? std::string("/") : itemHost.substr(0, slash)));
  }
  return environment;
}

uint16_t dosErrorOfSpawn(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return 2;  // file not found
    case EACCES:
    case EPERM: return 5;  // access denied
    case ENOEXEC:
    case ELIBBAD: return 11;  // invalid format
    case ENOMEM:
    case E2BIG: return 8;  // insufficient memory
    default: return 31;    // general failure
  }
}

ChildOutcome PosixSpawner::run(const ChildRequest& request) {
  ChildOutcome outcome;
  std::vector<char*> argv, envp;
  for (const std::string& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : request.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  if (suspendTerminal_) suspendTerminal_();
  TerminalOwner owner;
  IgnoredWhileChildRuns ignored(askStopped_ != nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (!request.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.directory.c_str());
  // The child gets the default actions for the signals the program ignores
  // now, and no blocked signals.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTSTP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    outcome.startError = error;
    return outcome;
  }
  int status = 0;
  bool forwarded = false;
  // With the self-pipe, the wait is a poll that SIGCHLD and a SIGTERM or
  // SIGHUP of the program both wake: a signal never waits for the child's end.
  int wakeFd = wakeDescriptor();
  watchChildren(true);
  noteChild(child);
  for (;;) {
    // A SIGTERM or SIGHUP of the program goes to the child first; the
    // program ends once the child has.
    if (int sig = pendingTermination(); sig != 0 && !forwarded) {
      ::kill(child, sig);
      ::kill(child, SIGCONT);
      forwarded = true;
    }
    pid_t ended = ::waitpid(child, &status, WUNTRACED | (wakeFd >= 0 ? WNOHANG : 0));
    if (ended == 0) {
      struct pollfd p = {wakeFd, POLLIN, 0};
      ::poll(&p, 1, -1);
      drainWakes();
      continue;
    }
    if (ended < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!WIFSTOPPED(status)) break;
    pid_t holder = owner.holder();
    // A group of the child's own stopped for using the terminal from the
    // background gets it, as fg would give it: continued without it, the
    // child would only stop again.
    pid_t group = ::getpgid(child);
    bool wantsTerminal = WSTOPSIG(status) == SIGTTIN || WSTOPSIG(status) == SIGTTOU;
    if (wantsTerminal && group > 0 && group != ::getpgrp()) holder = group;
    owner.takeBack();
    if (!forwarded && !goOnAfterStop()) {
      ::kill(child, SIGKILL);
      continue;
    }
    // The child goes on, with the terminal if it had made its own group
    // the foreground group.
    if (suspendTerminal_) suspendTerminal_();
    if (owner.foreground && holder > 0 && holder != ::getpgrp()) giveTerminal(owner.tty.get(), holder);
    ::kill(group == child ? -child : child, SIGCONT);
  }
  noteChild(0);
  watchChildren(false);
  owner.takeBack();
  outcome.interrupted = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return outcome;
}

bool PosixSpawner::goOnAfterStop() {
  if (askStopped_) return askStopped_();
  // As a job does: the program stops with its child, and fg continues both.
  ::raise(SIGTSTP);
  return true;
}
