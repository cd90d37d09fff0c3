// PATH in DOS form, with a fake file system behind the probes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/posix/dos_environment.h"

namespace {

using Strings = std::vector<std::string>;

// Real paths of the fake directories (/bin is a link to /usr/bin).
const std::map<std::string, std::string> reals = {
    {"/", "/"},
    {"/usr/bin", "/usr/bin"},
    {"/bin", "/usr/bin"},
    {"/usr/local/bin", "/usr/local/bin"},
    {"/usr/local/bin/", "/usr/local/bin"},
    {"/opt/My Tools/bin", "/opt/My Tools/bin"},
    {"/home/me/bin", "/home/me/bin"},
    {"/srv/odd/bin", "/srv/odd/bin"},
};
// The aliases of subdirectories, by parent and name (none for "odd").
const std::map<std::pair<std::string, std::string>, std::string> aliases = {
    {{"/", "usr"}, "USR"},
    {{"/usr", "bin"}, "BIN"},
    {{"/usr", "local"}, "LOCAL"},
    {{"/usr/local", "bin"}, "BIN"},
    {{"/", "opt"}, "OPT"},
    {{"/opt", "My Tools"}, "MYTOOL~1"},
    {{"/opt/My Tools", "bin"}, "BIN"},
    {{"/home", "me"}, "ME"},
    {{"/me", "bin"}, "BIN"},
    {{"/home/me", "bin"}, "BIN"},
    {{"/", "srv"}, "SRV"},
};

// Both probes answer an empty string for whatever the maps lack, which is how a missing directory
// or alias looks to the caller. The second probe keeps a copy of the pointer, so the vector must
// outlive the probes.
HostPathProbes fakeProbes(std::vector<int>* drivesAsked = nullptr) {
  return HostPathProbes{[](const std::string& host) {
                          auto found = reals.find(host);
                          return found == reals.end() ? std::string() : found->second;
                        },
                        [drivesAsked](int drive, const std::string& parent, std::string_view name) {
                          // Recorded before the lookup, so a request that finds no alias counts
                          // too.
                          if (drivesAsked != nullptr) drivesAsked->push_back(drive);
                          auto found = aliases.find({parent, std::string(name)});
                          return found == aliases.end() ? std::string() : found->second;
                        }};
}

// The real root directory of each drive letter; empty: no drive.
struct Roots {
  explicit Roots(const std::map<char, std::string>& drives) {
    // Letters must be capitals: 'C' goes to slot 2. The loop's own root hides the member, hence
    // this->.
    for (const auto& [letter, root] : drives) this->root[letter - 'A'] = root;
  }
  std::string root[26];
};

TEST(DosEnvironment, PathEntriesInDosForm) {
  Roots roots({{'C', "/"}, {'D', "/home"}});
  const struct {
    const char* hostPath;
    const char* dos;
    Strings leftOut;
  } cases[] = {
      {"/usr/local/bin", "C:\\USR\\LOCAL\\BIN", {}},
      {"/bin:/usr/bin:/bin", "C:\\USR\\BIN", {"/usr/bin", "/bin"}},  // each directory once
      {"/usr/local/bin/", "C:\\USR\\LOCAL\\BIN", {}},
      {"/opt/My Tools/bin", "C:\\OPT\\MYTOOL~1\\BIN", {}},
      {"/home/me/bin", "D:\\ME\\BIN", {}},  // the deepest drive
      {"/", "C:\\", {}},
      {"bin:/usr/bin:.:", "C:\\USR\\BIN", {"bin", ".", ""}},
      {"/nowhere:/usr/bin:/srv/odd/bin", "C:\\USR\\BIN", {"/nowhere", "/srv/odd/bin"}},
      {"", "", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostPath);
    // For /opt/My Tools/bin the aliases OPT, MYTOOL~1 and BIN are joined below C:. An empty PATH
    // still counts as one entry, the empty one, and so does what follows a last colon.
    DosPathVariable v = dosPathVariable(c.hostPath, roots.root, fakeProbes());
    EXPECT_EQ(v.value, c.dos);
    EXPECT_EQ(v.leftOut, c.leftOut);
    std::string joined;
    // The mappings must match the entries in the value, in the same order; one for a left-out
    // entry would show up as an extra piece.
    for (const PathEntryMapping& m : v.made) {
      if (!joined.empty()) joined += ';';
      joined += m.dos;
    }
    EXPECT_EQ(joined, v.value);
  }
  DosPathVariable v = dosPathVariable("/bin:x:/home/me/bin", roots.root, fakeProbes());
  ASSERT_EQ(v.made.size(), 2u);
  // The host side keeps the spelling from PATH, though the real path of /bin is /usr/bin.
  EXPECT_EQ(v.made[0].host, "/bin");
  EXPECT_EQ(v.made[1].host, "/home/me/bin");
}

TEST(DosEnvironment, OutsideEveryDriveIsLeftOut) {
  Roots roots({{'D', "/home"}});
  std::vector<int> asked;
  DosPathVariable v = dosPathVariable("/usr/bin:/home/me/bin:/homeless", roots.root, fakeProbes(&asked));
  EXPECT_EQ(v.value, "D:\\ME\\BIN");
  EXPECT_EQ(v.leftOut, (Strings{"/usr/bin", "/homeless"}));
  // Slot 3 is D. The two requests are for me and bin below /home; the left-out entries ask for no
  // alias.
  EXPECT_EQ(asked, (std::vector<int>{3, 3}));
}

TEST(DosEnvironment, BlockReplacesOnlyPath) {
  char a[] = "HOME=/home/me";
  char b[] = "PATH=/usr/bin:/bin";
  char c[] = "PATHX=1";
  char* variables[] = {a, b, c, nullptr};
  // PATHX begins like PATH but must stay as it is. The length is given because the text holds
  // NULs: 14 + 16 + 8 bytes, and one more NUL to end the block.
  EXPECT_EQ(environmentBlock(variables, "C:\\USR\\BIN"),
            std::string("HOME=/home/me\0PATH=C:\\USR\\BIN\0PATHX=1\0\0", 39));
  char* none[] = {nullptr};
  // With no variables only the closing NUL remains; no PATH is added.
  EXPECT_EQ(environmentBlock(none, ""), std::string(1, '\0'));
}

}  // namespace
