#include "host/posix/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "host/posix/terminal_colours.h"

namespace {

// The one terminal of the process, reached from the signal handlers: the
// settings to put back and whether the colours need a reset.
struct TerminalGuard {
  int keyboardFd = -1;
  int outputFd = -1;
  struct termios saved;
  struct termios raw;
  volatile sig_atomic_t rawActive = 0;
  volatile sig_atomic_t wantRaw = 0;  // the run is using raw mode (a stop suspends it)
  volatile sig_atomic_t colourDirty = 0;
  volatile sig_atomic_t windowChanged = 0;
  bool handlersInstalled = false;
  bool windowWatched = false;
  bool terminationDeferred = false;              // SIGTERM and SIGHUP only recorded
  volatile sig_atomic_t pendingTermination = 0;  // the recorded one
  bool ending = false;
  std::function<void()> beforeEnd;
  pid_t child = 0;  // the child of /C being waited for, 0 when none
  struct sigaction previousWinch;
};
TerminalGuard guard;

// Every signal whose default action ends the process (the profiling and
// trace signals aside, which tools use), and the stop and continue pair.
constexpr int guardedSignals[] = {SIGTERM, SIGHUP,  SIGINT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGQUIT, SIGTSTP,
                                  SIGCONT, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGABRT, SIGSYS,  SIGXCPU, SIGXFSZ};
constexpr size_t guardedCount = sizeof(guardedSignals) / sizeof(guardedSignals[0]);
struct sigaction previousActions[guardedCount];
bool previousSaved[guardedCount];

// The action a signal had before the guard took it, saved once.
const struct sigaction& savedPrevious(size_t i) {
  if (!previousSaved[i]) {
    sigaction(guardedSignals[i], nullptr, &previousActions[i]);
    previousSaved[i] = true;
  }
  return previousActions[i];
}

bool ignoredFromStart(size_t i) {
  const struct sigaction& previous = savedPrevious(i);
  return (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
}

// The self-pipe that wakes a poll of the main flow: written by the handler
// of a deferred signal and, while a child runs, of SIGCHLD.
int wakePipe[2] = {-1, -1};
struct sigaction previousChild;
bool childWatched = false;

void wake() {
  if (wakePipe[1] < 0) return;
  char byte = 0;
  ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  (void)ignored;
}

void onChild(int) {
  int saved = errno;
  wake();
  errno = saved;
}

bool deferred(int sig) { return guard.terminationDeferred && (sig == SIGTERM || sig == SIGHUP); }

// Async-signal-safe: only write and tcsetattr.
void putTerminalBack() {
  if (guard.colourDirty && guard.outputFd >= 0) {
    ssize_t ignored = ::write(guard.outputFd, sgrReset, sizeof(sgrReset) - 1);
    (void)ignored;
    guard.colourDirty = 0;
  }
  if (guard.rawActive) {
    ::tcsetattr(guard.keyboardFd, TCSANOW, &guard.saved);
    guard.rawActive = 0;
  }
}

void installHandlers();

// The signal again under its default action, unblocked.
void raiseWithDefaultAction(int sig) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Back from a stop: raw mode again if the run was using it.
void takeRawModeBack() {
  if (guard.wantRaw && guard.keyboardFd >= 0 && !guard.rawActive) {
    if (::tcsetattr(guard.keyboardFd, TCSANOW, &guard.raw) == 0) guard.rawActive = 1;
  }
}

void onSignal(int sig) {
  int saved = errno;
  if (deferred(sig)) {
    if (guard.pendingTermination == 0) guard.pendingTermination = sig;
    wake();
    errno = saved;
    return;
  }
  if (sig == SIGCONT) {
    takeRawModeBack();
    errno = saved;
    return;
  }
  putTerminalBack();
  if (sig == SIGTSTP) {
    // Stop with the terminal as it was; raw mode comes back with SIGCONT.
    raiseWithDefaultAction(SIGTSTP);
    installHandlers();
    // The system drops the stop of a process group without a parent in the
    // session; the run then goes on at once.
    takeRawModeBack();
    errno = saved;
    return;
  }
  // Everything else ends the process: let the previous action do it.
  for (size_t i = 0; i < guardedCount; ++i) {
    if (guardedSignals[i] == sig) sigaction(sig, &previousActions[i], nullptr);
  }
  raise(sig);
  errno = saved;
}

void installHandlers() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < guardedCount; ++i) {
    // A signal the process was started to ignore stays ignored (SIGCONT
    // continues the process all the same, so raw mode is taken back then).
    if (ignoredFromStart(i) && guardedSignals[i] != SIGCONT) continue;
    sigaction(guardedSignals[i], &action, nullptr);
  }
  guard.handlersInstalled = true;
}

}  // namespace

namespace {

void onWindowChange(int) { guard.windowChanged = 1; }

}  // namespace

void guardTerminalOutput(int terminalFd) {
  if (guard.outputFd < 0) guard.outputFd = ::fcntl(terminalFd, F_DUPFD_CLOEXEC, 3);
  if (!guard.windowWatched) {
    struct sigaction action = {};
    action.sa_handler = onWindowChange;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGWINCH, &action, &guard.previousWinch) == 0) guard.windowWatched = true;
  }
}

bool takeWindowChange() {
  if (!guard.windowChanged) return false;
  guard.windowChanged = 0;
  return true;
}

void stopForCtrlZ() {
  // The SIGTSTP handler puts the terminal back, stops, and takes raw mode
  // back on SIGCONT; without the handlers, the stop alone.
  if (guard.handlersInstalled) {
    raise(SIGTSTP);
    return;
  }
  putTerminalBack();
  raise(SIGTSTP);
}

bool guardKeyboard(int keyboardFd) {
  if (::tcgetattr(keyboardFd, &guard.saved) != 0) return false;
  guard.keyboardFd = keyboardFd;
  guard.raw = guard.saved;
  guard.raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
  guard.raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
  guard.raw.c_oflag &= tcflag_t(~ONLCR);  // every line ends in CR LF already
  guard.raw.c_cc[VMIN] = 1;
  guard.raw.c_cc[VTIME] = 0;
  return true;
}

void enterRawMode() {
  if (guard.rawActive) return;
  installHandlers();
  guard.wantRaw = 1;
  if (::tcsetattr(guard.keyboardFd, TCSANOW, &guard.raw) == 0) guard.rawActive = 1;
}

bool colourShown() { return guard.colourDirty != 0; }

void noteColourShown(bool shown) { guard.colourDirty = shown; }

void suspendTerminal() {
  guard.wantRaw = 0;
  putTerminalBack();
}

void releaseTerminalGuard() {
  suspendTerminal();
  guard.keyboardFd = -1;
  if (guard.windowWatched) {
    sigaction(SIGWINCH, &guard.previousWinch, nullptr);
    guard.windowWatched = false;
  }
  guard.terminationDeferred = false;
  for (size_t i = 0; i < guardedCount; ++i) {
    if (previousSaved[i]) sigaction(guardedSignals[i], &previousActions[i], nullptr);
  }
  guard.handlersInstalled = false;
}

void deferTermination(std::function<void()> beforeEnd) {
  guard.beforeEnd = std::move(beforeEnd);
  guard.terminationDeferred = true;
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = onSignal;  // no SA_RESTART: a waiting read or waitpid returns
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < guardedCount; ++i) {
    if (!deferred(guardedSignals[i]) || ignoredFromStart(i)) continue;
    sigaction(guardedSignals[i], &action, nullptr);
  }
}

int pendingTermination() { return guard.pendingTermination; }

void noteChild(pid_t child) { guard.child = child; }

int wakeDescriptor() { return wakePipe[0]; }

void drainWakes() {
  char bytes[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof(bytes)) > 0) {
  }
}

void watchChildren(bool on) {
  if (on == childWatched || wakePipe[0] < 0) return;
  if (on) {
    struct sigaction action = {};
    action.sa_handler = onChild;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    childWatched = sigaction(SIGCHLD, &action, &previousChild) == 0;
  } else {
    sigaction(SIGCHLD, &previousChild, nullptr);
    childWatched = false;
  }
}

void endOnPendingTermination() {
  int sig = guard.pendingTermination;
  if (sig == 0 || guard.ending) return;
  guard.ending = true;
  if (guard.child > 0) {
    // A child (stopped, while its question waits) gets the signal first.
    ::kill(guard.child, sig);
    ::kill(guard.child, SIGCONT);
    while (::waitpid(guard.child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (guard.beforeEnd) guard.beforeEnd();
  putTerminalBack();
  raiseWithDefaultAction(sig);
  ::_exit(128 + sig);
}
