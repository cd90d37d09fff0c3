// Child processes of the POSIX host, for the commands of /C. What to run is
// decided here as plain data (the interpreter's arguments, the child's
// environment); starting it goes through the ChildSpawner interface, so the
// decisions are tested without starting anything. PosixSpawner is the real
// one: posix_spawn, with the terminal suspended and SIGINT and SIGQUIT
// ignored by the program while the child runs (and SIGTSTP where the
// program must never suspend); a child that stops is handled, and the
// terminal taken back from a child that took it.
//
//   COMSPEC=/bin/sh       ->  /bin/sh -c TEXT
//   COMSPEC=/bin/busybox  ->  /bin/busybox sh -c TEXT
//   COMSPEC=/opt/cmd.exe  ->  /opt/cmd.exe /C TEXT
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ChildRequest {
  std::vector<std::string> arguments;    // argv, the program first
  std::vector<std::string> environment;  // NAME=value strings
  std::string directory;                 // where the child starts
};

struct ChildOutcome {
  int startError = 0;        // errno when the child could not be started
  bool interrupted = false;  // ended by SIGINT
  int exitCode = 0;
};

class ChildSpawner {
 public:
  virtual ~ChildSpawner() = default;
  // Starts the child and waits for its end.
  virtual ChildOutcome run(const ChildRequest& request) = 0;
};

class PosixSpawner : public ChildSpawner {
 public:
  // `suspendTerminal` runs before each child (the terminal in its normal
  // mode); the next key read takes raw mode again. `askStopped`, when
  // given, answers for a child that stopped: true to continue it, false to
  // kill it; without it the program stops as a job does and continues the
  // child after fg.
  explicit PosixSpawner(std::function<void()> suspendTerminal = nullptr, std::function<bool()> askStopped = nullptr)
      : suspendTerminal_(std::move(suspendTerminal)), askStopped_(std::move(askStopped)) {}
  // Waits with WUNTRACED; after the child (and after its stop) the
  // terminal goes back to the program if it was its foreground group
  // before. A recorded SIGTERM or SIGHUP is sent on to the child, which is
  // then waited for.
  ChildOutcome run(const ChildRequest& request) override;

 private:
  bool goOnAfterStop();

  std::function<void()> suspendTerminal_;
  std::function<bool()> askStopped_;
};

// The interpreter's arguments for one command text.
std::vector<std::string> interpreterArguments(const std::string& comspec, const std::string& text);
// The child's environment: the host's, without DELVER_SHELL_FILE (and
// without an earlier DELVER_HOST_PATH and DELVER_HOST_DIR), with those two
// naming the item when it has a host path.
std::vector<std::string> childEnvironment(char* const* hostVariables, const std::string& itemHost);
// The DOS error code of a child that could not be started: a missing file
// 2, no permission 5, a bad format 11.
uint16_t dosErrorOfSpawn(int error);
