// PosixBios: the PC BIOS services of the POSIX host, on a terminal.
//
//   video     geometry from the terminal's window size; text attributes as
//             SGR sequences, written only when the attribute changes; the
//             attribute at the cursor is light grey on black unless
//             COLORFGBG says otherwise; a display of no colours under
//             NO_COLOR or TERM=dumb (start-up then writes through DOS)
//   keyboard  /dev/tty in raw mode, entered when start-up asks for the
//             display's state (or at the first key operation);
//             bytes and escape sequences decoded into PC keystrokes, passed
//             through the installed keyboard intercept; a lone Esc is told
//             apart by a short wait
//   shift     Ctrl is known only on the Linux virtual console
//   ticks     the PC timer's 18.2 ticks a second from the monotonic clock
//
// All output goes through the shared PosixOutput. The check for a waiting
// key looks at the terminal at most every few milliseconds (flushing the
// output when it finds none), so it costs next to nothing on every entry of
// a walk. Text reaches the screen only while no key is held back, and a read
// flushes it just before it waits; keys already waiting while there was text
// still to show were typed before the question was visible and are dropped.
// Bytes that make no PC keystroke (an unknown escape sequence) are no key.
// Raw mode also stops the terminal's LF to CR LF translation: the program
// ends its lines in CR LF itself.
//
// The terminal's settings and colours are put back by restoreTerminal, on
// destruction, and from the signal handlers of the terminal guard
// (terminal_guard); key_decoding turns bytes into keystrokes and
// terminal_colours attributes into SGR sequences.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/posix/posix_output.h"
#include "host/posix/terminal_guard.h"
#include "host/posix/unique_fd.h"
#include "platform/bios.h"
#include "platform/dos_services.h"

class PosixBios : public Bios {
 public:
  // `vectors` holds the keyboard intercept; `output` is the buffered
  // standard output; `terminalFd` is where the console is (standard output).
  PosixBios(PosixOutput& output, DosServices& vectors, int terminalFd = 1);
  ~PosixBios() override;
  PosixBios(const PosixBios&) = delete;
  PosixBios& operator=(const PosixBios&) = delete;

  // Flushes the output, resets the colours and leaves raw mode. Safe to run
  // more than once; the next key operation enters raw mode again.
  void restoreTerminal();
  // A child stopped under the shell function, where the program never
  // suspends: "Child stopped:  C continue, K kill" on the console and the
  // answer, true for C. No keyboard, Ctrl-C or Ctrl-Break kill.
  bool askChildStopped();

  void getVideoMode(uint8_t& mode, uint8_t& activePage) override;
  bool getFunctionalityState(uint8_t buffer[64]) override;
  uint16_t readCharAndAttribute(uint8_t page) override;
  void writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) override;
  void teletype(uint8_t c, uint8_t page, uint8_t attribute) override;
  bool keystrokeWaiting() override;
  uint16_t readKeystroke() override;
  uint8_t shiftFlags() override;
  uint8_t* cursorRecord(uint8_t page) override { return dataArea_ + 0x50 + 2 * (page & 7); }
  uint8_t timerTickLow() override;
  // The window's rows, read again after SIGWINCH, held to 2-255.
  uint8_t currentRows() override;
  // A child is about to run on the terminal and may move its cursor: the
  // next character written asks the terminal where the cursor is.
  void cursorMayMove() { cursorUnknown_ = true; }

 private:
  bool openKeyboard();
  enum class Input { Bytes, None, Closed };
  // Waits up to timeoutMs (-1: for ever) and reads what the terminal has.
  Input pollInput(int timeoutMs);
  void dropPendingInput();
  // The keystroke at the front of the input and the bytes it takes, without
  // taking them: bytes that make no key (an unknown escape sequence) are
  // dropped, and the rest of a sequence is waited for briefly. False when
  // no key is left.
  bool nextKey(uint16_t& keystroke, size_t& used);
  void setAttribute(uint8_t attribute);
  void moveToColumn(uint8_t column);
  void emit(const char* data, size_t length) { output_.put(data, length); }
  // Ctrl-Z: stop, and after fg the line that was showing (a prompt) again.
  void suspendForCtrlZ();
  // The window's rows from the terminal, held to 2-255 (25 when it says 0).
  uint8_t windowRows();
  // The cursor record from the terminal's cursor-position report (asked with
  // ESC [ 6 n, awaited about 100 ms, taken out of the key bytes); left as it
  // is without a reply.
  void takeCursorFromTerminal(uint8_t* cursor);

  PosixOutput& output_;
  DosServices& vectors_;
  int terminalFd_;
  bool terminal_ = false;  // the console fd is a terminal
  // Ctrl-Z stops the program, except under the shell function (with
  // DELVER_SHELL_FILE), where a stop would end the function and lose the
  // file: there it is an ordinary key.
  bool ctrlZStops_ = true;
  UniqueFd keyboardFd_;
  bool keyboardTried_ = false;
  bool ctrlProbed_ = false;
  bool ctrlKnown_ = false;  // TIOCLINUX shift state works here
  uint8_t normalAttribute_ = 0x07;
  uint8_t shownAttribute_ = 0x07;  // what the terminal's SGR state shows
  uint8_t columns_ = 80;
  uint8_t rows_ = 25;
  int terminalColumn_ = 0;      // where the terminal's cursor is; -1 unknown
  bool cursorUnknown_ = false;  // a child may have moved it
  uint8_t lastGlyph_ = 0;
  uint8_t input_[256] = {};  // raw bytes read, not yet decoded
  size_t inputLength_ = 0;
  bool lastPollFound_ = false;
  int64_t lastPollNs_ = -1;
  int64_t startNs_ = 0;
  uint8_t lastTick_ = 0;
  uint8_t dataArea_[256] = {};
};
