#include "host/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pc_keyboard.h"

namespace {

constexpr int64_t pollIntervalNs = 4'000'000;  // a key pauses within 4 ms
constexpr int escapeWaitMs = 50;               // a lone Esc against a sequence
constexpr char sgrReset[] = "\x1b[0m";

int64_t monotonicNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// PC colour n (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey) is ANSI colour pcToAnsi[n]; the table is its own inverse.
constexpr uint8_t pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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
  bool handlersInstalled = false;
};
TerminalGuard guard;

// Every signal whose default action ends the process (the profiling and
// trace signals aside, which tools use), and the stop and continue pair.
constexpr int guardedSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGQUIT, SIGTSTP, SIGCONT, SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL,  SIGABRT, SIGSYS,  SIGXCPU, SIGXFSZ};
struct sigaction previousActions[sizeof(guardedSignals) / sizeof(guardedSignals[0])];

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

// Back from a stop: raw mode again if the run was using it.
void takeRawModeBack() {
  if (guard.wantRaw && guard.keyboardFd >= 0 && !guard.rawActive) {
    if (::tcsetattr(guard.keyboardFd, TCSANOW, &guard.raw) == 0) guard.rawActive = 1;
  }
}

void onSignal(int sig) {
  int saved = errno;
  if (sig == SIGCONT) {
    takeRawModeBack();
    errno = saved;
    return;
  }
  putTerminalBack();
  if (sig == SIGTSTP) {
    // Stop with the terminal as it was; raw mode comes back with SIGCONT.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    installHandlers();
    // The system drops the stop of a process group without a parent in the
    // session; the run then goes on at once.
    takeRawModeBack();
    errno = saved;
    return;
  }
  // Everything else ends the process: let the previous action do it.
  for (size_t i = 0; i < sizeof(guardedSignals) / sizeof(guardedSignals[0]); ++i) {
    if (guardedSignals[i] == sig) sigaction(sig, &previousActions[i], nullptr);
  }
  raise(sig);
  errno = saved;
}

void installHandlers() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof(guardedSignals) / sizeof(guardedSignals[0]); ++i) {
    if (!guard.handlersInstalled) sigaction(guardedSignals[i], nullptr, &previousActions[i]);
    // A signal the process was started to ignore stays ignored (SIGCONT
    // continues the process all the same, so raw mode is taken back then).
    const struct sigaction& previous = previousActions[i];
    bool ignored = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
    if (ignored && guardedSignals[i] != SIGCONT) continue;
    sigaction(guardedSignals[i], &action, nullptr);
  }
  guard.handlersInstalled = true;
}

void removeHandlers() {
  if (!guard.handlersInstalled) return;
  for (size_t i = 0; i < sizeof(guardedSignals) / sizeof(guardedSignals[0]); ++i) {
    sigaction(guardedSignals[i], &previousActions[i], nullptr);
  }
  guard.handlersInstalled = false;
}

// What the terminal is sent for a character cell: control characters and
// DEL never reach it as such.
uint8_t glyphOf(uint8_t c) { return (c < 0x20 || c == 0x7F) ? '?' : c; }

// The key of a CSI or SS3 sequence's final byte (and CSI parameter for '~').
uint8_t scanCodeOfFinal(uint8_t final, int parameter) {
  struct Final {
    uint8_t final;
    uint8_t scan;
  };
  static const Final finals[] = {
      {'A', 0x48}, {'B', 0x50}, {'C', 0x4D}, {'D', 0x4B}, {'H', 0x47}, {'F', 0x4F},
      {'P', 0x3B}, {'Q', 0x3C}, {'R', 0x3D}, {'S', 0x3E}, {'M', 0x1C}, {'Z', 0x0F},
  };
  struct Tilde {
    uint8_t parameter;
    uint8_t scan;
  };
  static const Tilde tildes[] = {
      {1, 0x47},  {2, 0x52},  {3, 0x53},  {4, 0x4F},  {5, 0x49},  {6, 0x51},  {7, 0x47},
      {8, 0x4F},  {11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E}, {15, 0x3F}, {17, 0x40},
      {18, 0x41}, {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, 0x57}, {24, 0x58},
  };
  if (final == '~') {
    for (const Tilde& t : tildes) {
      if (t.parameter == parameter) return t.scan;
    }
    return 0;
  }
  for (const Final& f : finals) {
    if (f.final == final) return f.scan;
  }
  return 0;
}

// The shift flags of an xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl...).
uint8_t shiftOfModifier(int modifier) {
  if (modifier < 2) return 0;
  int bits = modifier - 1;
  return uint8_t(((bits & 1) ? shiftLeftShift : 0) | ((bits & 2) ? shiftAlt : 0) |
                 ((bits & 4) ? shiftCtrl : 0));
}

// A make code with shift flags, through the intercept, into a keystroke.
bool keystrokeOf(uint8_t scan, uint8_t shift, KeyboardIntercept intercept, uint16_t& keystroke) {
  if (intercept != nullptr) {
    uint8_t status = 0;
    scan = intercept(scan, shift, status);
  }
  return translateScanCode(scan, shift, keystroke);
}

}  // namespace

void suspendTerminal() {
  guard.wantRaw = 0;
  putTerminalBack();
}

PosixBios::PosixBios(PosixOutput& output, DosServices& vectors, int terminalFd)
    : output_(output), vectors_(vectors), terminalFd_(terminalFd) {
  terminal_ = ::isatty(terminalFd) == 1;
  startNs_ = monotonicNs();
  const char* colours = std::getenv("COLORFGBG");
  normalAttribute_ = shownAttribute_ = attributeFromColorFgBg(colours);
  if (terminal_ && guard.outputFd < 0) guard.outputFd = ::fcntl(terminalFd, F_DUPFD_CLOEXEC, 3);
}

PosixBios::~PosixBios() {
  restoreTerminal();
  removeHandlers();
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
  unsigned rows = 25, columns = 80;
  if (::ioctl(terminalFd_, TIOCGWINSZ, &size) == 0) {
    if (size.ws_row != 0) rows = size.ws_row;
    if (size.ws_col != 0) columns = size.ws_col;
  }
  // The cursor column is one byte, and a page needs a line between prompts.
  if (rows < 3) rows = 3;
  if (rows > 255) rows = 255;
  if (columns < 20) columns = 20;
  if (columns > 255) columns = 255;
  rows_ = uint8_t(rows);
  columns_ = uint8_t(columns);
  std::memset(buffer, 0, 64);
  buffer[0x05] = columns_;
  buffer[0x22] = rows_;
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  bool colour = !(noColour != nullptr && noColour[0] != '\0') &&
                !(term != nullptr && std::strcmp(term, "dumb") == 0);
  buffer[0x27] = colour ? 16 : 0;
  // The console is in use from here: keys no longer echo or raise signals,
  // and the program's own CR LF line ends reach the terminal unchanged.
  if (openKeyboard()) enterRawMode();
  return true;
}

uint16_t PosixBios::readCharAndAttribute(uint8_t) { return uint16_t((normalAttribute_ << 8) | ' '); }

uint8_t PosixBios::attributeFromColorFgBg(const char* value) {
  if (value == nullptr) return 0x07;
  // "fg;bg" or "fg;default;bg": the first and the last field.
  const char* last = std::strrchr(value, ';');
  if (last == nullptr) return 0x07;
  auto number = [](const char* s, const char* end) -> int {
    if (s == end) return -1;
    int n = 0;
    for (; s != end; ++s) {
      if (*s < '0' || *s > '9' || n > 15) return -1;
      n = n * 10 + (*s - '0');
    }
    return n <= 15 ? n : -1;
  };
  int fg = number(value, std::strchr(value, ';'));
  int bg = number(last + 1, last + std::strlen(last));
  if (fg < 0 || bg < 0) return 0x07;
  uint8_t pcFg = uint8_t(pcToAnsi[fg & 7] | (fg & 8));
  uint8_t pcBg = uint8_t(pcToAnsi[bg & 7] | (bg & 8));
  return uint8_t((pcBg << 4) | pcFg);
}

std::string PosixBios::sgrFor(uint8_t a, uint8_t normal) {
  if (a == normal) return sgrReset;
  std::string s = "\x1b[0;";
  uint8_t fg = a & 0x0F;
  uint8_t bg = uint8_t(a >> 4);
  if (fg == (normal & 0x0F)) {
    s += "39";
  } else {
    s += std::to_string(((fg & 8) ? 90 : 30) + pcToAnsi[fg & 7]);
  }
  s += ';';
  if (bg == (normal >> 4)) {
    s += "49";
  } else {
    s += std::to_string(((bg & 8) ? 100 : 40) + pcToAnsi[bg & 7]);
  }
  s += 'm';
  return s;
}

void PosixBios::setAttribute(uint8_t attribute) {
  if (!guard.colourDirty) shownAttribute_ = normalAttribute_;  // reset from outside
  if (attribute == shownAttribute_) return;
  std::string sgr = sgrFor(attribute, normalAttribute_);
  emit(sgr.data(), sgr.size());
  shownAttribute_ = attribute;
  guard.colourDirty = attribute != normalAttribute_;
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

void PosixBios::writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) {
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
  switch (c) {
    case 0x0D:
      emit("\r", 1);
      cursor[0] = 0;
      terminalColumn_ = 0;
      return;
    case 0x0A:
      emit("\n", 1);
      if (cursor[1] + 1 < rows_) ++cursor[1];
      return;
    case 0x07:
      emit("\a", 1);
      return;
    case 0x08:
      if (cursor[0] > 0) {
        --cursor[0];
        emit("\b", 1);
      }
      terminalColumn_ = -1;
      return;
    default:
      break;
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
  if (keyboardFd_ >= 0) return true;
  if (keyboardTried_) return false;
  keyboardTried_ = true;
  keyboardFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keyboardFd_ < 0 && ::isatty(0) == 1) keyboardFd_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (keyboardFd_ < 0) return false;
  if (::tcgetattr(keyboardFd_, &guard.saved) != 0) {
    ::close(keyboardFd_);
    keyboardFd_ = -1;
    return false;
  }
  guard.keyboardFd = keyboardFd_;
  guard.raw = guard.saved;
  guard.raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
  guard.raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
  guard.raw.c_oflag &= tcflag_t(~ONLCR);  // every line ends in CR LF already
  guard.raw.c_cc[VMIN] = 1;
  guard.raw.c_cc[VTIME] = 0;
  return true;
}

void PosixBios::enterRawMode() {
  if (guard.rawActive) return;
  installHandlers();
  guard.wantRaw = 1;
  if (::tcsetattr(keyboardFd_, TCSANOW, &guard.raw) == 0) guard.rawActive = 1;
}

PosixBios::Input PosixBios::pollInput(int timeoutMs) {
  struct pollfd p = {keyboardFd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? Input::None : Input::Closed;
  if (ready == 0) return Input::None;
  if (p.revents & POLLNVAL) return Input::Closed;
  if (inputLength_ == sizeof(input_)) return Input::Bytes;
  ssize_t n = ::read(keyboardFd_, input_ + inputLength_, sizeof(input_) - inputLength_);
  if (n > 0) {
    inputLength_ += size_t(n);
    return Input::Bytes;
  }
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

size_t PosixBios::decodeKey(const uint8_t* bytes, size_t length, bool complete,
                            KeyboardIntercept intercept, uint16_t& keystroke, bool& valid) {
  valid = false;
  if (length == 0) return 0;
  uint8_t b = bytes[0];
  if (b != 0x1B) {
    uint8_t scan = 0, shift = 0;
    if (keyForCharacter(b, scan, shift)) {
      valid = keystrokeOf(scan, shift, (shift & shiftCtrl) ? intercept : nullptr, keystroke);
    } else {
      keystroke = b;  // a byte no key types: character only, as Alt and the keypad give
      valid = true;
    }
    return 1;
  }
  if (length == 1) {
    if (!complete) return 0;
    valid = keystrokeOf(0x01, 0, nullptr, keystroke);
    return 1;
  }
  uint8_t kind = bytes[1];
  if (kind == 0x1B) {  // Esc twice
    valid = keystrokeOf(0x01, 0, nullptr, keystroke);
    return 1;
  }
  if (kind == 'O' || kind == '[') {
    size_t i = 2;
    if (kind == '[' && i < length && bytes[i] == '[') {
      // Linux console F1-F5: ESC [ [ A..E.
      if (i + 1 >= length) return complete ? length : 0;
      uint8_t f = bytes[i + 1];
      if (f >= 'A' && f <= 'E') valid = keystrokeOf(uint8_t(0x3B + f - 'A'), 0, nullptr, keystroke);
      return i + 2;
    }
    int parameters[2] = {0, 0};
    int count = 0;
    while (i < length && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
      if (bytes[i] == ';') {
        if (count < 1) ++count;
      } else if (bytes[i] >= '0' && bytes[i] <= '9' && parameters[count] < 1000) {
        parameters[count] = parameters[count] * 10 + (bytes[i] - '0');
      }
      ++i;
    }
    while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i >= length) {
      if (!complete) return 0;
      valid = keystrokeOf(0x01, 0, nullptr, keystroke);  // cut short: a lone Esc
      return 1;
    }
    uint8_t final = bytes[i];
    uint8_t scan = scanCodeOfFinal(final, parameters[0]);
    uint8_t shift = shiftOfModifier(count > 0 ? parameters[1] : 0);
    if (final == 'Z') shift = shiftLeftShift;  // Shift-Tab
    if (scan != 0) valid = keystrokeOf(scan, shift, nullptr, keystroke);
    return i + 1;
  }
  // Esc and a key: that key with Alt.
  uint8_t scan = 0, shift = 0;
  if (keyForCharacter(kind, scan, shift)) valid = keystrokeOf(scan, shiftAlt, nullptr, keystroke);
  return 2;
}

uint8_t PosixBios::shiftFlags() {
  if (!ctrlProbed_) {
    ctrlProbed_ = true;
#ifdef TIOCLINUX
    if (openKeyboard()) {
      char request = 6;  // the shift state of the Linux virtual console
      ctrlKnown_ = ::ioctl(keyboardFd_, TIOCLINUX, &request) == 0;
    }
#endif
  }
  if (!ctrlKnown_) return 0;
#ifdef TIOCLINUX
  char state = 6;
  if (::ioctl(keyboardFd_, TIOCLINUX, &state) != 0) return 0;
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
