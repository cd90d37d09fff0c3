// Fuzz target: the bytes are one file specification (drive lists, directory
// part, name pattern with classes) matched against every name of the small
// tree. Blanks, CR and NUL are dropped, since they would end the
// filespec and begin the switches.
//
// Beyond the whole run, the compiled pattern is checked against a plain
// recursive matcher written from the matching rules, for a fixed list of
// names and for names built from the pattern itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "search/matcher.h"
#include "startup/command_tail.h"
#include "startup/switches.h"
#include "support/program_fixture.h"

namespace {

// The rules: the pattern covers the whole name; "?", "*" and a class never
// cover "."; once the name is used up, what is left of the pattern may hold
// only "*" and ".". Memoized by position pair, so that many "*" stay cheap.
class ReferenceMatcher {
 public:
  ReferenceMatcher(const NamePattern& pattern, const std::string& name) : pattern_(pattern), name_(name) {
    memo_.assign((name.size() + 1) * sizeof(pattern.namePattern), 0);
  }
  bool matches() { return match(0, 0); }

 private:
  bool match(size_t n, size_t at) {
    char& known = memo_[n * sizeof(pattern_.namePattern) + at];
    if (known == 0) known = compute(n, at) ? 1 : 2;
    return known == 1;
  }
  bool compute(size_t n, size_t at) {
    const char* pat = pattern_.namePattern;
    if (n == name_.size()) {
      for (; pat[at] != '\0'; ++at) {
        if (pat[at] != '*' && pat[at] != '.') return false;
      }
      return true;
    }
    char c = name_[n];
    switch (pat[at]) {
      case '\0': return false;
      case '*': return match(n, at + 1) || (c != '.' && match(n + 1, at));
      case '?': return c != '.' && match(n + 1, at + 1);
      case '[': return c != '.' && classContains(pattern_, pat[at + 1] - 'A', c) && match(n + 1, at + 2);
      default: return c == pat[at] && match(n + 1, at + 1);
    }
  }
  const NamePattern& pattern_;
  const std::string& name_;
  std::vector<char> memo_;  // per (name position, pattern position): 0 unknown, 1 yes, 2 no
};

const char* const fixedNames[] = {"A",
                                  "AB",
                                  "ABC",
                                  "A.B",
                                  "README",
                                  "README.TXT",
                                  "FOO",
                                  "FOO.TXT",
                                  "FOO.A",
                                  "FOO.ABC",
                                  "F",
                                  "AF",
                                  "BANANA.TXT",
                                  "BOB.TXA",
                                  "AXBXC",
                                  "AXBXCX",
                                  "AC",
                                  "MAIN.C",
                                  "MAIN.CPP",
                                  "MAIN.H",
                                  "FILE1",
                                  "FILE1.TXT",
                                  "FILEA",
                                  "Q",
                                  "QQ",
                                  "APPLE.TXT",
                                  "CAT.X",
                                  "DOG",
                                  "-",
                                  "^",
                                  "[",
                                  "]",
                                  "$$$.TMP",
                                  "A-B^C.~1",
                                  "ABCDEFGH.IJK",
                                  "{X}!@#.B_T",
                                  "12345678.123",
                                  "FOO.EXE",
                                  "FOO.COM",
                                  "BAR.BAT",
                                  "TXT",
                                  "A.TX",
                                  "A.TXTX",
                                  "a",
                                  "a.b",
                                  "\xE5X.\xFF"};

// Names the pattern ought to match or nearly: each "*" taking nothing or
// two characters, "?" and a class their first acceptable character.
std::vector<std::string> namesFrom(const NamePattern& pattern) {
  std::vector<std::string> names;
  for (const char* star : {"", "ZZ"}) {
    std::string name;
    const char* pat = pattern.namePattern;
    for (size_t at = 0; pat[at] != '\0'; ++at) {
      if (pat[at] == '*') {
        name += star;
      } else if (pat[at] == '?') {
        name += 'A';
      } else if (pat[at] == '[' && pat[at + 1] != '\0') {
        for (int c = 1; c < 256; ++c) {
          if (c != '.' && classContains(pattern, pat[at + 1] - 'A', char(c))) {
            name += char(c);
            break;
          }
        }
        ++at;
      } else {
        name += pat[at];
      }
    }
    names.push_back(name);
    if (!name.empty()) names.push_back(name.substr(0, name.size() - 1));
  }
  return names;
}

void checkMatcher(const std::string& filespec) {
  ProgramOnMachine m;
  addSmallTree(m.dos);
  m.p.source.tail = filespec;
  int end = -1;
  int code = m.attempt([&] {
    startUp(m.p);
    scanDefaultSwitches(m.p);
    scanCommandTail(m.p);
    end = int(runSearch(m.p));
  });
  if (code == -1) code = end;
  if (code != 0 && code != 1) return;  // refused before the walk
  std::vector<std::string> names(std::begin(fixedNames), std::end(fixedNames));
  for (const std::string& name : namesFrom(m.p.pattern)) names.push_back(name);
  for (const std::string& name : names) {
    // Find records hold names of at most 12 characters.
    if (name.size() > 12 || name.find('\0') != std::string::npos) continue;
    // A file specification that begins with "/" or "-" is switches, /X among them.
    bool expected =
        ReferenceMatcher(m.p.pattern, name).matches() && (!m.p.opt.executablesOnly || isExecutableName(name.c_str()));
    if (matchName(m.p, name.c_str()) != expected) {
      std::fprintf(stderr, "\nfuzz: pattern \"%s\" %s \"%s\"\n", m.p.pattern.namePattern,
                   expected ? "must match" : "must not match", name.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string filespec;
  for (char c : bytesOf(data, size)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\0') filespec += c;
  }
  FuzzRun run;
  addSmallTree(run.dos);
  run.run(filespec);
  checkMatcher(filespec);
  return 0;
}
