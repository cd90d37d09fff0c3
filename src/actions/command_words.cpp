#include "actions/command_words.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t noItem = SIZE_MAX;

// One word after quote removal: its characters and where each stood in the
// command text.
struct Word {
  std::string text;
  std::vector<size_t> at;
  bool started = false;  // quotes alone make an (empty) word
};

struct Command {
  std::vector<Word> words;
};

struct Splitter {
  const uint8_t* t;
  const CharOrigin* origins;
  size_t length;
  bool fish;

  bool fromItem(size_t i) const { return origins[i] == CharOrigin::ItemName; }

  // The first item character of a word; noItem when it holds none.
  size_t firstItem(const Word& w) const {
    for (size_t at : w.at) {
      if (fromItem(at)) return at;
    }
    return noItem;
  }
};

bool isName(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isAssignment(const Word& w) {
  size_t equals = w.text.find('=');
  return equals != std::string::npos && isName(std::string_view(w.text).substr(0, equals));
}

bool isOption(const Word& w) { return w.text.size() > 1 && (w.text[0] == '-' || w.text[0] == '+'); }

std::string_view baseName(const std::string& s) {
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string_view(s) : std::string_view(s).substr(slash + 1);
}

bool oneOf(std::string_view s, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (s == name) return true;
  }
  return false;
}

// The interpreters that take a command string with -c.
bool isShell(std::string_view name) {
  return oneOf(name, {"sh", "bash", "dash", "zsh", "ksh", "ksh93", "mksh", "lksh", "pdksh", "ash", "yash", "posh",
                      "rbash", "fish", "csh", "tcsh"});
}

// The first item character in words [from, end); noItem when none.
size_t itemFrom(const Splitter& s, const std::vector<Word>& words, size_t from) {
  for (size_t k = from; k < words.size(); ++k) {
    size_t at = s.firstItem(words[k]);
    if (at != noItem) return at;
  }
  return noItem;
}

// Past the options of a prefix command: `withArgument` are the options
// that take the next word.
size_t skipOptions(const std::vector<Word>& words, size_t k, std::initializer_list<const char*> withArgument) {
  while (k < words.size() && isOption(words[k]) && words[k].text[0] == '-') {
    if (words[k].text == "--") return k + 1;
    k += oneOf(words[k].text, withArgument) ? 2 : 1;
  }
  return k;
}

// Whether xargs's options (from `k`) hold -0 or --null; `k` ends past them.
bool xargsNull(const std::vector<Word>& words, size_t& k) {
  bool null = false;
  while (k < words.size() && isOption(words[k]) && words[k].text[0] == '-') {
    const std::string& o = words[k].text;
    ++k;
    if (o == "--") break;
    if (o == "--null") null = true;
    if (o.compare(0, 2, "--") == 0) {
      if (o.find('=') == std::string::npos && oneOf(o, {"--arg-file", "--delimiter", "--max-args", "--max-procs"})) {
        ++k;
      }
      continue;
    }
    for (size_t c = 1; c < o.size(); ++c) {
      if (o[c] == '0') null = true;
      if (std::strchr("adEeIiLlnPs", o[c]) != nullptr) {
        if (c + 1 == o.size() && std::strchr("adEILnPs", o[c]) != nullptr) ++k;  // its argument is the next word
        break;
      }
    }
  }
  return null;
}

// The command string of a shell's -c: the first operand after options with
// a 'c' among their letters; npos without -c.
size_t commandStringWord(const std::vector<Word>& words, size_t k) {
  bool dashC = false;
  ++k;
  while (k < words.size() && isOption(words[k])) {
    const std::string& o = words[k].text;
    ++k;
    if (o == "--") break;
    if (o.compare(0, 2, "--") == 0) {
      if (oneOf(o, {"--rcfile", "--init-file"})) ++k;
      continue;
    }
    if (o == "-o" || o == "+o" || o == "-O" || o == "+O") {
      ++k;
      continue;
    }
    if (o[0] == '-' && o.find('c') != std::string::npos) dashC = true;
  }
  return dashC ? k : std::string::npos;
}

// The refusal of one simple command; `pipedItem` is the first item
// character of the commands that feed it through a pipe.
RefusedWord checkCommand(const Splitter& s, const Command& command, size_t pipedItem) {
  const std::vector<Word>& words = command.words;
  // Item text at the start of an argument is an option, unless the user's
  // "--" came first.
  for (size_t k = 1; k < words.size(); ++k) {
    const Word& w = words[k];
    if (w.text == "--" && s.firstItem(w) == noItem) break;
    if (!w.text.empty() && w.text[0] == '-' && s.fromItem(w.at[0])) return {WordRefusal::Option, w.at[0]};
  }
  size_t k = 0;
  while (k < words.size() && isAssignment(words[k])) ++k;
  auto again = [&](size_t from) {
    size_t at = itemFrom(s, words, from);
    return at == noItem ? RefusedWord{} : RefusedWord{WordRefusal::ReadAgain, at};
  };
  while (k < words.size()) {
    std::string_view name = baseName(words[k].text);
    if (name == "env") {
      for (size_t o = k + 1; o < words.size() && isOption(words[o]); ++o) {
        const std::string& t = words[o].text;
        if (t.compare(0, 2, "-S") == 0 || t.compare(0, 14, "--split-string") == 0) return again(o);
      }
      k = skipOptions(words, k + 1, {"-u", "-C", "--unset", "--chdir"});
      while (k < words.size() && isAssignment(words[k])) ++k;
    } else if (name == "exec") {
      k = skipOptions(words, k + 1, {"-a"});
    } else if (name == "command" || name == "nohup" || name == "busybox") {
      k = skipOptions(words, k + 1, {});
    } else if (name == "sudo") {
      k = skipOptions(words, k + 1, {"-u", "-g", "-C", "-D", "-h", "-p", "-R", "-T", "-r", "-t", "-U"});
    } else if (name == "xargs") {
      size_t args = k + 1;
      if (!xargsNull(words, args)) {
        RefusedWord r = again(k + 1);
        if (r.why == WordRefusal::None && pipedItem != noItem) r = {WordRefusal::ReadAgain, pipedItem};
        return r;
      }
      k = args;
    } else if (isShell(name)) {
      size_t script = commandStringWord(words, k);
      if (script == std::string::npos || script >= words.size()) return {};
      size_t at = s.firstItem(words[script]);
      return at == noItem ? RefusedWord{} : RefusedWord{WordRefusal::ReadAgain, at};
    } else if (oneOf(name, {"eval", "trap", "ssh"})) {
      return again(k + 1);
    } else if (name == "su") {
      for (size_t o = k + 1; o < words.size(); ++o) {
        const std::string& t = words[o].text;
        if ((t == "-c" || t == "--command") && o + 1 < words.size()) return again(o + 1);
        if (t.compare(0, 10, "--command=") == 0 || (t.size() > 2 && t.compare(0, 2, "-c") == 0)) return again(o);
      }
      return {};
    } else {
      return {};
    }
  }
  return {};
}

}  // namespace

RefusedWord itemInCommandWords(const uint8_t* t, const CharOrigin* origins, size_t length, bool fishQuoting) {
  Splitter s{t, origins, length, fishQuoting};
  enum class Quoting : uint8_t { None, Double, Single } quoting = Quoting::None;
  bool escaped = false;
  bool redirectTarget = false;  // the next word names a redirection's file
  Command command;
  Word word;
  size_t pipedItem = noItem;
  RefusedWord refused;

  auto endWord = [&] {
    if (word.started || !word.text.empty()) {
      if (redirectTarget) {
        redirectTarget = false;
      } else {
        command.words.push_back(std::move(word));
      }
    }
    word = Word{};
  };
  // Ends the simple command; `pipe` when a '|' feeds the next one.
  auto endCommand = [&](bool pipe) {
    endWord();
    redirectTarget = false;
    if (command.words.empty()) return;  // "|&", a line break after '|', "&&"
    if (refused.why == WordRefusal::None) refused = checkCommand(s, command, pipedItem);
    size_t item = noItem;
    for (const Word& w : command.words) {
      item = s.firstItem(w);
      if (item != noItem) break;
    }
    if (!pipe) {
      pipedItem = noItem;
    } else if (pipedItem == noItem) {
      pipedItem = item;
    }
    command = Command{};
  };
  auto add = [&](size_t i) {
    word.text += char(t[i]);
    word.at.push_back(i);
  };

  for (size_t i = 0; i < length && refused.why == WordRefusal::None; ++i) {
    uint8_t c = t[i];
    uint8_t next = i + 1 < length ? t[i + 1] : 0;
    if (escaped) {
      escaped = false;
      if (!(c == '\n' && quoting != Quoting::Single)) add(i);
      continue;
    }
    switch (quoting) {
      case Quoting::Single:
        if (c == '\'') {
          quoting = Quoting::None;
        } else if (fishQuoting && c == '\\' && (next == '\'' || next == '\\')) {
          escaped = true;
        } else {
          add(i);
        }
        break;
      case Quoting::Double:
        if (c == '"') {
          quoting = Quoting::None;
        } else if (c == '\\' && next != 0 && std::strchr("$`\"\\\n", next) != nullptr) {
          escaped = true;
        } else if (c == '`' || (c == '$' && next == '(')) {
          // A command substitution: its text is a command of its own.
          endCommand(false);
          quoting = Quoting::None;
          if (c == '$') ++i;
        } else {
          add(i);
        }
        break;
      case Quoting::None:
        if (c == ' ' || c == '\t') {
          endWord();
        } else if (c == '\'' || c == '"') {
          quoting = c == '\'' ? Quoting::Single : Quoting::Double;
          word.started = true;
        } else if (c == '\\') {
          escaped = true;
          word.started = true;
        } else if (c == '$' && next == '\'') {
          quoting = Quoting::Single;
          word.started = true;
          ++i;
        } else if (c == '#' && !word.started && word.text.empty()) {
          while (i + 1 < length && t[i + 1] != '\n') ++i;  // a comment of the user's
        } else if (c == '<' || c == '>') {
          bool digits = !word.text.empty() && word.text.find_first_not_of("0123456789") == std::string::npos;
          if (digits) word = Word{};  // a descriptor number: 2>err
          endWord();
          redirectTarget = true;
          if (next == '&') ++i;  // >&2 and <&0
        } else if (c == '&' && next == '>') {
          endWord();
        } else if (c == '$' && next == '(') {
          endCommand(false);
          ++i;
        } else if (std::strchr(";&|()\n`", c) != nullptr) {
          bool pipe = c == '|' && next != '|' && (i == 0 || t[i - 1] != '|');
          endCommand(pipe);
          if (pipe && next == '&') ++i;
        } else {
          add(i);
        }
        break;
    }
  }
  if (refused.why == WordRefusal::None) endCommand(false);
  return refused;
}
