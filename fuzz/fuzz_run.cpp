/*
 * Runs the whole program once on an in-memory machine and aborts the process when the run breaks a
 * rule. Building a FuzzRun ties the BIOS to the machine and installs a default environment; a
 * target may then replace that environment, add files and queue keys. run() comes last, because
 * its checks read the state that the program left in `dos`. The output overrides test the running
 * total after each write, so a flood of output stops the run midway.
 */
#include "fuzz/fuzz_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/exit.h"
#include "platform/find_entry.h"
#include "startup/startup.h"

namespace {

// The default of -1 serves checkOutput(), which can fail while the program is still running and
// has no exit code yet.
[[noreturn]] void fail(const char* what, int code = -1) {
  std::fprintf(stderr, "\nfuzz: %s (exit code %d)\n", what, code);
  std::abort();
}

// The codes of the exit-code table.
bool isTableCode(int code) {
  // Without a default label, a value that matches no case falls out of the switch to the false
  // below. A new exit code has to be listed here too, or run() aborts on it.
  switch (ExitCode(code)) {
    case ExitCode::Found:
    case ExitCode::NothingFound:
    case ExitCode::BadArgument:
    case ExitCode::Aborted:
    case ExitCode::NoMemory:
    case ExitCode::DosTooOld:
    case ExitCode::TreeOverflow:
    case ExitCode::CommandTooLong:
    case ExitCode::NoComspec:
    case ExitCode::OutputFailed:
    case ExitCode::BadSwitch: return true;
  }
  return false;
}

// The messages of each exit code; "Illegal switch" stands for the whole
// DELVER message, which names the letter.
struct CodeMessages {
  ExitCode code;
  std::vector<std::string> messages;
};
// A code with no row here (Found, NothingFound, Aborted, OutputFailed) must not come with an error
// line; checkMessage() fails the run if it does.
const CodeMessages codeMessages[] = {
    {ExitCode::BadArgument,
     {"Filespec too long!", "Illegal drive spec!", "Wildcards not allowed in directory name!", "Bad class definition!",
      "Too many classes!"}},
    {ExitCode::NoMemory, {"Resizing program block!", "Allocating tree buffer!", "Resizing tree buffer!"}},
    {ExitCode::DosTooOld, {"Requires DOS 3.2 or higher!"}},
    {ExitCode::TreeOverflow, {"Tree buffer overflow!"}},
    {ExitCode::CommandTooLong, {"Command buffer overflow!"}},
    {ExitCode::NoComspec, {"COMSPEC variable not set!"}},
    {ExitCode::BadSwitch,
     {"Numeric overflow!", "File size range!", "/B or /O string -- 80 characters max!", "Illegal switch",
      "Underflow in date!", "&C syntax!"}},
};

// An error exit wrote "\r\nError:  " and one message of its code, last of
// all on standard error; the other ways out wrote no error line. A help
// exit (16 without an error line) wrote its screen somewhere.
void checkMessage(const MemoryMachine& dos, int code) {
  static const std::string lead = "\r\nError:  ";
  size_t at = dos.errorOutput.rfind(lead);
  const CodeMessages* expected = nullptr;
  for (const CodeMessages& c : codeMessages) {
    if (int(c.code) == code) expected = &c;
  }
  if (at == std::string::npos) {
    // BadSwitch is exempt because a help exit shares its code; the next test only asks that such
    // an exit wrote something.
    if (expected != nullptr && code != int(ExitCode::BadSwitch)) fail("an error exit without its message", code);
    if (code == int(ExitCode::BadSwitch) && dos.out().empty() && dos.errorOutput.empty()) {
      fail("a help exit that wrote nothing", code);
    }
    return;
  }
  if (expected == nullptr) fail("an error message on a run that did not end in error", code);
  std::string message = dos.errorOutput.substr(at + lead.size());
  // Apart from "Illegal switch", the text must be exactly one message plus CR LF: "Filespec too
  // long!" has 18 characters, so 20 must follow the lead. Anything written after the message
  // changes the length and fails. The size test comes before the subtraction so that size() - 2
  // cannot wrap.
  for (const std::string& m : expected->messages) {
    if (message.compare(0, m.size(), m) == 0 && message.size() >= 2 &&
        message.compare(message.size() - 2, 2, "\r\n") == 0 &&
        (m == "Illegal switch" || message.size() == m.size() + 2)) {
      return;
    }
  }
  std::fprintf(stderr, "\nfuzz: message: %s", message.c_str());
  fail("an error message that does not belong to the exit code", code);
}

constexpr uint16_t appendEnabled = 0x0301;
constexpr auto timeLimit = std::chrono::seconds(5);

}  // namespace

void FuzzMachine::setFuzzEnvironment(const std::string& block) {
  // Nothing is added to the block, so the caller must supply its closing NUL. The previous block
  // is freed here, and pointers into it become invalid.
  environmentBlock_ = std::make_unique<char[]>(block.size());
  std::memcpy(environmentBlock_.get(), block.data(), block.size());
}

void FuzzMachine::checkOutput() const {
  if (fileOutput.size() + consoleOutput.size() + errorOutput.size() > outputLimit) {
    fail("more than 1 MiB of output");
  }
}

void FuzzMachine::displayOutput(uint8_t c) {
  // The base class stores the character first, so the check counts it.
  MemoryMachine::displayOutput(c);
  checkOutput();
}

void FuzzMachine::writeHandle(int handle, const char* data, size_t length) {
  MemoryMachine::writeHandle(handle, data, length);
  checkOutput();
}

void FuzzBios::writeCharAndAttribute(uint8_t c, uint8_t page, uint8_t attribute, uint16_t count) {
  MemoryBios::writeCharAndAttribute(c, page, attribute, count);
  // `machine` stays null until a FuzzRun sets it; without it the output goes unchecked.
  if (machine != nullptr) machine->checkOutput();
}

void FuzzBios::teletype(uint8_t c, uint8_t page, uint8_t attribute) {
  MemoryBios::teletype(c, page, attribute);
  if (machine != nullptr) machine->checkOutput();
}

void addSmallTree(MemoryMachine& dos) {
  const uint16_t day = packDate(1996, 3, 30), noon = packTime(12, 0, 0);
  dos.addDrive('C').currentDirectory = "DOS";
  dos.addFile("C:\\AUTOEXEC.BAT", 120, day, noon);
  dos.addFile("C:\\COMMAND.COM", 54619, packDate(1994, 5, 31), packTime(6, 22, 0));
  dos.addFile("C:\\IO.SYS", 40566, day, noon, attrHidden | attrSystem | attrReadOnly);
  dos.addFile("C:\\README", 0, packDate(1980, 1, 1), 0);
  dos.addDirectory("C:\\DOS");
  dos.addFile("C:\\DOS\\EDIT.COM", 413, day, packTime(23, 59, 58));
  dos.addFile("C:\\DOS\\FORMAT.EXE", 0xFFFFFFFFu, packDate(2107, 12, 31), packTime(0, 0, 0), attrReadOnly);
  dos.addFile("C:\\DOS\\$$$.TMP", 7, packDate(1996, 2, 29), noon, attrHidden);
  // The day is 0 as well, and 0x2000 is 16 << 9, the year 1996. The time 0xFFFF unpacks to
  // 31:63:62, out of range in every field.
  dos.addFile("C:\\DOS\\A-B^C.~1", 1024, uint16_t(0x2000 | (13 << 5) | 0), 0xFFFF);  // month 13
  dos.addFile("C:\\DOS\\F1.TXT", 1048576, day, noon);
  dos.addDirectory("C:\\DOS\\SUB");
  dos.addFile("C:\\DOS\\SUB\\ABCDEFGH.IJK", 99, day, noon, attrArchive | attrSystem);
  dos.addDirectory("C:\\DOS\\SUB\\DEEP", attrDirectory | attrHidden);
  dos.addFile("C:\\DOS\\SUB\\DEEP\\X", 1);
  dos.addDirectory("C:\\WIN95");
  dos.addFile("C:\\WIN95\\LONGNA~1.TXT", 5000, day, noon).longName = "Long Name File.txt";
  dos.addDirectory("C:\\WIN95\\PROGRA~1").longName = "Program Files";
  dos.addFile("C:\\WIN95\\PROGRA~1\\{X}!@#.B_T", 12, day, noon).longName = "{x} & \"quoted\".b_t";
  dos.addDirectory("C:\\EMPTY");
  dos.addDrive('D');
  dos.addFile("D:\\DATA.TXT", 3, day, noon);
  dos.addFile("D:\\NOTES\\TODO.TXT", 4, day, noon);
}

FuzzRun::FuzzRun() {
  bios.attach(dos);
  // The BIOS now holds the address of a sibling member, which a copied FuzzRun would leave
  // pointing into the old object.
  bios.machine = &dos;
  dos.appendPresent = true;
  dos.appendState = appendEnabled;
  environment(nullptr);
}

// Each call builds the whole block anew, replacing the constructor's. Every string ends in NUL and
// one more NUL closes the block. A value of A, NUL, B leaves "B" behind as a separate string.
void FuzzRun::environment(const std::string* delver) {
  std::string block;
  for (const char* variable : {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\WIN95;D:\\"}) {
    block += variable;
    block += '\0';
  }
  if (delver != nullptr) {
    block += "DELVER=" + *delver;
    block += '\0';
  }
  block += '\0';
  dos.setFuzzEnvironment(block);
}

void FuzzRun::keys(const std::string& bytes) {
  for (char c : bytes) {
    // The cast comes first because char may be signed, and a negative value would pass the < 0x80
    // test. Byte 0xBB, for example, becomes scan code 0x3B, F1.
    uint8_t b = uint8_t(c);
    bios.answer(b < 0x80 ? keyFor(c) : scanKey(uint8_t(b & 0x7F)));
  }
}

int FuzzRun::run(const std::string& tail) {
  auto start = std::chrono::steady_clock::now();
  int code = runProgram(dos, bios, tail);
  // The clock is read only after the program returns, so this catches slow runs, while endless
  // ones are left to the fuzzer's own timeout.
  if (std::chrono::steady_clock::now() - start > timeLimit) fail("the run took more than 5 s", code);
  if (!isTableCode(code)) fail("an exit code outside the table", code);
  // The returned code must also equal the one recorded termination, so returning without
  // terminating, or terminating twice, fails.
  if (dos.terminations.size() != 1 || dos.terminations[0] != code) {
    fail("the run did not end through the program's exit path exactly once", code);
  }
  if (dos.keyboardIntercept != nullptr) fail("the keyboard hook was left installed", code);
  if (dos.appendState != appendEnabled) fail("APPEND was not put back", code);
  if (dos.handle1 != MemoryMachine::Target::Error) fail("standard output was not restored", code);
  dos.checkOutput();
  checkMessage(dos, code);
  return code;
}
