// The console layer on a terminal through PosixBios: key decoding, the SGR
// sequences of PC attributes, and the bytes a terminal receives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"
#include "host/posix/key_decoding.h"
#include "host/posix/posix_console.h"
#include "host/posix/posix_output.h"
#include "host/posix/terminal_colours.h"
#include "output/console.h"
#include "support/memory_machine.h"

namespace {

// The terminal's bytes as PC keystrokes.
TEST(TerminalKeys, BytesAndEscapeSequencesDecodeToKeystrokes) {
  struct Case {
    std::string bytes;
    bool complete;
    bool hook;
    size_t used;
    bool valid;
    uint16_t keystroke;
  };
  const Case cases[] = {
      {"\r", false, true, 1, true, 0x1C0D},
      {" ", false, true, 1, true, 0x3920},
      {"/", false, true, 1, true, 0x352F},
      {"c", false, true, 1, true, 0x2E63},
      {"C", false, true, 1, true, 0x2E43},
      {"\x03", false, true, 1, true, 0x1011},   // Ctrl-C through the hook: Ctrl-Q
      {"\x03", false, false, 1, true, 0x2E03},  // and without it
      {"\x10", false, true, 1, true, 0x1C0A},   // Ctrl-P: Ctrl-Enter
      {"\x11", false, true, 1, true, 0x1011},
      {"\x7f", false, true, 1, true, 0x0E08},
      {"\xe9", false, true, 1, true, 0x00E9},
      {"\x1b", false, true, 0, false, 0},     // wait: maybe a sequence
      {"\x1b", true, true, 1, true, 0x011B},  // nothing followed: Esc
      {"\x1b\x1b", false, true, 1, true, 0x011B},
      {"\x1bOR", false, true, 3, true, 0x3D00},     // F3
      {"\x1b[13~", false, true, 5, true, 0x3D00},   // F3 (rxvt)
      {"\x1b[[C", false, true, 4, true, 0x3D00},    // F3 (Linux console)
      {"\x1bOQ", false, true, 3, true, 0x3C00},     // F2
      {"\x1b[1;5R", false, true, 6, true, 0x6000},  // Ctrl-F3
      {"\x1b[1;2R", false, true, 6, true, 0x5600},  // Shift-F3, in both forms
      {"\x1bO2R", false, true, 4, true, 0x5600},
      {"\x1bO5R", false, true, 4, true, 0x6000},
      // Cursor-position reports: swallowed whole, never a key
      {"\x1b[24;1R", false, true, 7, false, 0},
      {"\x1b[5;80R", false, true, 7, false, 0},
      {"\x1b[1;1R", false, true, 6, false, 0},
      {"\x1b[1;42R", false, true, 7, false, 0},
      {"\x1b[?3;7R", false, true, 7, false, 0},
      {"\x1b[A", false, true, 3, true, 0x4800},
      {"\x1b[6~", false, true, 4, true, 0x5100},
      {"\x1b[99~", false, true, 5, false, 0},  // unknown: skipped whole
      {"\x1b[1", false, true, 0, false, 0},    // incomplete
      {"\x1b[1", true, true, 1, true, 0x011B},
      {"\x1bx", false, true, 2, true, 0x2D00},  // Alt-X
  };
  for (const Case& c : cases) {
    uint16_t keystroke = 0;
    bool valid = false;
    size_t used = decodeKey(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.complete,
                            c.hook ? keyboardHook : nullptr, keystroke, valid);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(keystroke, c.keystroke);
    }
  }
}

// The terminal's answer to ESC [ 6 n among other bytes.
TEST(TerminalKeys, CursorReportsAreFoundAmongKeys) {
  const struct {
    std::string bytes;
    bool found;
    size_t at, size;
    int row, column;
  } cases[] = {
      {"\x1b[7;4R", true, 0, 6, 7, 4},       {"y\x1b[24;80Rn", true, 1, 8, 24, 80},
      {"\x1b[A\x1b[1;2R", true, 3, 6, 1, 2},  // a key first
      {"\x1b[7;4", false, 0, 0, 0, 0},        // not all there yet
      {"\x1b[;4R", false, 0, 0, 0, 0},       {"\x1b[13~", false, 0, 0, 0, 0},
      {"\x1bO2R", false, 0, 0, 0, 0},        {"", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    size_t at = 0, size = 0;
    int row = 0, column = 0;
    bool found =
        findCursorReport(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), at, size, row, column);
    EXPECT_EQ(found, c.found);
    if (!c.found) continue;
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
  }
}

TEST(TerminalColours, AttributesAsSgrAndTheScreenFromColorFgBg) {
  struct Sgr {
    uint8_t attribute, normal;
    const char* sequence;
  };
  const Sgr sgr[] = {
      {0x07, 0x07, "\x1b[0m"},       {0x0B, 0x07, "\x1b[0;96;49m"}, {0x0C, 0x07, "\x1b[0;91;49m"},
      {0x04, 0x07, "\x1b[0;31;49m"}, {0x1E, 0x07, "\x1b[0;93;44m"}, {0x17, 0x07, "\x1b[0;39;44m"},
      {0xF1, 0xF0, "\x1b[0;34;49m"}, {0x70, 0x07, "\x1b[0;30;47m"}, {0x86, 0x07, "\x1b[0;33;100m"},
  };
  for (const Sgr& c : sgr) EXPECT_EQ(sgrFor(c.attribute, c.normal), c.sequence) << int(c.attribute);

  struct FgBg {
    const char* value;
    uint8_t attribute;
  };
  const FgBg fgbg[] = {
      {nullptr, 0x07}, {"15;0", 0x0F},  {"0;15", 0xF0}, {"7;default;0", 0x07}, {"12;4", 0x19}, {"default", 0x07},
      {"x;0", 0x07},   {"15;99", 0x07}, {"", 0x07},
  };
  for (const FgBg& c : fgbg) {
    EXPECT_EQ(attributeFromColorFgBg(c.value), c.attribute) << (c.value ? c.value : "(none)");
  }
}

}  // namespace

namespace {

// What a PosixOutput wrote to its file.
std::string writtenTo(FILE* file, PosixOutput& output) {
  output.flush();
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
  return text;
}

// The console layer writing to a terminal through PosixBios; the bytes land
// in a file so the test sees exactly what the terminal would get.
struct TerminalRig {
  FILE* file = std::tmpfile();
  PosixOutput output{fileno(file)};
  MemoryMachine dos;
  bool plainTerminal = ::unsetenv("COLORFGBG") == 0;  // light grey on black
  PosixBios bios{output, dos, fileno(file)};
  Program p{dos, bios};
  TerminalRig() {
    Pager& pager = p.pager;
    pager.colourOutput = true;
    pager.cursorRecord = bios.cursorRecord(0);
    pager.normalColour = pager.currentColour = 0x07;
    useConsoleOutput(p);
  }
  ~TerminalRig() { std::fclose(file); }
  std::string written() { return writtenTo(file, output); }
};

TEST(TerminalOutput, ColoursOnlyWhenTheyChangeAndTheLastColumnWraps) {
  TerminalRig rig;
  Program& p = rig.p;
  putMessage(p, "ab$");
  p.pager.currentColour = 0x0B;
  putMessage(p, "cd$");
  putMessage(p, "ef$");
  useNormalColour(p);
  putString(p, "g");
  putString(p, std::string(80, 'x').c_str());  // the 80th character wraps
  putMessage(p, "t\tu\x1bv\x7f$");             // no control byte reaches the terminal
  erasePromptLine(p);
  putMessage(p, "w$");
  EXPECT_EQ(rig.written(), "ab\x1b[0;96;49mcdef\x1b[0mg\r\n" + std::string(80, 'x') + "\r\n\r\nt?u?v?\r" +
                               std::string(79, ' ') + "\rw");
}

}  // namespace

namespace {

// --lf-endings: CR LF as LF, also where a block of the buffer ends between
// the two; a CR alone stays, and so does everything once the output is
// standard error's.
TEST(StandardOutput, LfEndingsTakeEveryCrLfAcrossBlocks) {
  FILE* file = std::tmpfile();
  PosixOutput output(fileno(file));
  output.setLfEndings(true);
  const std::string fill(PosixOutput::capacity - 1, 'x');
  output.put(fill.data(), fill.size());
  auto put = [&output](std::string_view text) { output.put(text.data(), text.size()); };
  put("\r\nprompt\r   \r");
  output.put('\r');
  output.put('\n');
  output.flush();
  put("\r");
  put("\nend\r\n");
  output.redirected();
  put("error\r\n");
  EXPECT_EQ(writtenTo(file, output), fill + "\nprompt\r   \r\n\nend\nerror\r\n");
  std::fclose(file);
}

// The line filter of --print: each whole line as it is written, its CR LF
// dropped; a line waits for its end; none after redirected().
TEST(StandardOutput, TheLineFilterTakesWholeLines) {
  FILE* file = std::tmpfile();
  PosixOutput output(fileno(file));
  std::vector<std::string> seen;
  output.setLineFilter([&seen](std::string_view line) {
    seen.emplace_back(line);
    std::string shown;
    if (!line.empty()) shown.append("<").append(line).append(">");
    return shown;
  });
  auto put = [&output](std::string_view text) { output.put(text.data(), text.size()); };
  put("C:\\A.TXT\r\nC:\\B");
  EXPECT_EQ(seen.size(), 1u);
  put(".TXT\r\n\r\nC:\\C.TXT\n");
  output.put('x');
  output.redirected();
  put("Error\r\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\A.TXT", "C:\\B.TXT", "", "C:\\C.TXT"}));
  EXPECT_EQ(writtenTo(file, output), "<C:\\A.TXT><C:\\B.TXT><C:\\C.TXT>Error\r\n");
  std::fclose(file);
}

}  // namespace
