#include "actions/commands.h"

#include <cstring>
#include <string>

#include "actions/builtin_set.h"
#include "actions/command_words.h"
#include "actions/confirm.h"
#include "core/char_classes.h"
#include "core/program.h"
#include "output/console.h"
#include "output/fields.h"
#include "platform/command_interpreter.h"
#include "search/walk.h"

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr size_t textStart = 3;                 // after the length byte and "/C"
constexpr size_t treeBufferFull = 0x1000 * 16;  // 64 KB, 1000h paragraphs
// The queue is shrunk around a child only while its end lies two paragraphs
// (32 bytes) below the 64 KB: the shrunk block of treeEnd / 16 + 2
// paragraphs, which holds the queue and its final NUL, is then smaller than
// the full one.
constexpr size_t shrinkableQueueEnd = treeBufferFull - 32;
static_assert(shrinkableQueueEnd == 0xFFE0);

uint8_t* text(Program& p) { return p.commands.commandBuffer.get() + textStart; }
size_t textLength(const Program& p) { return p.commands.length - 2; }

void storeLength(CommandState& c) {
  c.commandBuffer[0] = uint8_t(c.length <= 0xFF ? c.length : 0xFF);
  c.commandBuffer[c.length + 1] = carriageReturn;
}

bool isSetCommand(const uint8_t* t, size_t length) {
  return length >= 4 && toUpper(char(t[0])) == 'S' && toUpper(char(t[1])) == 'E' && toUpper(char(t[2])) == 'T' &&
         t[3] == ' ';
}

bool plainOutsideQuotes(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("_-.~:,+=@%/\\", c) != nullptr;
}

bool nameCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Where an unquoted word ends and the next begins.
bool wordBreak(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || std::strchr(";&|()<>`", c) != nullptr; }

// An unquoted '~' is read as a home directory at the start of a word, after
// the '=' or ':' of an assignment and after a brace expansion's ',' or '{':
// only after a character of a plain word is it a plain character.
bool tildeIsPlain(const uint8_t* t, size_t at) {
  if (at == 0) return false;
  uint8_t before = t[at - 1];
  return nameCharacter(before) || (before != '\0' && std::strchr(".-+@%/\\~", before) != nullptr);
}

// An unquoted '=' after a word's leading name makes an assignment, and at
// the start of a word zsh reads "=name" as a command's path.
bool equalsIsAssignment(const uint8_t* t, size_t at) {
  size_t k = at;
  while (k > 0 && nameCharacter(t[k - 1])) --k;
  if (k < at && t[k] >= '0' && t[k] <= '9') return false;
  return k == 0 || wordBreak(t[k - 1]);
}

// The TreeBuffer is given back around a child only where it is the DOS
// block of 64 KB; a host's larger queue has nothing to give.
bool treeBufferShrinks(const Program& p) {
  const TreeBuffer& tree = p.walk.tree;
  return tree.limit <= treeBufferFull && tree.treeEnd < shrinkableQueueEnd;
}

void resizeTreeBuffer(Program& p, size_t bytes) {
  TreeBuffer& tree = p.walk.tree;
  if (!p.dos.resizeMemory(tree.data, bytes)) errorExit(p, "Resizing tree buffer!", ExitCode::NoMemory);
  tree.capacity = bytes;
}

// Refuses a command in which an item's name would be shell syntax (of a
// POSIX shell, or of cmd.exe), an option, or text a command reads as shell
// text again: one line on standard error names the item.
bool refusedForShell(Program& p) {
  InterpreterKind kind = interpreterKind(p.opt.comspec);
  if (kind == InterpreterKind::Dos) return false;
  size_t length = textLength(p);
  bool fish = singleQuotesTakeEscapes(p.opt.comspec);
  const char* why = nullptr;
  if (kind == InterpreterKind::Cmd) {
    if (cmdSyntaxFromItem(text(p), p.commands.origins.get(), length) == length) return false;
    why = " would be read as shell syntax\n";
  } else if (shellSyntaxFromItem(text(p), p.commands.origins.get(), length, fish) != length) {
    why = " would be read as shell syntax\n";
  } else {
    switch (itemInCommandWords(text(p), p.commands.origins.get(), length, fish).why) {
      case WordRefusal::None: return false;
      case WordRefusal::Option: why = " would be read as an option\n"; break;
      case WordRefusal::ReadAgain: why = " would be read as shell syntax\n"; break;
    }
  }
  std::string line = "Not run: the name of ";
  line += p.walk.pathWork.get();
  line += why;
  p.dos.writeHandle(2, line.data(), line.size());
  return true;
}

// Starts COMSPEC with the command; "   DOS error on spawn:  " and the code
// when it cannot. A Ctrl-C that ended the child, or one waiting after it,
// aborts the run.
void runChild(Program& p) {
  ExecParameterBlock block;
  block.environment = p.opt.envSegment;
  block.commandTail = p.commands.commandBuffer.get();
  block.itemPath = p.walk.pathWork.get();
  bool shrink = treeBufferShrinks(p);
  if (shrink) {
    compactQueue(p);
    resizeTreeBuffer(p, (p.walk.tree.treeEnd / 16 + 2) * 16);
  }
  uint16_t error = p.dos.loadAndExecute(p.opt.comspec, block);
  if (error != dosOk) {
    putMessage(p, "   DOS error on spawn:  $");
    putNumber(p, error, true);
    endLine(p);
  }
  if (shrink) resizeTreeBuffer(p, treeBufferFull);
  bool interrupted = error == dosOk && (p.dos.getChildReturnCode() >> 8) == childEndedByCtrlC;
  if (p.bios.keystrokeWaiting() && isInterruptKey(p.bios.readKeystroke())) interrupted = true;
  if (interrupted) abortExit(p);
}

void putCommandCharacters(Program& p, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) putCommandChar(p, static_cast<uint8_t>(text[i]));
}

}  // namespace

const OutputSink commandOutput = {putCommandChar, putCommandCharacters, false, false};

void resetCommandBuffer(Program& p) {
  CommandState& c = p.commands;
  if (c.commandBuffer == nullptr) {
    c.maxText = p.dos.limits().maxCommand;
    c.commandBuffer = std::make_unique<uint8_t[]>(c.maxText + 5);
    c.origins = std::make_unique<CharOrigin[]>(c.maxText + 1);
  }
  c.length = 2;
  c.commandBuffer[1] = '/';
  c.commandBuffer[2] = 'C';
  storeLength(c);
}

void putCommandChar(Program& p, uint8_t c) {
  CommandState& cs = p.commands;
  if (cs.commandBuffer == nullptr) resetCommandBuffer(p);
  if (c == carriageReturn) {
    runCommand(p);
    return;
  }
  if (c == '\n') return;
  if (c == ' ' && cs.length == 2) return;
  if (textLength(p) == cs.maxText) errorExit(p, "Command buffer overflow!", ExitCode::CommandTooLong);
  cs.origins[textLength(p)] = cs.writing;
  cs.commandBuffer[cs.length + 1] = c;
  ++cs.length;
  storeLength(cs);
}

void runCommand(Program& p) {
  // The echo, the prompt, the child and the messages reach the console.
  useConsoleOutput(p);
  const uint8_t* t = text(p);
  size_t length = textLength(p);
  bool builtin = isSetCommand(t, length);
  if (length > 0 && (builtin || !refusedForShell(p))) {
    putMessage(p, "\r\nDelver> $");
    for (size_t i = 0; i <= length; ++i) putChar(p, t[i]);  // the text and its CR
    putChar(p, '\n');
    if (p.opt.noConfirm || askUser(p, executePrompt) == Answer::Yes) {
      if (builtin) {
        builtinSet(p, t + 3, length - 3);
      } else {
        runChild(p);
      }
    }
  }
  resetCommandBuffer(p);
  if (!p.actions.actionsCancelled) p.sink = &commandOutput;
}

size_t shellSyntaxFromItem(const uint8_t* t, const CharOrigin* origins, size_t length, bool fishQuoting) {
  enum class Quoting : uint8_t { None, Double, Single } quoting = Quoting::None;
  bool escaped = false;      // this character was escaped by a backslash
  bool afterDollar = false;  // the previous character is an unquoted or double-quoted '$'
  bool strict = false;       // past a construct not followed here
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = t[i];
    uint8_t next = i + 1 < length ? t[i + 1] : 0;
    bool nextFromItem = i + 1 < length && origins[i + 1] == CharOrigin::ItemName;
    if (origins[i] == CharOrigin::ItemName) {
      if (afterDollar) return i;
      switch (strict ? Quoting::None : quoting) {
        case Quoting::None:
          if (!plainOutsideQuotes(c) || (c == '\\' && i + 1 < length && !nextFromItem)) return i;
          if (c == '~' && !tildeIsPlain(t, i)) return i;
          if (c == '=' && equalsIsAssignment(t, i)) return i;
          break;
        case Quoting::Double:
          if (c == '$' || c == '`' || c == '"') return i;
          if (c == '\\' && !nextFromItem && next != 0 && std::strchr("$`\"\\\n", next) != nullptr) return i;
          break;
        case Quoting::Single:
          if (c == '\'' || (fishQuoting && c == '\\' && (next == '\'' || next == '\\'))) return i;
          break;
      }
    }
    afterDollar = false;
    if (escaped) {
      escaped = false;
      continue;
    }
    switch (quoting) {
      case Quoting::None:
      case Quoting::Double:
        if (c == '\\') {
          escaped = quoting == Quoting::None || (next != 0 && std::strchr("$`\"\\\n", next) != nullptr);
        } else if (c == '"') {
          quoting = quoting == Quoting::None ? Quoting::Double : Quoting::None;
        } else if (c == '\'' && quoting == Quoting::None) {
          quoting = Quoting::Single;
        } else if (c == '`') {
          strict = true;
        } else if (c == '$') {
          if (next == '(' || next == '{' || next == '[' || next == '\'') strict = true;
          afterDollar = true;
        }
        break;
      case Quoting::Single:
        if (c == '\'') quoting = Quoting::None;
        if (fishQuoting && c == '\\' && (next == '\'' || next == '\\')) escaped = true;
        break;
    }
  }
  return length;
}

size_t cmdSyntaxFromItem(const uint8_t* t, const CharOrigin* origins, size_t length) {
  bool quoted = false;
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = t[i];
    if (origins[i] == CharOrigin::ItemName) {
      // cmd.exe expands % even inside quotes, and ! under delayed expansion;
      // a quote would end the quoting the command set up.
      if (c == '%' || c == '!' || c == '"') return i;
      if (!quoted && c != '\0' && std::strchr("&|<>^()", c) != nullptr) return i;
    }
    if (c == '"') quoted = !quoted;
  }
  return length;
}
