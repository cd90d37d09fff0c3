// The spawner: runs build/delver as a child process, plainly (standard
// output and error captured, no input) or on a pseudo-terminal that is its
// standard handles and controlling terminal. The child gets a clean
// environment of TZ=UTC, LC_ALL=C and PATH (and TERM=xterm on a terminal)
// with the test's variables over it. Every run has a deadline, so no test
// can hang on it.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

using Environment = std::map<std::string, std::string>;

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal that ended it
  std::string out;
  std::string err;
};

// What a plain run may take: a deadline (SIGALRM ends it, seen as exit code
// 128 + 14) and, when not 0, an address-space limit like ulimit -v.
struct RunLimits {
  unsigned seconds = 120;
  size_t addressSpaceBytes = 0;
};

// Runs build/delver with the arguments and environment in `cwd`, standard
// input from /dev/null.
ProcessResult runDelver(const std::vector<std::string>& args, const Environment& env = {}, const std::string& cwd = "",
                        const RunLimits& limits = {});

// The same for another program (wine, for the Windows build).
ProcessResult runExecutable(const std::string& program, const std::vector<std::string>& args,
                            const Environment& env = {}, const std::string& cwd = "", const RunLimits& limits = {});

// How a run on a terminal starts besides its terminal.
struct PtyOptions {
  std::map<int, std::string> files;  // standard handles sent to files instead
  std::string typedAhead;            // keys typed before the run
  std::vector<int> ignoredSignals;   // ignored from the start, as under nohup
  size_t addressSpaceBytes = 0;      // when not 0, a limit like ulimit -v
  bool background = false;           // another process group holds the terminal, as after "delver ... &"
};

// One run of build/delver on a pseudo-terminal of rows x columns.
class PtyRun {
 public:
  PtyRun(const std::vector<std::string>& args, const Environment& env, unsigned short rows, unsigned short columns,
         const PtyOptions& options = {});
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // What the terminal still holds for the program to read.
  std::string unread();
  // Reads until the output holds `text` after position `from`; false at the deadline.
  bool expect(const std::string& text, size_t from = 0, int timeoutMs = 5000);
  // The number of pager prompts seen so far.
  size_t prompts() const;
  // Waits for the n-th prompt.
  bool expectPrompt(size_t n, int timeoutMs = 5000);
  // Keys typed on the terminal.
  void send(const std::string& keys);
  void signal(int sig);
  // The process id of the program, and the terminal's foreground group now.
  pid_t pid() const { return child_; }
  pid_t foregroundGroup() const;
  // The window resized, as a terminal emulator does it (SIGWINCH follows).
  void resize(unsigned short rows, unsigned short columns);
  // Waits for the end of the run and reads the rest; the exit code, 128 +
  // the signal, or -1 when the deadline passed (the child is then killed).
  int finish(int timeoutMs = 10000);

  std::string out;      // everything the terminal showed
  termios before = {};  // the terminal's settings before the run
  termios after = {};   // and after it

 private:
  bool readSome(int timeoutMs);

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
};

// The text without its SGR sequences (ESC [ ... m).
std::string withoutColours(const std::string& text);
