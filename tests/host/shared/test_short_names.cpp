// The 8.3 aliases of host names: one per name of a directory, the base
// shrunk where the number needs room, the smallest free numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/shared/short_names.h"

namespace {

using Strings = std::vector<std::string>;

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
  std::set<std::string> taken;
  for (const std::string& s : firstPass) taken.insert(s);
  std::map<std::string, uint32_t> last;
  Strings out = firstPass;
  for (size_t i = 0; i < sortedNames.size(); ++i) {
    if (!out[i].empty()) continue;
    std::string name = sortedNames[i];
    size_t dot = name.rfind('.');
    std::string base, extension;
    for (char c : name.substr(0, dot)) base += char(std::toupper(static_cast<unsigned char>(c)));
    if (dot != std::string::npos) {
      for (char c : name.substr(dot + 1)) extension += char(std::toupper(static_cast<unsigned char>(c)));
    }
    base = base.substr(0, 6);
    extension = extension.substr(0, 3);
    uint32_t& n = last[base + "." + extension];
    while (true) {
      std::string tail(1, '~');
      tail += std::to_string(++n);
      std::string alias = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
      if (!extension.empty()) alias += "." + extension;
      if (taken.insert(alias).second) {
        out[i] = alias;
        break;
      }
    }
  }
  return out;
}

TEST(ShortNames, BasesThatMeetInOneAliasSpaceGetTheSmallestFreeNumbers) {
  // Names of letters and digits only, so that the plain rule needs no
  // squeezing: 36 bases "DATAxy" that meet in the spaces "DATAx~nn",
  // "DATA~nnn" and "DAT~nnnn", short bases, extensions, and names the first
  // pass keeps as they are.
  Strings names;
  const std::string letters = "abcdef";
  for (int n = 0; n < 6000; ++n) {
    std::string key = std::string(1, letters[n % 6]) + letters[n / 6 % 6];
    names.push_back("data" + key + "entry" + std::to_string(n) + (n % 3 == 0 ? ".txt" : n % 3 == 1 ? ".md" : ""));
  }
  for (int n = 0; n < 300; ++n) names.push_back(std::string(1, 'd').append(std::to_string(n)).append("longername.txt"));
  for (const char* kept : {"DATA.TXT", "DATAA.MD", "D1.TXT", "DATAAB"}) names.push_back(kept);
  std::sort(names.begin(), names.end());
  Strings firstPass(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() <= 8) firstPass[i] = names[i];
  }
  Strings aliases = assign(names);
  EXPECT_EQ(aliases, plainRuleAliases(names, firstPass));
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "DAT~1000.TXT"), aliases.end());
}

TEST(ShortNames, ValidForms) {
  for (const char* good : {"A", "README.TXT", "12345678.123", "_-.-_", "X.Y"})
    EXPECT_TRUE(isValidShortName(good)) << good;
  for (const char* bad : {"", ".PROFILE", "123456789", "A.1234", "A.", "A.B.C", "A B", "A~1", "a"}) {
    EXPECT_FALSE(isValidShortName(bad)) << bad;
  }
}

}  // namespace
