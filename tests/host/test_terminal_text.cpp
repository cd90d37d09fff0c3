// The bytes a terminal is sent: code page 437 as UTF-8 on a UTF-8 locale,
// C1 controls as '?' on another, UTF-8 characters kept, the locale test,
// and the buffered output on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "host/posix/posix_output.h"
#include "host/posix/terminal_text.h"

namespace {

TEST(TerminalText, BytesOfTheHighHalf) {
  const TerminalCharset utf8 = TerminalCharset::Utf8, narrow = TerminalCharset::Narrow, raw = TerminalCharset::Raw;
  const struct {
    std::string text;
    TerminalCharset charset;
    std::string written;
  } cases[] = {
      {"\x9B"
       "2J",
       utf8,
       "\xC2\xA2"
       "2J"},  // CSI: code page 437's cent sign
      {"\x9B"
       "2J",
       narrow, "?2J"},
      {"\x9B"
       "2J",
       raw,
       "\x9B"
       "2J"},
      {"\x80\x9F\xA0\xB3\xDB\xE1\xFF", utf8, "\xC3\x87\xC6\x92\xC3\xA1\xE2\x94\x82\xE2\x96\x88\xC3\x9F\xC2\xA0"},
      {"\x80\x9F\xA0\xFF", narrow, "??\xA0\xFF"},
      {"caf\xC3\xA9 \xE2\x82\xAC", utf8, "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 of a long name
      {"\xC2\x9B", utf8, "\xE2\x94\xAC\xC2\xA2"},                      // a UTF-8 C1 control is no character
      {"\xC0\xAF", utf8, "\xE2\x94\x94\xC2\xBB"},                      // an overlong form neither
      {"\xED\xA0\x80", utf8, "\xCF\x86\xC3\xA1\xC3\x87"},              // nor a surrogate
      {"\xE2\x82", utf8, "\xCE\x93\xC3\xA9"},                          // a character cut short
      {"plain", narrow, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    appendTerminalText(out, c.text.data(), c.text.size(), c.charset);
    EXPECT_EQ(out, c.written);
  }
  EXPECT_FALSE(needsTerminalText("plain\r\n", 7));
  EXPECT_TRUE(needsTerminalText("\x9B", 1));
}

TEST(TerminalText, AnUnfinishedCharacterAtTheEndIsKept) {
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {{"ab", 0},    {"a\xC3", 1},   {"a\xE2\x82", 2}, {"a\xF0\x9F\x98", 3}, {"a\xE2\x82\xAC", 0},
               {"a\x9B", 0}, {"\xC3\xA9", 0}};
  for (const auto& c : cases) EXPECT_EQ(unfinishedUtf8(c.text.data(), c.text.size()), c.kept) << c.text;
}

TEST(TerminalText, TheLocaleNamesUtf8) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},     {"en_US.utf8", nullptr, nullptr, true},
      {"C", "C.UTF-8", "C.UTF-8", false},      {"", "de_DE.UTF-8", nullptr, true},
      {nullptr, nullptr, "fr_FR.UTF-8", true}, {nullptr, nullptr, "fr_FR.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},      {"POSIX", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Locale(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace

namespace {

// A UTF-8 character that a full buffer cuts in two reaches the terminal
// whole; 9Bh after it does not reach it raw.
TEST(TerminalText, TheOutputBufferNeverSplitsACharacter) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw;
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  std::string shown;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(master, chunk, sizeof(chunk))) > 0;) shown.append(chunk, size_t(n));
  });
  const char* was = std::getenv("LC_ALL");
  std::string before = was != nullptr ? was : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  std::string text(PosixOutput::capacity - 1, 'a');
  text += "\xC3\xA9\x9B";
  {
    PosixOutput output(slave);
    output.put(text.data(), text.size());
  }
  if (was != nullptr) {
    ::setenv("LC_ALL", before.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  ::close(slave);
  reader.join();
  ::close(master);
  EXPECT_EQ(shown, std::string(PosixOutput::capacity - 1, 'a') + "\xC3\xA9\xC2\xA2");
}

}  // namespace
