// The terminal guard: the one terminal of the process, its settings before
// the run and in raw mode, and the signal handlers that put it back. Every
// terminating signal (SIGTERM and SIGHUP unless deferred, SIGINT, SIGPIPE, the crash
// signals...) restores the settings and the colours, then takes its previous
// action; SIGTSTP stops with the terminal as it was and SIGCONT takes raw
// mode back. A signal ignored from the start stays ignored. What the
// handlers run is async-signal-safe: only write and tcsetattr.
#pragma once
#include <sys/types.h>

#include <functional>

// The descriptor the colour reset is written to from a handler (a copy of
// the terminal's, taken once).
void guardTerminalOutput(int terminalFd);
// Saves the settings of the keyboard's terminal and derives raw mode from
// them; false when `keyboardFd` is no terminal.
bool guardKeyboard(int keyboardFd);
// Raw mode, with the handlers installed first; nothing when it is on.
void enterRawMode();
// Whether the terminal shows colours other than its own (a reset is due).
bool colourShown();
void noteColourShown(bool shown);
// The terminal put back, the keyboard forgotten (its owner closes it) and
// the handlers as they were before the first enterRawMode.
void releaseTerminalGuard();

// Whether the window changed size (SIGWINCH) since the last call; the
// handler is installed with the terminal's output guard.
bool takeWindowChange();
// Ctrl-Z read in raw mode: the process stops as under the terminal's own
// suspend key (terminal put back, SIGTSTP) and returns here after fg, raw
// mode taken back.
void stopForCtrlZ();

// Puts the terminal's settings and colours back as they were before the run
// (async-signal-safe); the next key operation takes raw mode again. For the
// host to call before it starts a child process.
void suspendTerminal();

// SIGTERM and SIGHUP from now on only recorded (unless ignored from the
// start), without SA_RESTART, so that a waiting read, poll or waitpid
// returns; the main flow ends the run with endOnPendingTermination.
void deferTermination(std::function<void()> beforeEnd);
// The recorded SIGTERM or SIGHUP; 0 when none.
int pendingTermination();
// The read end of a self-pipe that gets a byte for every deferred signal
// (and SIGCHLD while watchChildren is on), for a poll that must wake for
// them; -1 before deferTermination. drainWakes empties it.
int wakeDescriptor();
void drainWakes();
// The child being waited for (0: none): a SIGTERM or SIGHUP honoured while
// it lives (at the question about a stopped child) goes to it first, and
// the end waits for it.
void noteChild(pid_t child);
// SIGCHLD (stops too) written to the self-pipe while on.
void watchChildren(bool on);
// When one is recorded: `beforeEnd` (the shell file) once, the terminal put
// back, the default action restored and the signal raised again, so the
// exit status stays 143 or 129. Returns only when none is recorded.
void endOnPendingTermination();
