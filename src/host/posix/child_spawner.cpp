#include "host/posix/child_spawner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/command_interpreter.h"

namespace {

bool hasName(const char* variable, std::string_view name) {
  return std::strncmp(variable, name.data(), name.size()) == 0 && variable[name.size()] == '=';
}

// SIGINT and SIGQUIT ignored by the program while a child runs, as a shell
// does: the terminal's interrupt is the child's.
class IgnoredWhileChildRuns {
 public:
  IgnoredWhileChildRuns() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &savedInt_);
    ::sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~IgnoredWhileChildRuns() {
    ::sigaction(SIGINT, &savedInt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  IgnoredWhileChildRuns(const IgnoredWhileChildRuns&) = delete;
  IgnoredWhileChildRuns& operator=(const IgnoredWhileChildRuns&) = delete;

 private:
  struct sigaction savedInt_ = {};
  struct sigaction savedQuit_ = {};
};

}  // namespace

std::vector<std::string> interpreterArguments(const std::string& comspec, const std::string& text) {
  switch (interpreterKind(comspec)) {
    case InterpreterKind::PosixShell: return {comspec, "-c", text};
    case InterpreterKind::Busybox: return {comspec, "sh", "-c", text};
    case InterpreterKind::Dos: break;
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
  IgnoredWhileChildRuns ignored;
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
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.interrupted = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return outcome;
}
