/*
 * Checks how a filespec is compiled into a pattern and how names are then matched against it. Each
 * case puts a filespec into a fresh program, runs prepareFilespec, and only then calls matchName
 * or classContains, which read the pattern that step left behind. The tables cover wildcards,
 * character classes, the executables-only setting and patterns with many stars, and further tests
 * cover the errors that end the run while compiling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/filespec.h"
#include "search/matcher.h"
#include "support/program_fixture.h"

namespace {

// One filespec with names on both sides of its boundary. The names that must not match are mostly
// near misses, so a matcher that is too generous fails as surely as one that is too strict.
struct MatchCase {
  const char* filespec;  // as the command tail leaves it
  bool executablesOnly;  // /X
  std::vector<std::string> match;
  std::vector<std::string> noMatch;
};

// A filespec without a dot accepts any extension, so F* takes FOO.TXT, while a final dot as in
// "README." demands none. A star does not cross a dot: *.* takes A.B but not A.B.C. With
// executablesOnly the filespec's own extension no longer counts, so FOO.EXE also takes FOO.COM,
// and *.TXT takes FOO.EXE but not FOO.TXT.
const MatchCase matchCases[] = {
    {"*.TXT", false, {"README.TXT", "A.TXT", ".TXT"}, {"README", "TXT", "A.TX", "A.TXTX", "A.B.TXT", "A.TXT.", "ATXT"}},
    {"*", false, {"README", "A.B", "X"}, {}},
    {"*.*", false, {"README", "A.B", "A.", ".A", "-"}, {"A.B.C", "A..B"}},
    {"*.", false, {"README"}, {"A.B"}},
    {"README.", false, {"README"}, {"README.TXT"}},
    {"FOO?.TXT", false, {"FOO1.TXT"}, {"FOO.TXT"}},
    {"FOO.???", false, {"FOO.ABC"}, {"FOO", "FOO.A"}},
    {"F*", false, {"FOO.TXT", "F"}, {"AF"}},
    {"*A*", false, {"BANANA.TXT"}, {"BOB.TXA"}},
    {"A*B*C", false, {"ABC", "AXBXC", "ABBBCC", "ABCBC"}, {"AXBXCX", "AC"}},
    {"*.C*", false, {"MAIN.C", "MAIN.CPP"}, {"MAIN"}},
    {".TXT", false, {}, {"A.TXT", "TXT"}},
    {"?", false, {"Q", "Q.A"}, {"QQ", "QQ.A"}},
    {"[A-C]*", false, {"APPLE.TXT", "CAT.X", "B"}, {"DOG"}},
    {"[^A-C]*", false, {"DOG"}, {"APPLE.TXT", "CAT.X"}},
    {"[z-a]", false, {"Q"}, {"QQ", "1"}},
    {"[a-c]X", false, {"BX"}, {"DX"}},
    {"*.[CH]", false, {"MAIN.C", "MAIN.H"}, {"MAIN.CPP", "MAIN"}},
    {"*[0-9]", false, {"FILE1", "FILE1.TXT"}, {"FILEA"}},
    {"[-A]", false, {"-", "A"}, {"B"}},
    {"[A-C-E]", false, {"A", "B", "C", "-", "E"}, {"D"}},
    {"[[]", false, {"["}, {"A"}},
    {"[^^]", false, {"A", "["}, {"^"}},
    {"A]^-", false, {"A]^-"}, {"A"}},
    {"[AB][CD].[EF]", false, {"AC.E", "BD.F"}, {"AB.E", "AC.G"}},
    // Names with the same letters as class elements stay literals.
    {"[A]A", false, {"AA"}, {"BA"}},
    {"*.TXT", true, {"FOO.EXE", "FOO.COM", "BAR.BAT"}, {"FOO.TXT", "FOO"}},
    {"*", true, {"FOO.EXE"}, {"FOO"}},
    {"FOO.EXE", true, {"FOO.EXE", "FOO.COM"}, {"BAR.EXE"}},
};

TEST(Matcher, EdgeCaseTable) {
  for (const MatchCase& c : matchCases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    // Set before the filespec is prepared, so that both preparing and matching run with it in
    // force.
    m.p.settings.executablesOnly = c.executablesOnly;
    // attempt gives -1 when the call returns normally and the exit code when it ends the program.
    // The test stops here on an error, as matching needs a finished pattern.
    ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1) << c.filespec;
    for (const std::string& name : c.match) {
      EXPECT_TRUE(matchName(m.p, name.c_str())) << c.filespec << " should match " << name;
    }
    for (const std::string& name : c.noMatch) {
      EXPECT_FALSE(matchName(m.p, name.c_str())) << c.filespec << " should not match " << name;
    }
  }
}

// The search is exhaustive: many stars against a name that nearly fits.
TEST(Matcher, ManyStarsBacktrackFully) {
  // The first name fits with every star empty: seven A's, then B. The second has its B only after
  // the dot, where the name part of the pattern cannot reach it, and the third has no B at all, so
  // both must fail after all ways of sharing out the A's.
  ProgramOnMachine m;
  m.setFilespec("*A*A*A*A*A*A*A*B.*");
  ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1);
  EXPECT_TRUE(matchName(m.p, "AAAAAAAB.X"));
  EXPECT_FALSE(matchName(m.p, "AAAAAAAA.B"));
  EXPECT_FALSE(matchName(m.p, "AAAAAAA"));
}

// Patterns of many stars that nearly fit take no longer than a few hundred
// steps: each pair of positions is tried once (an exhaustive search that
// retried them took minutes for each of these).
TEST(Matcher, ManyStarsTryEachPositionOnce) {
  // The failing rows end in a character the name lacks, such as '(' or C, which gives the matcher
  // no early success. The matching rows make sure that remembering tried positions does not cut
  // off a fit that exists.
  const struct {
    const char* filespec;
    const char* name;
    bool match;
  } cases[] = {
      {"********************************************(", "ABCDEFGH.IJK", false},
      {"********************************************(", "ABCDEFGH", false},
      {"*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*C", "AAAAAAAA.AAA", false},
      {"*A*A*A*A*A*A*A*A*.*A*A*A*", "AAAAAAAA.AAA", true},
      {"**********************.*********************", "ABCDEFGH.IJK", true},
      {"**********************.********************X", "ABCDEFGH.IJK", false},
      {"*.?******************************************", "AAAAAAAA.AAB", true},
  };
  // Only the result is checked and no time is measured, so a search that retried positions would
  // show up as a test that runs on and on.
  for (const auto& c : cases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1) << c.filespec;
    EXPECT_EQ(matchName(m.p, c.name), c.match) << c.filespec << " against " << c.name;
  }
}

// Looks at the compiled form directly, where the table above sees only its effect on names.
struct ClassCase {
  const char* filespec;
  const char* compiled;  // the pattern with each class as '[' and its letter
  const char* members;   // characters that must be members of class 0
  const char* others;    // characters that must not
};

// The letter after '[' numbers the class and is not a member: [AB][CD] becomes "[A[B", and C and D
// are not in class 0. A filespec without a dot gains ".*". The other characters often sit just
// outside a range, as '@' and 'D' do for A-C. Reversed bounds are accepted, so z-a holds A to Z in
// either case. For [^^], \x01 and \xFF test both ends of the character set, the latter being
// negative where char is signed.
const ClassCase classCases[] = {
    {"[A-C]*", "[A*.*", "ABCabc", "D@-"}, {"[z-a]", "[A.*", "AQZaqz", "@[09"}, {"[-A]", "[A.*", "-Aa", "B"},
    {"[A-C-E]", "[A.*", "ABC-E", "D"},    {"[[]", "[A.*", "[", "A]"},          {"[^^]", "[A.*", "A[]\x01\xFF", "^"},
    {"[!-#]X", "[AX.*", "!\"#", " $"},    {"[AB][CD]", "[A[B.*", "AB", "CD"},
};

TEST(Matcher, ClassCompilerTable) {
  for (const ClassCase& c : classCases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1) << c.filespec;
    EXPECT_STREQ(m.p.pattern.namePattern, c.compiled) << c.filespec;
    // The loop ends at the terminating NUL, so membership of NUL itself is not tested.
    for (const char* s = c.members; *s != '\0'; ++s) {
      EXPECT_TRUE(classContains(m.p.pattern, 0, *s)) << c.filespec << " holds " << *s;
    }
    for (const char* s = c.others; *s != '\0'; ++s) {
      EXPECT_FALSE(classContains(m.p.pattern, 0, *s)) << c.filespec << " lacks " << *s;
    }
  }
}

// Eleven classes are one for each character of a full 8.3 name, lettered A to K. Class numbers
// start at 0, so the last, K, is number 10. It must hold 'k' as well, since members are stored for
// both cases, but not its neighbour's J.
TEST(Matcher, ElevenClassesAndTheirLetters) {
  ProgramOnMachine m;
  m.setFilespec("[A][B][C][D][E][F][G][H].[I][J][K]");
  ASSERT_EQ(m.attempt([&] { prepareFilespec(m.p); }), -1);
  EXPECT_EQ(m.p.pattern.classCount, 11);
  EXPECT_STREQ(m.p.pattern.namePattern, "[A[B[C[D[E[F[G[H.[I[J[K");
  EXPECT_TRUE(matchName(m.p, "ABCDEFGH.IJK"));
  EXPECT_TRUE(classContains(m.p.pattern, 10, 'k'));
  EXPECT_FALSE(classContains(m.p.pattern, 10, 'J'));
}

// A dash at the end of a class is an error because its range has no upper bound, whereas one at
// the start, as in [-A], stands for itself. Dots and wildcards are refused inside a class, and so
// is an empty or unclosed one. The last row has twelve valid classes, one more than the limit, and
// so gets the other message.
TEST(Matcher, ClassErrorsEndWithExitTwo) {
  const struct {
    const char* filespec;
    const char* message;
  } cases[] = {
      {"[]", "Bad class definition!"},
      {"[^]", "Bad class definition!"},
      {"[AB", "Bad class definition!"},
      {"[A-]", "Bad class definition!"},
      {"[.]", "Bad class definition!"},
      {"[A?]", "Bad class definition!"},
      {"[A*]X", "Bad class definition!"},
      {"[A-", "Bad class definition!"},
      {"[A][B][C][D][E][F][G][H].[I][J][K][L]", "Too many classes!"},
  };
  for (const auto& c : cases) {
    ProgramOnMachine m;
    m.setFilespec(c.filespec);
    // Here attempt gives the exit code, 2, instead of -1. The check does not stop the test, so the
    // message is still compared when the code is wrong.
    EXPECT_EQ(m.attempt([&] { prepareFilespec(m.p); }), 2) << c.filespec;
    EXPECT_EQ(m.dos.errorOutput, std::string("\r\nError:  ") + c.message + "\r\n") << c.filespec;
  }
}

// Only a whole extension counts: FOO.CO is too short, and COM without a dot is a plain name.
// EXE.TXT shows that the part before the dot plays no role.
TEST(Matcher, ExecutableNames) {
  const struct {
    const char* name;
    bool executable;
  } cases[] = {
      {"FOO.COM", true}, {"FOO.EXE", true},  {"FOO.BAT", true}, {"FOO", false},
      {"FOO.CO", false}, {"FOO.TXT", false}, {"COM", false},    {"EXE.TXT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isExecutableName(c.name), c.executable) << c.name;
}

}  // namespace
