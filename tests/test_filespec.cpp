/*
 * Checks how prepareFilespec splits a filespec into a directory and a name pattern, and which
 * input it remarks on or refuses. The directory stays in p.opt.filespec, ending in a backslash,
 * and the pattern goes to p.pattern.namePattern, so the input text is overwritten. The filespec
 * and the settings must be in place before the call. attempt gives -1 when the call returns and
 * the exit code when it ends the run.
 */
#include <gtest/gtest.h>

#include <string>

#include "search/filespec.h"
#include "support/program_fixture.h"

namespace {

struct PrepareCase {
  const char* filespec;
  bool explicitBefore;   // the tail held a backslash
  bool noRecursion;      // /NR
  bool executablesOnly;  // /X
  const char* directory;
  const char* pattern;
  bool explicitAfter;
};

// Without a directory the search starts at the root, or under /NR at ".\", which then counts as
// explicit. A name without a dot takes ".*". A last part that is exactly "." or ".." is a
// directory, so it gets a backslash and the pattern "*.*". /X puts "*" in place of the extension:
// FOO.EXE becomes FOO.*. Brackets in a directory are plain characters.
const PrepareCase prepareCases[] = {
    {"*.TXT", false, false, false, "\\", "*.TXT", false},
    {"*", false, false, false, "\\", "*.*", false},
    {"*.*", false, false, false, "\\", "*.*", false},
    {"README", false, false, false, "\\", "README.*", false},
    {".", false, false, false, ".\\", "*.*", true},
    {"..", false, false, false, "..\\", "*.*", true},
    {"\\DOS\\.", true, false, false, "\\DOS\\.\\", "*.*", true},
    {"FOO\\..", true, false, false, "FOO\\..\\", "*.*", true},
    {".PROFILE", false, false, false, "\\", ".PROFILE", false},
    {"\\DOS\\", true, false, false, "\\DOS\\", "*.*", true},
    {"DOS\\*.TXT", true, false, false, "DOS\\", "*.TXT", true},
    {"\\[X]\\*.C", true, false, false, "\\[X]\\", "*.C", true},
    {"\\\\SRV\\DATA\\*.TXT", true, false, false, "\\\\SRV\\DATA\\", "*.TXT", true},
    {"FOO", false, true, false, ".\\", "FOO.*", true},
    {"\\X\\FOO", true, true, false, "\\X\\", "FOO.*", true},
    {"*.TXT", false, false, true, "\\", "*.*", false},
    {"*", false, false, true, "\\", "*.*", false},
    {"FOO.EXE", false, false, true, "\\", "FOO.*", false},
    {"FOO.", false, false, true, "\\", "FOO.*", false},
    // 45 characters take ".*" and reach the 47 the pattern holds.
    {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE", false, false, false, "\\",
     "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE.*", false},
    {"\\D\\ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABC.EXT", true, false, false, "\\D\\",
     "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABC.EXT", true},
};

TEST(Filespec, SplitsDirectoryAndPattern) {
  for (const PrepareCase& c : prepareCases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    m.p.settings.explicitDirectory = c.explicitBefore;
    m.p.settings.noRecursion = c.noRecursion;
    m.p.settings.executablesOnly = c.executablesOnly;
    // Asserted, because the split texts mean nothing if the call ended the run.
    ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1) << c.filespec;
    EXPECT_STREQ(m.p.opt.filespec, c.directory) << c.filespec;
    EXPECT_STREQ(m.p.pattern.namePattern, c.pattern) << c.filespec;
    EXPECT_EQ(m.p.opt.explicitDirectory, c.explicitAfter) << c.filespec;
  }
}

// A 79-character filespec ending in ".." takes its backslash in the
// spare byte.
TEST(Filespec, LongestDirectoryTakesItsBackslash) {
  ProgramOnMachine m;
  // 1 + 75 + 3 characters make 79. The added backslash makes 80 and the closing null needs one
  // more byte, so the filespec buffer must hold 81.
  std::string text = "\\" + std::string(75, 'D') + "\\..";
  ASSERT_EQ(text.size(), 79u);
  m.setFilespec(text);
  ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1);
  EXPECT_EQ(std::string(m.p.opt.filespec), text + "\\");
}

// A pattern no 8.3 name can match is searched all the same, with one note
// on standard error; a class counts one character and '*' none.
TEST(Filespec, APatternNoShortNameCanMatchGetsANote) {
  const std::string tail = "; no 8.3 name can match it\r\n";
  const struct {
    const char* filespec;
    bool executablesOnly;
    std::string note;
  } cases[] = {
      {"*.CONF", false, "Note: CONF has more than 3 characters" + tail},
      {"\\ETC\\*.[CD][OP]NF", false, "Note: [CD][OP]NF has more than 3 characters" + tail},
      {"ABCDEFGHI*.*", false, "Note: ABCDEFGHI* has more than 8 characters" + tail},
      {"A*B*C*D*E*F*G*H*I.X", false, "Note: A*B*C*D*E*F*G*H*I has more than 8 characters" + tail},
      {"LONGFILENAME", false, "Note: LONGFILENAME has more than 8 characters" + tail},
      {".*", false, "Note: .* begins with a dot" + tail},
      {".PROFILE", false, "Note: .PROFILE begins with a dot" + tail},
      // Patterns some 8.3 name can match
      {"*.CON", false, ""},
      {"ABCDEFGH.TXT", false, ""},
      {"[AB][CD]*.[A-Z]??", false, ""},
      {"********.****", false, ""},
      {"*.CONF", true, ""},  // /X: the extension is left to the executable test
      {".", false, ""},
      {"..", false, ""},
      {"\\LONGDIRNAME\\*.C", true, ""},
  };
  for (const auto& c : cases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    m.p.settings.executablesOnly = c.executablesOnly;
    EXPECT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1) << c.filespec;
    EXPECT_EQ(m.dos.errorOutput, c.note) << c.filespec;
  }
}

// The pattern holds 47 characters, so 46 letters plus ".*" make 48 and are refused, where 45
// letters just fit. A '*' or '?' before the last backslash is refused too.
TEST(Filespec, ErrorsEndWithExitTwo) {
  const std::string a45(45, 'A');
  const struct {
    std::string filespec;
    bool executablesOnly;
    const char* message;
  } cases[] = {
      {a45 + "A", false, "Filespec too long!"},    // 46 + ".*"
      {a45 + "AA", false, "Filespec too long!"},   // 47 + ".*"
      {a45 + "AAA", false, "Filespec too long!"},  // 48 at the split
      {"\\X\\" + a45 + "AAA.C", false, "Filespec too long!"},
      {a45 + "AA.", true, "Filespec too long!"},  // "." + "*" makes 48
      {"C*\\X", true, "Wildcards not allowed in directory name!"},
      {"\\DOS?\\X.TXT", true, "Wildcards not allowed in directory name!"},
      {"\\*\\", true, "Wildcards not allowed in directory name!"},
  };
  for (const auto& c : cases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    m.p.settings.executablesOnly = c.executablesOnly;
    EXPECT_EQ(m.attempt([&] { prepareFilespec(m.p); }), 2) << c.filespec;
    // The error output is compared whole, so an overlong name has to stop the run before any note
    // about 8.3 names is written.
    EXPECT_EQ(m.dos.errorOutput, std::string("\r\nError:  ") + c.message + "\r\n") << c.filespec;
  }
}

}  // namespace
