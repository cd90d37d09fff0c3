// The POSIX host on real temporary trees: aliases, finds, attributes, dates,
// sizes, path resolution, the drive map, long names and the console device.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/posix/host_country.h"
#include "host/posix/host_drives.h"
#include "host/posix/host_entries.h"
#include "host/posix/posix_host.h"
#include "host/shared/short_names.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// Runs one directory's names through ShortNameAssigner and returns the aliases in input order, so
// result[i] belongs to sortedNames[i]. The names must already be sorted by bytes, because an
// earlier name gets the first claim on an alias. The views point into sortedNames, which has to
// stay alive and unchanged until assign returns.
Strings assign(const Strings& sortedNames) {
  std::vector<std::string_view> views(sortedNames.begin(), sortedNames.end());
  std::vector<ShortName> out(views.size());
  ShortNameAssigner assigner;
  assigner.assign(views.data(), views.size(), out.data());
  Strings result;
  for (const ShortName& s : out) result.push_back(s.text);
  return result;
}

TEST(ShortNames, EachDirectoryNameGetsOneAlias) {
  struct Case {
    Strings names;  // sorted by bytes
    Strings expected;
  };
  // Only the last dot separates the extension, so "x.tar.gz" becomes XTAR~1.GZ. A base cut to six
  // characters leaves room for "~1", which is how "CMakeLists.txt" gives CMAKEL~1.TXT. "abc.defg"
  // has a short enough base but a four-character extension, so it needs a number as well. Capitals
  // sort before small letters, which is why README.TXT keeps the plain form and readme.txt gets
  // the numbered one.
  const Case cases[] = {
      {{"Program Files"}, {"PROGRA~1"}},
      {{"readme.txt"}, {"README.TXT"}},
      {{"CMakeLists.txt"}, {"CMAKEL~1.TXT"}},
      {{".bashrc"}, {"BASHRC~1"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      // A "~" is outside the set: such a name gets an alias of its own.
      {{"PROGRA~1", "Program Files"}, {"PROGRA~1", "PROGRA~2"}},
      {{"Readme.Txt", "readme.txt", "readme~1.txt"}, {"README.TXT", "README~1.TXT", "README~2.TXT"}},
      {{"a b.c", "foo.", "x.tar.gz", "...", "~"}, {"AB~1.C", "FOO~1", "XTAR~1.GZ", "_~1", "_~2"}},
      // Shell syntax never survives into an alias; one character, one "_".
      {{"$(x)", "a;rm.sh", "\xC3\x84rger.txt"}, {"__X_~1", "A_RM~1.SH", "_RGER~1.TXT"}},
      {{"verylongextension.html", "Makefile.in", "abc.defg"}, {"VERYLO~1.HTM", "MAKEFILE.IN", "ABC~1.DEF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(assign(c.names), c.expected) << c.names[0];
}

// Up to ~9 the tail takes two of the eight characters and leaves six for the base. From ~10 it
// takes three, so the tenth name, at index 9, drops one more letter and becomes PROGR~10.
TEST(ShortNames, TheBaseShrinksWhereTheNumberNeedsRoom) {
  Strings names;
  for (int i = 0; i < 12; ++i) names.push_back("Program Files " + std::string(1, char('a' + i)));
  Strings aliases = assign(names);
  EXPECT_EQ(aliases[0], "PROGRA~1");
  EXPECT_EQ(aliases[8], "PROGRA~9");
  EXPECT_EQ(aliases[9], "PROGR~10");
  EXPECT_EQ(aliases[11], "PROGR~12");
}

// The aliases by the plain rule: for each name left for the second pass, in
// order, every n from 1 up (after the last n of its BASE.EXT) until
// BASE~n[.EXT], the base cut to make room, is free.
Strings plainRuleAliases(const Strings& sortedNames, const Strings& firstPass) {
  // Aliases already given out, across all bases. The empty strings of names still waiting go in
  // too, but they never block anything, since an alias built below contains at least "~" and a
  // digit.
  std::set<std::string> taken;
  for (const std::string& s : firstPass) taken.insert(s);
  // The last number tried for each BASE.EXT. It only saves repeating numbers within one base.
  // Clashes between different bases are caught by the taken set.
  std::map<std::string, uint32_t> last;
  Strings out = firstPass;
  for (size_t i = 0; i < sortedNames.size(); ++i) {
    if (!out[i].empty()) continue;
    std::string name = sortedNames[i];
    // Without a dot, rfind gives npos and substr(0, npos) is the whole name, so the extension
    // stays empty.
    size_t dot = name.rfind('.');
    std::string base, extension;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char c : name.substr(0, dot)) base += char(std::toupper(static_cast<unsigned char>(c)));
    if (dot != std::string::npos) {
      for (char c : name.substr(dot + 1)) extension += char(std::toupper(static_cast<unsigned char>(c)));
    }
    // The cut comes before the counter is looked up, so names that differ only after the sixth
    // character share one counter: "dataaaentry0.txt" and "dataaaentry36.txt" both count under
    // DATAAA.TXT.
    base = base.substr(0, 6);
    extension = extension.substr(0, 3);
    // A reference, so the increments below stay in the map for the next name of this base. A new
    // entry starts at 0 and the first number tried is therefore 1.
    uint32_t& n = last[base + "." + extension];
    while (true) {
      std::string tail(1, '~');
      tail += std::to_string(++n);
      // The base gives way to the tail: for DATAAB, "~9" leaves DATAAB, "~10" leaves DATAA, "~100"
      // leaves DATA and "~1000" leaves DAT. A base shorter than the room is used whole. The
      // subtraction is unsigned, so the tail must not exceed eight characters, which holds up to
      // seven digits.
      std::string alias = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
      if (!extension.empty()) alias += "." + extension;
      // The insert both tests and claims the alias. When another base has already taken it, the
      // loop goes on with the next number.
      if (taken.insert(alias).second) {
        out[i] = alias;
        break;
      }
    }
  }
  return out;
}

// Compares the assigner with the slow search in plainRuleAliases on a directory large enough that
// different bases compete for the same cut-down forms.
TEST(ShortNames, BasesThatMeetInOneAliasSpaceGetTheSmallestFreeNumbers) {
  // Names of letters and digits only, so that the plain rule needs no
  // squeezing: 36 bases "DATAxy" that meet in the spaces "DATAx~nn",
  // "DATA~nnn" and "DAT~nnnn", short bases, extensions, and names the first
  // pass keeps as they are.
  Strings names;
  const std::string letters = "abcdef";
  for (int n = 0; n < 6000; ++n) {
    // The first letter comes from n % 6 and the second from n / 6 % 6, giving 36 keys. For n = 7
    // both are "b", and 7 % 3 is 1, so the name is "databbentry7.md". As n % 6 also fixes n % 3,
    // each base occurs with one extension only.
    std::string key = std::string(1, letters[n % 6]) + letters[n / 6 % 6];
    names.push_back("data" + key + "entry" + std::to_string(n) + (n % 3 == 0 ? ".txt" : n % 3 == 1 ? ".md" : ""));
  }
  for (int n = 0; n < 300; ++n) names.push_back(std::string(1, 'd').append(std::to_string(n)).append("longername.txt"));
  for (const char* kept : {"DATA.TXT", "DATAA.MD", "D1.TXT", "DATAAB"}) names.push_back(kept);
  // The four kept names are added last but begin with a capital, so sorting moves them to the
  // front. Both assign and plainRuleAliases number names in this order.
  std::sort(names.begin(), names.end());
  Strings firstPass(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // Length alone separates the two groups here: the four kept names have at most eight
    // characters and the generated ones have more. An entry left empty tells plainRuleAliases that
    // the name still needs a number.
    if (names[i].size() <= 8) firstPass[i] = names[i];
  }
  Strings aliases = assign(names);
  EXPECT_EQ(aliases, plainRuleAliases(names, firstPass));
  // Proves that the four-digit space is really reached. Of the 2000 ".txt" names from the first
  // loop, 12 bases take 9 single digits each (108), DATAA and DATAD take 90 two-digit numbers each
  // (180), and DATA~100 to DATA~999 take 900. That makes 1188, so the other 812 start at
  // DAT~1000.TXT.
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "DAT~1000.TXT"), aliases.end());
}

TEST(ShortNames, ValidForms) {
  for (const char* good : {"A", "README.TXT", "12345678.123", "_-.-_", "X.Y"})
    EXPECT_TRUE(isValidShortName(good)) << good;
  // Each entry breaks one rule: an empty name, an empty base, nine characters in the base, four in
  // the extension, a dot with nothing after it, a second dot, a space, a tilde, a small letter.
  // The tilde matters most: numbered aliases are not valid in this sense, so a host name that
  // looks like one is numbered itself.
  for (const char* bad : {"", ".PROFILE", "123456789", "A.1234", "A.", "A.B.C", "A B", "A~1", "a"}) {
    EXPECT_FALSE(isValidShortName(bad)) << bad;
  }
}

TEST(PosixFind, EntriesComeSortedByHostBytesWithDirectoryBits) {
  TempTree t;
  t.file("readme.txt");
  t.file("README.TXT");
  t.dir("Program Files");
  t.file(".bashrc");
  t.file("CMakeLists.txt");
  ASSERT_EQ(::symlink("Program Files", (t.root() + "/link").c_str()), 0);
  Host h("C=" + t.root());
  // The order is that of the host names, not of the aliases: ".bashrc", "CMakeLists.txt", "Program
  // Files", "README.TXT", "link", "readme.txt". That is why LINK comes after README.TXT.
  EXPECT_EQ(h.names("C:\\"), Strings({"BASHRC~1", "CMAKEL~1.TXT", "PROGRA~1", "README.TXT", "LINK", "README~1.TXT"}));
  FindEntry e;
  // The pattern ".*" also matches a name without an extension. The findNext below must then find
  // nothing, so the alias in the pattern selects exactly one entry.
  ASSERT_EQ(h.dos.findFirst("C:\\PROGRA~1.*", 0x16, e), dosOk);
  EXPECT_EQ(e.attribute, attrDirectory);
  EXPECT_EQ(h.dos.findNext(e), dosNoMoreFiles);
  // A symbolic link is never a directory, so it is never entered.
  EXPECT_EQ(h.entry("C:\\", "LINK").attribute & attrDirectory, 0);
  // A missing directory and an unmapped drive are both reported as a path error, which callers can
  // tell from a directory that merely has no match.
  EXPECT_EQ(h.dos.findFirst("C:\\NOSUCH\\*.*", 0x16, e), dosPathNotFound);
  EXPECT_EQ(h.dos.findFirst("D:\\*.*", 0x16, e), dosPathNotFound);
}

TEST(PosixFind, AttributesFromTypePermissionDotAndDosAttrib) {
  TempTree t;
  t.file("plain.txt");
  ::chmod(t.file("locked.txt").c_str(), 0444);
  t.file(".hidden");
  t.dir("sub");
  ::mkfifo((t.root() + "/pipe").c_str(), 0644);
  ASSERT_EQ(::symlink("plain.txt", (t.root() + "/link").c_str()), 0);
  Host h("C=" + t.root());
  struct Case {
    const char* name;
    uint8_t expected;
  };
  // A regular file shows archive when it has no DOS attribute of its own, and a leading dot adds
  // hidden. A missing owner-write permission becomes read-only. The link points to a regular file
  // and still shows system without archive, so the link itself is judged, not its target.
  const Case cases[] = {
      {"PLAIN.TXT", attrArchive},
      {"LOCKED.TXT", attrArchive | attrReadOnly},
      {"HIDDEN~1", attrArchive | attrHidden},
      {"SUB", attrDirectory},
      {"PIPE", attrSystem},
      {"LINK", attrSystem},
  };
  for (const Case& c : cases) EXPECT_EQ(h.entry("C:\\", c.name).attribute, c.expected) << c.name;
}

// A run that reads only some details gets exactly those parts of the whole
// record: the attribute file gives hidden, system and archive, the lstat the
// read-only bit, the date, time and size.
TEST(PosixFind, EachPlannedDetailFillsItsOwnPart) {
  TempTree t;
  t.file("plain.txt", "12345", 2001, 2, 3, 4, 5, 6);
  ::chmod(t.file("locked.txt", "x", 1999, 12, 31).c_str(), 0444);
  t.file(".hidden", "hidden");
  std::string marked = t.file("marked.txt", "m");
  // Some filesystems refuse user attributes. The comparisons between whole and partial records
  // hold either way; only the last check needs the attribute to be there. The text 0x6 is hidden
  // (2) plus system (4).
  bool xattrs = ::setxattr(marked.c_str(), "user.DOSATTRIB", "0x6", 3, 0) == 0;
  t.dir("sub");
  ::mkfifo((t.root() + "/pipe").c_str(), 0644);
  ASSERT_EQ(::symlink("plain.txt", (t.root() + "/link").c_str()), 0);
  Host h("C=" + t.root());
  const uint8_t plans[] = {detailDosAttributes,
                           detailReadOnly,
                           detailDateTime,
                           detailSize,
                           detailDosAttributes | detailSize,
                           detailReadOnly | detailDateTime};
  for (const char* name : {"PLAIN.TXT", "LOCKED.TXT", "HIDDEN~1", "MARKED.TXT", "SUB", "PIPE", "LINK"}) {
    // The full plan has to be set again for each name, since the inner loop for the previous name
    // ended with a narrower one.
    h.dos.planWalk(WalkPlan{detailsAll});
    FindEntry whole = h.entry("C:\\", name);
    for (uint8_t plan : plans) {
      h.dos.planWalk(WalkPlan{plan});
      FindEntry part = h.entry("C:\\", name);
      // The attribute bits this plan may show. The directory bit is expected under every plan,
      // because a walk needs it to find the directories below.
      uint8_t bits =
          uint8_t(attrDirectory | ((plan & detailDosAttributes) ? attrHidden | attrSystem | attrArchive : 0) |
                  ((plan & detailReadOnly) ? attrReadOnly : 0));
      EXPECT_EQ(part.attribute, whole.attribute & bits) << name << " plan " << int(plan);
      // A detail that was not asked for must read as zero, not as a value left from an earlier
      // entry.
      EXPECT_EQ(part.date, (plan & detailDateTime) ? whole.date : 0) << name;
      EXPECT_EQ(part.time, (plan & detailDateTime) ? whole.time : 0) << name;
      EXPECT_EQ(part.size, (plan & detailSize) ? whole.size : 0u) << name;
    }
  }
  if (xattrs) {
    h.dos.planWalk(WalkPlan{detailDosAttributes});
    EXPECT_EQ(h.entry("C:\\", "MARKED.TXT").attribute & (attrHidden | attrSystem), attrHidden | attrSystem);
  }
}

TEST(PosixFind, DosAttribTextForm) {
  TempTree t;
  struct Case {
    const char* name;
    std::string value;
    uint8_t expected;
  };
  // The lengths are given where the value has a NUL inside: the constructor would otherwise stop
  // at it and never store "junk". In 0x21 the archive bit (0x20) counts while the read-only bit
  // (1) is ignored, as read-only comes from the file's permissions.
  const Case cases[] = {
      {"a", std::string("0x6", 3), attrHidden | attrSystem},  // no archive without its bit
      {"b", std::string("0x20\0junk", 9), attrArchive},       // a NUL ends the text
      {"c", std::string("0x21"), attrArchive},                // its read-only bit is not used
      {"d", std::string("\x01\x02\x03", 3), attrArchive},     // not the text form: absent
  };
  for (const Case& c : cases) {
    std::string path = t.file(c.name);
    if (::setxattr(path.c_str(), "user.DOSATTRIB", c.value.data(), c.value.size(), 0) != 0) {
      // Skips the whole test instead of failing it, as the cases below would have nothing to read.
      GTEST_SKIP() << "this filesystem refuses user extended attributes";
    }
  }
  Host h("C=" + t.root());
  for (const Case& c : cases) {
    // Turns the one-letter host name into its alias: subtracting 32 makes "a" into "A".
    std::string name(1, char(c.name[0] - 32));
    EXPECT_EQ(h.entry("C:\\", name).attribute, c.expected) << c.name;
  }
  // Writing attributes: read-only to the owner-write bit, the rest to the attribute.
  EXPECT_EQ(h.dos.setFileAttributes("C:\\A", attrReadOnly | attrHidden), dosOk);
  struct stat st;
  ASSERT_EQ(::stat((t.root() + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  // The new value replaces the old one: the system bit that 0x6 had set on this file is gone.
  EXPECT_EQ(h.entry("C:\\", "A").attribute, attrReadOnly | attrHidden);
  EXPECT_EQ(h.dos.setFileAttributes("C:\\A", attrArchive), dosOk);
  EXPECT_EQ(h.entry("C:\\", "A").attribute, attrArchive);
}

TEST(PosixFind, DatesInLocalTimeClampedToDosRange) {
  TempTree t;
  t.file("old", "", 1975, 6, 1, 12, 0, 0);
  t.file("mid", "", 1996, 3, 31, 13, 45, 31);
  t.file("new", "", 2120, 1, 1, 0, 0, 0);
  t.file("last", "", 2107, 12, 31, 23, 59, 59);
  Host h("C=" + t.root());
  struct Case {
    const char* name;
    uint16_t date, time;
  };
  // A DOS date counts years from 1980 and a DOS time counts seconds in twos. For "mid", 1996 is
  // year 16 and 31 seconds become 15. The year 1975 is clamped to 1 January 1980 at midnight, and
  // 2120 to the last moment that fits, 31 December 2107 at 23:59:58. The file "last" reaches that
  // same value without clamping, as 59 / 2 is 29.
  const Case cases[] = {
      {"OLD", (0 << 9) | (1 << 5) | 1, 0},
      {"MID", (16 << 9) | (3 << 5) | 31, (13 << 11) | (45 << 5) | 15},
      {"NEW", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {"LAST", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    FindEntry e = h.entry("C:\\", c.name);
    EXPECT_EQ(e.date, c.date) << c.name;
    EXPECT_EQ(e.time, c.time) << c.name;
  }
}

TEST(PosixFind, SizesAboveFourGigabytesShowTheLargest) {
  TempTree t;
  struct Case {
    const char* name;
    off_t size;
    uint32_t expected;
  };
  // The sizes sit on both sides of the 32-bit limit. "edge" is the largest that fits. "above" and
  // "huge" have zeros in their low 32 bits, so a size that was simply cut off would show as 0
  // rather than as the largest value.
  const Case cases[] = {
      {"small", 1234, 1234},
      {"edge", off_t(0xFFFFFFFFll), 0xFFFFFFFFu},
      {"above", off_t(0x100000000ll), 0xFFFFFFFFu},
      {"huge", off_t(5) << 32, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    int fd = ::open(t.file(c.name).c_str(), O_WRONLY);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);  // sparse: no disk space used
    ::close(fd);
  }
  Host h("C=" + t.root());
  for (const Case& c : cases) {
    std::string name = c.name;
    // Works because these names consist of small ASCII letters only.
    for (char& ch : name) ch = char(ch - 32);
    EXPECT_EQ(h.entry("C:\\", name).size, c.expected) << c.name;
  }
  EXPECT_EQ(h.entry("C:\\", "SMALL").attribute, attrArchive);
}

TEST(PosixPaths, DosPathsResolveThroughTheAliases) {
  TempTree t;
  t.file("Program Files/Sub Dir/x.c");
  t.file("readme.txt");
  t.file("README.TXT");
  t.file("dos/edit.com");
  std::string r = t.root();
  Host h("C=" + r);
  // Gives drive C a current directory other than its root. The cases below without a leading
  // backslash start from there.
  ASSERT_EQ(h.dos.changeDirectory("C:\\PROGRA~1"), dosOk);
  struct Case {
    const char* dos;
    std::string host;  // empty: does not resolve
  };
  // Only aliases resolve, in either letter case; the host name "Program Files" itself does not. A
  // trailing dot is ignored, as in "DOS.". With PROGRA~1 as the current directory,
  // "C:..\DOS\EDIT.COM" goes up to the root and down into dos, while ".." at the root has nowhere
  // to go and fails.
  const Case cases[] = {
      {"C:\\PROGRA~1\\SUBDIR~1\\X.C", r + "/Program Files/Sub Dir/x.c"},
      {"c:\\progra~1\\subdir~1\\x.c", r + "/Program Files/Sub Dir/x.c"},
      {"C:\\README~1.TXT", r + "/readme.txt"},
      {"C:\\README.TXT", r + "/README.TXT"},
      {"C:\\DOS.\\EDIT.COM", r + "/dos/edit.com"},
      {"C:\\", r},
      {"C:.\\", r + "/Program Files"},
      {"C:SUBDIR~1\\", r + "/Program Files/Sub Dir"},
      {"C:..\\DOS\\EDIT.COM", r + "/dos/edit.com"},
      {"SUBDIR~1\\X.C", r + "/Program Files/Sub Dir/x.c"},
      {"\\DOS\\", r + "/dos"},
      {"C:\\..\\", ""},
      {"C:\\NOSUCH\\X.C", ""},
      {"C:\\Program Files\\", ""},
      {"D:\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(h.dos.hostPathOf(c.dos), c.host) << c.dos;
  char current[256];
  // Drives are numbered from 1 for A, so 3 is C. The directory comes back without the drive and
  // without a leading backslash.
  ASSERT_TRUE(h.dos.getCurrentDirectory(3, current, sizeof(current)));
  EXPECT_STREQ(current, "PROGRA~1");
  EXPECT_EQ(h.dos.changeDirectory("C:\\NOSUCH"), dosPathNotFound);
  EXPECT_EQ(h.dos.changeDirectory("C:\\README.TXT"), dosPathNotFound);
}

// A queued directory resolves from the listing of its parent; an entry of
// the directory being scanned keeps the alias that scan gave it, even after
// the directory changed.
TEST(PosixPaths, QueuedDirectoriesAndScannedEntries) {
  TempTree t;
  t.file("a/b/c/deep.txt");
  t.file("README.TXT");
  t.file("readme.txt", "x");
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\"), Strings({"README.TXT", "A", "README~1.TXT"}));
  // With README.TXT gone, a fresh listing would give readme.txt the plain alias. The next check
  // therefore passes only if the aliases of the running scan are kept.
  EXPECT_EQ(h.dos.deleteFile("C:\\README.TXT"), dosOk);
  // Same scan: README~1.TXT is still readme.txt.
  EXPECT_EQ(h.dos.hostPathOf("C:\\README~1.TXT"), t.root() + "/readme.txt");
  EXPECT_EQ(h.names("C:\\A\\"), Strings({"B"}));
  EXPECT_EQ(h.names("C:\\A\\B\\"), Strings({"C"}));
  EXPECT_EQ(h.names("C:\\A\\B\\C\\"), Strings({"DEEP.TXT"}));
  // The directory being scanned itself, and "C:" that is not the root.
  ASSERT_EQ(h.dos.changeDirectory("C:\\A"), dosOk);
  // Makes the root the scanned directory while A stays the current one, so that the next two
  // checks can tell "C:\" from "C:".
  h.names("C:\\");
  EXPECT_EQ(h.dos.hostPathOf("C:\\"), t.root());
  EXPECT_EQ(h.dos.hostPathOf("C:"), t.root() + "/a");
  h.names("C:\\A\\B\\");
  EXPECT_EQ(h.dos.hostPathOf("C:\\A\\B"), t.root() + "/a/b");
  // A new scan of the root: readme.txt is now README.TXT.
  EXPECT_EQ(h.names("C:\\"), Strings({"A", "README.TXT"}));
}

// A directory that became a symbolic link after it was queued is not
// entered: the walk never follows a link, even one made during the walk.
TEST(PosixPaths, AQueuedDirectoryReplacedByALinkIsNotEntered) {
  TempTree t;
  t.dir("a");
  t.file("elsewhere/secret.txt");
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\"), Strings({"A", "ELSEWH~1"}));
  ASSERT_EQ(::rmdir((t.root() + "/a").c_str()), 0);
  // The link leads to a directory that does have a file, so an empty listing can only mean that
  // the link was not followed.
  ASSERT_EQ(::symlink("elsewhere", (t.root() + "/a").c_str()), 0);
  EXPECT_EQ(h.names("C:\\A\\"), Strings());
}

// Many names of one form in one directory: each alias finds its own name.
TEST(PosixPaths, EveryAliasOfALargeDirectoryResolves) {
  TempTree t;
  // Starting at 1000 keeps every number at four digits, so byte order is also numeric order and
  // listing entry i belongs to file i.
  for (int i = 0; i < 300; ++i) t.file("Program Files " + std::to_string(1000 + i));
  Host h("C=" + t.root());
  Strings names = h.names("C:\\");
  ASSERT_EQ(names.size(), 300u);
  EXPECT_EQ(names[0], "PROGRA~1");
  EXPECT_EQ(names[10], "PROGR~11");
  EXPECT_EQ(names[299], "PROG~300");
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(h.dos.hostPathOf(("C:\\" + names[size_t(i)]).c_str()),
              t.root() + "/Program Files " + std::to_string(1000 + i));
  }
}

TEST(PosixPaths, DeleteRemoveAndTheirErrors) {
  TempTree t;
  t.file("keep/inside.txt");
  t.dir("empty");
  ::chmod(t.file("locked.txt").c_str(), 0444);
  t.file("gone.txt");
  Host h("C=" + t.root());
  struct Case {
    const char* what;
    // A pointer to a member function, so that deletes and removals can share one table.
    uint16_t (PosixDos::*call)(const char*);
    const char* path;
    uint16_t expected;
  };
  // The cases run in order and build on each other: GONE.TXT is missing only after its first
  // delete, and EMPTY must survive deleteFile before removeDirectory takes it. A missing last
  // component is "file not found" for a delete but "path not found" for a removal.
  const Case cases[] = {
      {"delete", &PosixDos::deleteFile, "C:\\GONE.TXT", dosOk},
      {"delete again", &PosixDos::deleteFile, "C:\\GONE.TXT", dosFileNotFound},
      {"delete below nothing", &PosixDos::deleteFile, "C:\\NOSUCH\\X", dosPathNotFound},
      {"delete read-only", &PosixDos::deleteFile, "C:\\LOCKED.TXT", dosAccessDenied},
      {"delete a directory", &PosixDos::deleteFile, "C:\\EMPTY", dosAccessDenied},
      {"remove not empty", &PosixDos::removeDirectory, "C:\\KEEP", dosAccessDenied},
      {"remove a file", &PosixDos::removeDirectory, "C:\\LOCKED.TXT", dosAccessDenied},
      {"remove", &PosixDos::removeDirectory, "C:\\EMPTY", dosOk},
      {"remove again", &PosixDos::removeDirectory, "C:\\EMPTY", dosPathNotFound},
      {"remove the root", &PosixDos::removeDirectory, "C:\\", dosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ((h.dos.*c.call)(c.path), c.expected) << c.what;
  // The refused calls must also have left the files in place, not just returned an error.
  EXPECT_EQ(::access((t.root() + "/locked.txt").c_str(), F_OK), 0);
  EXPECT_EQ(::access((t.root() + "/keep/inside.txt").c_str(), F_OK), 0);
  EXPECT_EQ(h.dos.setFileAttributes("C:\\NOSUCH", 0), dosFileNotFound);
}

// A directory swapped for a link after it was listed never leads a delete
// or an attribute change outside the tree: an entry of the directory being
// scanned is changed in the directory that was listed, any other through
// directories opened without following a link.
TEST(PosixPaths, ChangesNeverFollowADirectorySwappedForALink) {
  TempTree t;
  t.file("a/victim.txt");
  t.file("a/other.txt");
  t.file("elsewhere/victim.txt");
  std::string outside = t.file("elsewhere/other.txt");
  ::chmod(outside.c_str(), 0444);
  Host h("C=" + t.root());
  EXPECT_EQ(h.names("C:\\A\\"), Strings({"OTHER.TXT", "VICTIM.TXT"}));
  // After the rename and the new link, the host path "a" leads to elsewhere, which holds files of
  // the same two names. A change made through the path would hit those instead.
  ASSERT_EQ(::rename((t.root() + "/a").c_str(), (t.root() + "/a.old").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (t.root() + "/a").c_str()), 0);
  // Still scanning C:\A\: the listed directory, now a.old, is the one changed.
  EXPECT_EQ(h.dos.deleteFile("C:\\A\\VICTIM.TXT"), dosOk);
  EXPECT_NE(::access((t.root() + "/a.old/victim.txt").c_str(), F_OK), 0);
  EXPECT_EQ(::access((t.root() + "/elsewhere/victim.txt").c_str(), F_OK), 0);
  // After another scan, the path is resolved again: the link is refused.
  h.names("C:\\");
  EXPECT_EQ(h.dos.setFileAttributes("C:\\A\\OTHER.TXT", 0), dosPathNotFound);
  EXPECT_EQ(h.dos.deleteFile("C:\\A\\OTHER.TXT"), dosPathNotFound);
  EXPECT_EQ(h.dos.removeDirectory("C:\\A"), dosAccessDenied);  // a link, not a directory
  struct stat st;
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  // Clearing the attributes through the link would have given this file its owner-write bit, so an
  // unchanged 0444 shows that it was not touched.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(::access((t.root() + "/a.old/other.txt").c_str(), F_OK), 0);
}

// Clearing the attributes makes a read-only file deletable.
TEST(PosixPaths, AReadOnlyFileIsDeletedOnceItsAttributesAreCleared) {
  TempTree t;
  ::chmod(t.file("locked.txt").c_str(), 0444);
  Host h("C=" + t.root());
  // On POSIX, removing a file depends on the permissions of its directory, not on its own. The
  // refusal is thus a DOS rule that the host layer has to enforce itself.
  EXPECT_EQ(h.dos.deleteFile("C:\\LOCKED.TXT"), dosAccessDenied);
  EXPECT_EQ(h.dos.setFileAttributes("C:\\LOCKED.TXT", 0), dosOk);
  EXPECT_EQ(h.dos.deleteFile("C:\\LOCKED.TXT"), dosOk);
  EXPECT_NE(::access((t.root() + "/locked.txt").c_str(), F_OK), 0);
}

// Long names component by component: a host name that cannot be shown
// (not UTF-8, control or bidirectional characters, the quoting characters)
// gives way to its 8.3 alias, and only that component does.
TEST(PosixPaths, LongNamesOfShowableComponentsOnly) {
  TempTree t;
  t.file("Program Files/R\xC3\xA9sum\xC3\xA9.txt");
  t.file("Program Files/cost$5");
  t.file("Program Files/bad\xFF");
  t.file("Program Files/tab\there");
  t.file("Program Files/back`tick");
  t.file("Program Files/report\xE2\x80\xAEtxt.exe");  // U+202E, right-to-left override
  t.file("Program Files/left\xE2\x81\xA6isolate");    // U+2066, left-to-right isolate
  t.file("Good Dir/bad\xFF/Valid Name.txt");
  Host h("C=" + t.root());
  uint16_t flags = 0;
  ASSERT_TRUE(h.dos.getVolumeInformation("C:\\", flags));
  // Both bits of the mask must be set; the other flags are left open.
  EXPECT_EQ(flags & 0x4002, 0x4002);
  EXPECT_FALSE(h.dos.getVolumeInformation("D:\\", flags));
  Strings names = h.names("C:\\PROGRA~1\\");
  ASSERT_EQ(names.size(), 7u);
  Strings below = h.names("C:\\GOODDI~1\\");
  ASSERT_EQ(below.size(), 1u);
  // The alias of the directory that cannot be shown is taken from the listing. The cases below
  // expect it unchanged in the middle of a long path, with long names on both sides of it.
  std::string badDir = below[0];
  struct Case {
    std::string shortPath;
    std::string longPath;  // empty: no long name
  };
  std::vector<Case> cases = {
      {"C:\\", "C:\\"},
      {"C:\\PROGRA~1", "C:\\Program Files"},
      {"C:\\GOODDI~1\\" + badDir, "C:\\Good Dir\\" + badDir},
      {"C:\\GOODDI~1\\" + badDir + "\\VALIDN~1.TXT", "C:\\Good Dir\\" + badDir + "\\Valid Name.txt"},
      {"C:\\NOSUCH", ""},
  };
  for (const std::string& n : names) {
    // Goes back from the alias to the host name to learn which file this is. Of the seven files
    // only the accented one can be shown; the other six are expected to keep their alias after the
    // long directory name.
    std::string host = h.dos.hostPathOf(("C:\\PROGRA~1\\" + n).c_str());
    std::string leaf = host.substr(host.rfind('/') + 1);
    bool showable = leaf == "R\xC3\xA9sum\xC3\xA9.txt";
    cases.push_back({"C:\\PROGRA~1\\" + n, "C:\\Program Files\\" + (showable ? leaf : n)});
  }
  for (const Case& c : cases) {
    char buffer[512];
    bool found = h.dos.getLongPathName(c.shortPath.c_str(), buffer, sizeof(buffer));
    // A failed call counts as an empty string, so the table needs no separate flag for it.
    EXPECT_EQ(found ? std::string(buffer) : std::string(), c.longPath) << c.shortPath;
  }
}

// Parsed by hand: a mount point below an auto-mapped drive is listed but
// yields no entries there.
TEST(PosixPaths, MountPointsAreNotEnteredOnAutoMappedDrives) {
  TempTree t;
  t.file("other/inside.txt");
  t.file("mine.txt");
  DriveMap map = mapOf("C=" + t.root());
  map.fromMountTable = true;
  // Mount points are compared as real paths, and the temporary directory may itself lie behind a
  // link. Called with nullptr, realpath allocates its result, which is copied into the map before
  // it is freed.
  char* real = ::realpath(t.root().c_str(), nullptr);
  map.mountPoints = {std::string(real) + "/other"};
  std::free(real);
  PosixOutput output(::open("/dev/null", O_WRONLY));
  PosixDos dos(output, map);
  FindEntry e;
  ASSERT_EQ(dos.findFirst("C:\\*.*", 0x16, e), dosOk);
  EXPECT_STREQ(e.name, "MINE.TXT");
  ASSERT_EQ(dos.findNext(e), dosOk);
  EXPECT_STREQ(e.name, "OTHER");
  // The directory exists but is treated as empty, so the answer is "no more files" and not a path
  // error. Resolving a file inside it fails as well.
  EXPECT_EQ(dos.findFirst("C:\\OTHER\\*.*", 0x16, e), dosNoMoreFiles);
  EXPECT_EQ(dos.hostPathOf("C:\\OTHER\\INSIDE.TXT"), "");
}

TEST(PosixDrives, DriveSpecEntriesAndTheirErrors) {
  struct Case {
    const char* entries;
    const char* bad;  // nullptr: accepted
  };
  // A rejected list reports the first bad entry as it was written. Empty entries between
  // semicolons are skipped. Drive letters and option names ignore case, so "c=/usr" after "C=/tmp"
  // is a duplicate. A partition is one digit from 1 to 4, which rules out 0, 5 and 12.
  const Case cases[] = {
      {"C=/tmp", nullptr},
      {"c=/tmp;d=rel/dir,removable", nullptr},
      {"E=/mnt,subst,remote=\\\\SRV\\DATA\\A;", nullptr},
      {"C=/a;;D=/b", nullptr},
      {"C=/tmp;1=/x", "1=/x"},
      {"C/tmp", "C/tmp"},
      {"CD=/tmp", "CD=/tmp"},
      {"C=", "C="},
      {"C=,removable", "C=,removable"},
      {"C=/tmp,fast", "C=/tmp,fast"},
      {"C=/tmp,remote=", "C=/tmp,remote="},
      {"C=/tmp;c=/usr", "c=/usr"},
      {"=/tmp", "=/tmp"},
      {"A=/disks/a.img,partition=2,removable", nullptr},
      {"A=/disks/a.img,PARTITION=4", nullptr},
      {"A=/disks/a.img,partition=0", "A=/disks/a.img,partition=0"},
      {"A=/disks/a.img,partition=5", "A=/disks/a.img,partition=5"},
      {"A=/disks/a.img,partition=12", "A=/disks/a.img,partition=12"},
      {"A=/disks/a.img,partition=", "A=/disks/a.img,partition="},
  };
  for (const Case& c : cases) {
    DriveMap map;
    std::string bad;
    bool ok = parseDriveSpec(c.entries, "/work", map, bad);
    EXPECT_EQ(ok, c.bad == nullptr) << c.entries;
    if (c.bad != nullptr) {
      EXPECT_EQ(bad, c.bad) << c.entries;
    }
  }
  DriveMap map;
  std::string bad;
  ASSERT_TRUE(parseDriveSpec("c=/tmp;d=rel/dir,removable;E=/mnt,subst,remote=\\\\SRV\\DATA\\A", "/work", map, bad));
  // Drives are indexed from 0 for A, so C is 2. A relative directory is joined to the base passed
  // in, which makes "rel/dir" into "/work/rel/dir"; an absolute one is kept.
  EXPECT_EQ(map.drives[2].hostDir, "/tmp");
  EXPECT_EQ(map.drives[3].hostDir, "/work/rel/dir");
  EXPECT_TRUE(map.drives[3].removable);
  EXPECT_EQ(driveKind(map.drives[2]), "fixed");
  EXPECT_EQ(driveKind(map.drives[4]), "subst,remote=\\\\SRV\\DATA\\A");
  EXPECT_FALSE(map.drives[0].mapped);
}

TEST(PosixDrives, DriveQueriesOfTheHost) {
  TempTree t;
  t.dir("net");
  Host h("C=" + t.root() + ";D=" + t.root() + "/missing;E=" + t.root() + "/net,remote=\\\\SRV\\DATA\\A;F=" + t.root() +
         ",removable,subst");
  // These calls number drives from 1 for A: 3 is C, 5 is E, 6 is F and 7 is the unmapped G. 0xFFFF
  // is the error value.
  EXPECT_NE(h.dos.getFreeDiskSpace(3), 0xFFFF);
  EXPECT_EQ(h.dos.getFreeDiskSpace(4), 0xFFFF);  // missing directory
  EXPECT_EQ(h.dos.getFreeDiskSpace(7), 0xFFFF);  // unmapped
  // Starts at 9, which is neither of the two answers, so a call that leaves it unwritten is
  // noticed. The answer is 1 for fixed and 0 for removable.
  uint16_t result = 9, attributes = 0;
  ASSERT_TRUE(h.dos.ioctlIsRemovable(3, result));
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(h.dos.ioctlIsRemovable(6, result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(h.dos.ioctlIsRemovable(7, result));
  ASSERT_TRUE(h.dos.ioctlIsRemote(5, attributes));
  // 0x1000 marks the remote drive E, and 0x8000 the substituted drive F.
  EXPECT_EQ(attributes, 0x1000);
  ASSERT_TRUE(h.dos.ioctlIsRemote(6, attributes));
  EXPECT_EQ(attributes, 0x8000);
  char local[16], network[128];
  // The list holds redirected drives only, so E is entry 0 although C and D come before it, and
  // entry 1 ends the list.
  ASSERT_TRUE(h.dos.getRedirectionListEntry(0, local, network));
  EXPECT_STREQ(local, "E:");
  EXPECT_STREQ(network, "\\\\SRV\\DATA\\A");
  EXPECT_FALSE(h.dos.getRedirectionListEntry(1, local, network));
  // The network name reaches the drive redirected to it, and a long path
  // reached that way begins with the network name.
  EXPECT_EQ(h.dos.hostPathOf("\\\\SRV\\DATA\\A\\"), h.dos.hostPathOf("E:\\"));
  t.file("net/Long Name.txt");
  // A network path typed in small letters comes back in the spelling of the drive map, while a
  // path that began with a drive letter keeps the letter.
  const std::pair<const char*, const char*> longPaths[] = {
      {"\\\\SRV\\DATA\\A\\LONGNA~1.TXT", "\\\\SRV\\DATA\\A\\Long Name.txt"},
      {"\\\\srv\\data\\a\\", "\\\\SRV\\DATA\\A\\"},
      {"E:\\LONGNA~1.TXT", "E:\\Long Name.txt"},
  };
  for (const auto& [shortPath, longPath] : longPaths) {
    char buffer[256] = {};
    EXPECT_TRUE(h.dos.getLongPathName(shortPath, buffer, sizeof(buffer))) << shortPath;
    EXPECT_STREQ(buffer, longPath) << shortPath;
  }
}

TEST(PosixDrives, MountTableGivesCAndTheRealFilesystems) {
  // The root becomes C and the rest follow in path order. Proc, sysfs and /dev/shm get no letter,
  // but /tmp does although it is a tmpfs too. "\040" is an octal escape for a space. A mount whose
  // root is a subdirectory counts as subst, like /data of 8:2 on /srv/data. On btrfs that root is
  // first compared with the subvol option, so /@home is a fixed drive and /@home/me/proj is not.
  const char* mountinfo =
      "22 28 0:21 / /proc rw - proc proc rw\n"
      "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "30 28 8:2 / /home rw - ext4 /dev/sda2 rw\n"
      "31 28 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
      "32 28 0:25 / /tmp rw - tmpfs tmpfs rw\n"
      "33 28 8:17 / /mnt/usb\\040stick rw - vfat /dev/sdb1 rw\n"
      "39 28 8:33 / /run/media/me/CARD rw - exfat /dev/sdc1 rw\n"
      "34 28 0:40 / /mnt/nas rw shared:5 - nfs4 srv:/export/data rw\n"
      "35 28 8:2 /data /srv/data rw - ext4 /dev/sda2 rw\n"
      "36 28 0:41 / /mnt/share rw - cifs //fileserver/public rw\n"
      "37 28 0:42 / /sys rw - sysfs sysfs rw\n"
      "38 28 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
      // A btrfs subvolume shows its own path as the root; a bind mount below it does not.
      "40 28 0:50 /@home /home2 rw - btrfs /dev/sdd1 rw,ssd,subvolid=257,subvol=/@home\n"
      "41 28 0:50 /@home/me/proj /work rw - btrfs /dev/sdd1 rw,subvolid=257,subvol=/@home\n";
  // The two callbacks answer whether a device is removable and whether a path is a directory, so
  // the result does not depend on the machine running the test. Device 8:33 is not reported as
  // removable here, yet its mount below /run/media is expected to be.
  DriveMap map = driveMapFromMounts(
      parseMountInfo(mountinfo), [](unsigned major, unsigned minor) { return major == 8 && minor == 17; },
      [](const std::string& path) { return path != "/etc/hosts"; });
  Strings got;
  for (int d = 0; d < 26; ++d) {
    if (map.drives[d].mapped)
      got.push_back(std::string(1, char('A' + d)) + " " + map.drives[d].hostDir + " " + driveKind(map.drives[d]));
  }
  EXPECT_EQ(got, Strings({"C / fixed", "D /home fixed", "E /home2 fixed", "F /mnt/nas remote=\\\\srv\\export\\data",
                          "G /mnt/share remote=\\\\fileserver\\public", "H /mnt/usb stick removable",
                          "I /run/media/me/CARD removable", "J /srv/data subst", "K /tmp fixed", "L /work subst"}));
  EXPECT_TRUE(map.fromMountTable);
  // The list must be sorted, as binary_search relies on it. It also holds mount points that got no
  // drive letter, such as /proc.
  EXPECT_TRUE(std::binary_search(map.mountPoints.begin(), map.mountPoints.end(), "/proc"));
}

TEST(PosixDrives, NetworkNamesFromMountSources) {
  // A user name before "@" and a slash at the end are dropped. Exporting the server's root adds no
  // share part, so "srv:/" is just the server.
  const std::pair<const char*, const char*> cases[] = {
      {"//srv/share", "\\\\srv\\share"},
      {"//srv/share/", "\\\\srv\\share"},
      {"srv:/export/a", "\\\\srv\\export\\a"},
      {"user@host:/home/u", "\\\\host\\home\\u"},
      {"srv:/", "\\\\srv"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(networkNameFromSource(source), expected) << source;
}

TEST(PosixConsole, DeviceInformationOfHandles) {
  TempTree t;
  Host h("C=" + t.root());
  int null = ::open("/dev/null", O_WRONLY);
  int file = ::open(t.file("out.txt").c_str(), O_WRONLY);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Bit 0x80 tells a character device from a file. The null device has it; the regular file and
  // the pipe must not.
  EXPECT_EQ(h.dos.getDeviceInformation(null), 0x8084);
  EXPECT_EQ(h.dos.getDeviceInformation(file) & 0x80, 0);
  EXPECT_EQ(h.dos.getDeviceInformation(pipeEnds[1]) & 0x80, 0);
  for (int fd : {null, file, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

// Files open through their aliases; a FIFO or a directory never opens (a
// FIFO would block).
TEST(PosixConsole, OpenFileTakesRegularFilesAndNul) {
  TempTree t;
  t.file("Some File.txt", "abc");
  t.dir("dir");
  ::mkfifo((t.root() + "/fifo").c_str(), 0644);
  Host h("C=" + t.root());
  int fd = h.dos.openFile("C:\\SOMEFI~1.TXT", 0);
  ASSERT_GE(fd, 0);
  // Four zeroed bytes for three bytes of text, so the string comparison finds its terminator.
  char buffer[4] = {};
  EXPECT_EQ(::read(fd, buffer, 3), 3);
  EXPECT_STREQ(buffer, "abc");
  h.dos.closeFile(fd);
  int null = h.dos.openFile("NUL", 1);
  EXPECT_GE(null, 0);
  EXPECT_EQ(h.dos.getDeviceInformation(null), 0x8084);
  h.dos.closeFile(null);
  // Opening a FIFO for reading waits until a writer appears. None ever does here, so an attempt to
  // open it would hang the test instead of failing it.
  for (const char* refused : {"C:\\FIFO", "C:\\DIR", "C:\\NOSUCH"})
    EXPECT_EQ(h.dos.openFile(refused, 0), -1) << refused;
}

TEST(PosixCountry, FromTheFormatsOfTheLocale) {
  struct Case {
    const char *date, *time, *thousands, *decimal;
    bool us;
    uint8_t dateFormat, dateSeparator, thousandsSeparator, decimalSeparator, timeSeparator, clock;
  };
  // The date format is 0 for month first, 1 for day first and 2 for year first; the clock is 0 for
  // 12 hours and 1 for 24. A separator that is not a single ASCII character falls back to '-' in
  // the date and ':' in the time, as in the fifth row. The narrow no-break space of the sixth row
  // becomes a plain space, and an empty thousands separator next to a decimal comma becomes a full
  // stop.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, true, 0, '-', ',', '.', ':', 0},  // C and POSIX
      {"%m/%d/%Y", "%r", ",", ".", false, 0, '/', ',', '.', ':', 0},         // en_US
      {"%d.%m.%Y", "%T", ".", ",", false, 1, '.', '.', ',', ':', 1},         // de_DE
      {"%d/%m/%y", "%H:%M:%S", ",", ".", false, 1, '/', ',', '.', ':', 1},   // en_GB
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M", ",", ".", false, 2, '-', ',', '.', ':', 1},
      {"%F", "%H.%M.%S", "\xE2\x80\xAF", ",", false, 2, '-', ' ', ',', '.', 1},
      {"%d-%m-%Y", "%T", "", ",", false, 1, '-', '.', ',', ':', 1},
  };
  for (const Case& c : cases) {
    // The country record has 34 bytes. The checks below read single bytes at the fixed offsets of
    // its fields.
    uint8_t b[34];
    countryFromFormats(c.date, c.time, c.thousands, c.decimal, c.us, b);
    std::string label = c.date != nullptr ? c.date : "C";
    EXPECT_EQ(b[0], c.dateFormat) << label;
    EXPECT_EQ(b[0x0B], c.dateSeparator) << label;
    EXPECT_EQ(b[7], c.thousandsSeparator) << label;
    EXPECT_EQ(b[9], c.decimalSeparator) << label;
    EXPECT_EQ(b[0x0D], c.timeSeparator) << label;
    EXPECT_EQ(b[0x11], c.clock) << label;
  }
}

// The C and POSIX locales, and a locale that is not installed, give the
// United States conventions.
TEST(PosixCountry, CLocalesAreTheUnitedStates) {
  const char* saved = std::getenv("LC_ALL");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned.
  std::string keep = saved != nullptr ? saved : "";
  uint8_t us[34];
  countryFromFormats(nullptr, nullptr, nullptr, nullptr, true, us);
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    ::setenv("LC_ALL", name, 1);
    uint8_t b[34];
    countryFromLocale(b);
    // Compares the whole record. Neither buffer is initialised, so both functions have to write
    // all 34 bytes, the unused ones included.
    EXPECT_EQ(std::memcmp(b, us, 34), 0) << name;
  }
  // A variable that was unset is removed again, not set to an empty string, so later tests find
  // the environment as it was.
  if (saved != nullptr) {
    ::setenv("LC_ALL", keep.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

TEST(PosixEntries, DosAttribParsing) {
  uint8_t bits = 0;
  EXPECT_TRUE(parseDosAttrib("0x26", 4, bits));
  EXPECT_EQ(bits, 0x26);
  // The length covers the bytes after the NUL too, and parsing must stop at the NUL. A capital X
  // in the prefix is accepted.
  EXPECT_TRUE(parseDosAttrib("0X2\0zz", 6, bits));
  EXPECT_EQ(bits, 0x02);
  // Both the "0x" prefix and at least one hexadecimal digit right after it are required.
  for (const char* bad : {"", "0x", "26", "0xg1", "x26"})
    EXPECT_FALSE(parseDosAttrib(bad, std::strlen(bad), bits)) << bad;
}

}  // namespace
