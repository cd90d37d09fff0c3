#include "host/posix/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix/key_decoding.h"
#include "host/posix/terminal_colours.h"
#include "host/posix/terminal_guard.h"
#include "host/posix/write_all.h"
#include "platform/pc_keyboard.h"

namespace {

constexpr int64_t pollIntervalNs = 4'000'000;  // a key pauses within 4 ms
constexpr int escapeWaitMs = 50;               // a lone Esc against a sequence
// The terminal's cursor report: a local terminal answers in well under a
// millisecond, one over ssh after a round trip.
constexpr int64_t cursorReplyWaitNs = 250'000'000;

int64_t monotonicNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What the terminal is sent for a character cell: control characters and
// DEL never reach it as such.
uint8_t glyphOf(uint8_t c) { return (c < 0x20 || c == 0x7F) ? '?' : c; }

}  // namespace

PosixBios::PosixBios(PosixOutput& output, DosServices& vectors, int terminalFd)
    : output_(output), vectors_(vectors), terminalFd_(terminalFd) {
  terminal_ = ::isatty(terminalFd) == 1;
  const char* shellFile = std::getenv("DELVER_SHELL_FILE");
  ctrlZStops_ = shellFile == nullptr || shellFile[0] == '\0';
  startNs_ = monotonicNs();
  const char* colours = std::getenv("COLORFGBG");
  normalAttribute_ = shownAttribute_ = attributeFromColorFgBg(colours);
  if (terminal_) guardTerminalOutput(terminalFd);
}

PosixBios::~PosixBios() {
  restoreTerminal();
  releaseTerminalGuard();
}

void PosixBios::restoreTerminal() {
  output_.flush();
  suspendTerminal();
  shownAttribute_ = normalAttribute_;
  terminalColumn_ = -1;
}

// --- Video ---

void PosixBios::getVideoMode(uint8_t& mode, uint8_t& activePage) {
  mode = 3;
  activePage = 0;
}

bool PosixBios::getFunctionalityState(uint8_t buffer[64]) {
  if (!terminal_) return false;
  struct winsize size = {};
  unsigned columns = 80;
  if (::ioctl(terminalFd_, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) columns = size.ws_col;
  // The cursor column is one byte.
  if (columns > 255) columns = 255;
  takeWindowChange();
  rows_ = windowRows();
  columns_ = uint8_t(columns);
  std::memset(buffer, 0, 64);
  buffer[0x05] = columns_;
  buffer[0x22] = rows_;
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  bool colour = !(noColour != nullptr && noColour[0] != '\0') && !(term != nullptr && std::strcmp(term, "dumb") == 0);
  buffer[0x27] = colour ? 16 : 0;
  // The console is in use from here: keys no longer echo or raise signals,
  // and the program's own CR LF line ends reach the terminal unchanged.
  if (openKeyboard()) enterRawMode();
  return true;
}

uint8_t PosixBios::windowRows() {
  struct winsize size = {};
  unsigned rows = 25;
  if (::ioctl(terminalFd_, TIOCGWINSZ, &size) == 0 && size.ws_row != 0) rows = size.ws_row;
  // The page length is the rows less 2, one byte: 2 rows (and 1) give 0,
  // no prompting; 255 rows and more give 253 lines a page.
  if (rows < 2) rows = 2;
  if (rows > 255) rows = 255;
  return uint8_t(rows);
}

uint8_t PosixBios::currentRows() {
  if (!terminal_) return 0;
  if (takeWindowChange()) rows_ = windowRows();
  return rows_;
}

void PosixBios::suspendForCtrlZ() {
  output_.flush();
  uint8_t shown = shownAttribute_;
  std::string line(output_.currentLine());
  stopForCtrlZ();
  // Back after fg: the shell has moved to a line of its own. The line that
  // was showing (the pager's or a Y/N/Q prompt) is shown again, in the
  // colour that was in use.
  if (!terminal_) return;
  noteColourShown(false);
  shownAttribute_ = normalAttribute_;
  emit("\r", 1);
  emit(line.data(), line.size());
  if (shown != normalAttribute_) {
    std::string sgr = sgrFor(shown, normalAttribute_);
    emit(sgr.data(), sgr.size());
    shownAttribute_ = shown;
    noteColourShown(true);
  }
  terminalColumn_ = -1;
  output_.flush();
}

uint16_t PosixBios::readCharAndAttribute(uint8_t) { return uint16_t((normalAttribute_ << 8) | ' '); }

void PosixBios::setAttribute(uint8_t attribute) {
  if (!colourShown()) shownAttribute_ = normalAttribute_;  // reset from outside
  if (attribute == shownAttribute_) return;
  std::string sgr = sgrFor(attribute, normalAttribute_);
  emit(sgr.data(), sgr.size());
  shownAttribute_ = attribute;
  noteColourShown(attribute != normalAttribute_);
}

void PosixBios::moveToColumn(uint8_t column) {
  if (terminalColumn_ == column) return;
  emit("\r", 1);
  if (column > 0) {
    std::string forward = "\x1b[" + std::to_string(column) + "C";
    emit(forward.data(), forward.size());
  }
  terminalColumn_ = column;
}

void PosixBios::takeCursorFromTerminal(uint8_t* cursor) {
  cursorUnknown_ = false;
  if (!terminal_ || !openKeyboard()) return;
  enterRawMode();
  output_.flush();
  constexpr char query[] = "\x1b[6n";
  if (::write(terminalFd_, query, sizeof(query) - 1) != ssize_t(sizeof(query) - 1)) return;
  // The reply is looked for in what arrives from now on; keys typed around
  // it stay keys.
  size_t from = inputLength_;
  int64_t deadline = monotonicNs() + cursorReplyWaitNs;
  for (;;) {
    size_t at = 0, size = 0;
    int row = 0, column = 0;
    if (findCursorReport(input_ + from, inputLength_ - from, at, size, row, column)) {
      at += from;
      std::memmove(input_ + at, input_ + at + size, inputLength_ - at - size);
      inputLength_ -= size;
      if (row < 1 || column < 1) return;
      cursor[0] = uint8_t(column - 1 < columns_ ? column - 1 : columns_ - 1);
      cursor[1] = uint8_t(row - 1 < rows_ ? row - 1 : rows_ - 1);
      terminalColumn_ = cursor[0];
      return;
    }
    int64_t left = deadline - monotonicNs();
    if (left <= 0 || pollInput(int(left / 1'000'000) + 1) == Input::Closed) return;
  }
}

void PosixBios::writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) {
  if (cursorUnknown_) takeCursorFromTerminal(cursorRecord(page));
  uint8_t column = cursorRecord(page)[0];
  moveToColumn(column);
  setAttribute(attribute);
  uint8_t glyph = glyphOf(c);
  for (uint16_t i = 0; i < count; ++i) output_.put(char(glyph));
  lastGlyph_ = glyph;
  terminalColumn_ = column + count;  // may be the width: the terminal waits to wrap
}

void PosixBios::teletype(uint8_t c, uint8_t page, uint8_t attribute) {
  uint8_t* cursor = cursorRecord(page);
  // A CR puts the cursor where it is known; any other character needs to
  // know where a child left it.
  if (cursorUnknown_ && c != 0x0D) takeCursorFromTerminal(cursor);
  switch (c) {
    case 0x0D:
      cursorUnknown_ = false;
      emit("\r", 1);
      cursor[0] = 0;
      terminalColumn_ = 0;
      return;
    case 0x0A:
      emit("\n", 1);
      if (cursor[1] + 1 < rows_) ++cursor[1];
      return;
    case 0x07: emit("\a", 1); return;
    case 0x08:
      if (cursor[0] > 0) {
        --cursor[0];
        emit("\b", 1);
      }
      terminalColumn_ = -1;
      return;
    default: break;
  }
  uint8_t glyph = glyphOf(c);
  uint8_t column = cursor[0];
  // The last-column rule writes the same character again: it is already there.
  bool rewrite = terminalColumn_ == column + 1 && lastGlyph_ == glyph;
  if (!rewrite) {
    moveToColumn(column);
    setAttribute(attribute);
    output_.put(char(glyph));
    lastGlyph_ = glyph;
    terminalColumn_ = column + 1;
  }
  if (column + 1 >= columns_) {
    emit("\r\n", 2);
    cursor[0] = 0;
    if (cursor[1] + 1 < rows_) ++cursor[1];
    terminalColumn_ = 0;
  } else {
    cursor[0] = uint8_t(column + 1);
  }
}

// --- Keyboard ---

bool PosixBios::openKeyboard() {
  if (keyboardFd_.valid()) return true;
  if (keyboardTried_) return false;
  keyboardTried_ = true;
  keyboardFd_.reset(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!keyboardFd_.valid() && ::isatty(0) == 1) keyboardFd_.reset(::fcntl(0, F_DUPFD_CLOEXEC, 3));
  if (!keyboardFd_.valid()) return false;
  if (!guardKeyboard(keyboardFd_.get())) {
    keyboardFd_.reset();
    return false;
  }
  return true;
}

PosixBios::Input PosixBios::pollInput(int timeoutMs) {
  // The self-pipe of a SIGTERM or SIGHUP wakes the wait: a signal that
  // came just before it is never left waiting for a key.
  endOnPendingTermination();
  struct pollfd fds[2] = {{keyboardFd_.get(), POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
  int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (ready > 0 && (fds[1].revents & POLLIN)) {
    drainWakes();
    endOnPendingTermination();
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return Input::None;
  }
  if (ready < 0 && errno == EINTR) endOnPendingTermination();
  if (ready < 0) return errno == EINTR ? Input::None : Input::Closed;
  if (ready == 0) return Input::None;
  struct pollfd& p = fds[0];
  if (p.revents & POLLNVAL) return Input::Closed;
  if (inputLength_ == sizeof(input_)) return Input::Bytes;
  ssize_t n = ::read(keyboardFd_.get(), input_ + inputLength_, sizeof(input_) - inputLength_);
  if (n > 0) {
    inputLength_ += size_t(n);
    return Input::Bytes;
  }
  if (n < 0 && errno == EINTR) endOnPendingTermination();
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::None;
  return Input::Closed;  // end of input or an error: the terminal hung up
}

void PosixBios::dropPendingInput() {
  while (pollInput(0) == Input::Bytes) inputLength_ = 0;
  inputLength_ = 0;
}

bool PosixBios::nextKey(uint16_t& keystroke, size_t& used) {
  KeyboardIntercept intercept = nullptr;
  while (inputLength_ > 0) {
    if (input_[0] == 0x1A && ctrlZStops_) {
      // Ctrl-Z (raw mode reads it as a byte): a stop, never a key.
      std::memmove(input_, input_ + 1, inputLength_ - 1);
      --inputLength_;
      suspendForCtrlZ();
      continue;
    }
    if (intercept == nullptr) intercept = vectors_.getKeyboardIntercept();
    bool valid = false;
    used = decodeKey(input_, inputLength_, false, intercept, keystroke, valid);
    if (used == 0) {
      // The start of an escape sequence: wait briefly for the rest, unless
      // it already fills the input; else it is cut short where it stands.
      bool room = inputLength_ < sizeof(input_);
      if (room && pollInput(escapeWaitMs) == Input::Bytes) continue;
      used = decodeKey(input_, inputLength_, true, intercept, keystroke, valid);
    }
    if (valid) return true;
    std::memmove(input_, input_ + used, inputLength_ - used);
    inputLength_ -= used;
  }
  return false;
}

bool PosixBios::keystrokeWaiting() {
  uint16_t keystroke = 0;
  size_t used = 0;
  if (nextKey(keystroke, used)) return true;
  if (!openKeyboard()) return false;
  enterRawMode();
  int64_t now = monotonicNs();
  if (!lastPollFound_ && lastPollNs_ >= 0 && now - lastPollNs_ < pollIntervalNs) return false;
  lastPollNs_ = now;
  // Look before flushing: whatever this look sees was typed before the text
  // being flushed (a prompt, perhaps) became visible. The text is shown only
  // once the terminal holds no key, so a key typed after a prompt appeared
  // is never taken for type-ahead.
  lastPollFound_ = pollInput(0) == Input::Bytes && nextKey(keystroke, used);
  if (!lastPollFound_) output_.flush();
  return lastPollFound_;
}

uint16_t PosixBios::readKeystroke() {
  // No keyboard, or the terminal hung up: Ctrl-Break, an abort answer.
  constexpr uint16_t noKeyboard = 0x0000;
  if (!openKeyboard()) return noKeyboard;
  enterRawMode();
  // Text about to become visible (a prompt): what is waiting now was typed
  // before it and does not answer it.
  if (inputLength_ == 0 && output_.pending() > 0) dropPendingInput();
  lastPollFound_ = true;  // the next check looks at the terminal again
  uint16_t keystroke = 0;
  size_t used = 0;
  while (!nextKey(keystroke, used)) {
    // Only now, with no key held back, does the text reach the screen: a
    // key already read (type-ahead being discarded) leaves it unshown.
    output_.flush();
    if (pollInput(-1) == Input::Closed) return noKeyboard;
  }
  std::memmove(input_, input_ + used, inputLength_ - used);
  inputLength_ -= used;
  return keystroke;
}

bool PosixBios::askChildStopped() {
  if (!openKeyboard()) return false;
  auto say = [&](const char* text) { writeAll(keyboardFd_.get(), text); };
  output_.flush();
  say("\r\nChild stopped:  C continue, K kill ");
  for (;;) {
    uint16_t key = readKeystroke();
    uint8_t c = uint8_t(key & 0xFF);
    if (c == 'C' || c == 'c') {
      say("C\r\n");
      return true;
    }
    if (c == 'K' || c == 'k' || c == 0x03 || key == 0x0000) {
      say("K\r\n");
      return false;
    }
  }
}

uint8_t PosixBios::shiftFlags() {
  if (!ctrlProbed_) {
    ctrlProbed_ = true;
#ifdef TIOCLINUX
    if (openKeyboard()) {
      char request = 6;  // the shift state of the Linux virtual console
      ctrlKnown_ = ::ioctl(keyboardFd_.get(), TIOCLINUX, &request) == 0;
    }
#endif
  }
  if (!ctrlKnown_) return 0;
#ifdef TIOCLINUX
  char state = 6;
  if (::ioctl(keyboardFd_.get(), TIOCLINUX, &state) != 0) return 0;
  // Linux: bit 0 Shift, 2 Ctrl, 3 Alt, as in the PC's shift flags.
  return uint8_t(state) & (0x01 | shiftCtrl | shiftAlt);
#else
  return 0;
#endif
}

uint8_t PosixBios::timerTickLow() {
  // 1,193,182 Hz / 65,536: a tick every 54.925 ms.
  auto tickNow = [&] { return uint8_t(uint64_t(double(monotonicNs() - startNs_) / 54'925'439.0)); };
  uint8_t tick = tickNow();
  if (tick == lastTick_) {
    struct timespec pause = {0, 1'000'000};
    nanosleep(&pause, nullptr);
    tick = tickNow();
  }
  lastTick_ = tick;
  return tick;
}
