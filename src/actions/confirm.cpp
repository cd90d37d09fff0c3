#include "actions/confirm.h"

#include <cstring>
#include <memory>

#include "core/char_classes.h"
#include "core/program.h"
#include "output/console.h"
#include "output/fields.h"
#include "output/pieces.h"

namespace {

// What a key at a Y/N/Q prompt does.
enum class AnswerAction : uint8_t { Abort, Cancel, No, Yes };

// The answer keys, tested in this order; any other key is ignored and the
// prompt waits for the next one.
struct AnswerKey {
  enum class Test : uint8_t {
    AbortKey,   // one of the abort keys of every prompt (output/console)
    Keystroke,  // the whole keystroke (AX)
    Character,  // the character (AL)
    Letter,     // the character in upper case: either case
  } test;
  uint16_t value;
  AnswerAction action;
};

constexpr AnswerKey answerKeys[] = {
    // F3, Esc, Ctrl-Q, and Ctrl-Break and Ctrl-C as the read gives them when
    // no keyboard hook rewrote them (and the host's answer when it has no
    // keyboard at all): ignoring them would leave the prompt waiting for ever.
    {AnswerKey::Test::AbortKey, 0, AnswerAction::Abort},
    {AnswerKey::Test::Keystroke, 0x3C00, AnswerAction::Cancel},  // F2
    {AnswerKey::Test::Letter, 'Q', AnswerAction::Abort},
    {AnswerKey::Test::Letter, 'C', AnswerAction::Cancel},
    {AnswerKey::Test::Letter, 'N', AnswerAction::No},
    {AnswerKey::Test::Letter, 'Y', AnswerAction::Yes},
};

const AnswerKey* findAnswerKey(uint16_t key) {
  uint8_t c = uint8_t(key & 0xFF);
  for (const AnswerKey& answer : answerKeys) {
    bool hit = false;
    switch (answer.test) {
      case AnswerKey::Test::AbortKey: hit = isAbortKey(key); break;
      case AnswerKey::Test::Keystroke: hit = key == answer.value; break;
      case AnswerKey::Test::Character: hit = c == answer.value; break;
      case AnswerKey::Test::Letter: hit = toUpper(char(c)) == answer.value; break;
    }
    if (hit) return &answer;
  }
  return nullptr;
}

// The item's directory: &D, the root backslash kept ("C:\" for C:\X.TXT).
void copyDirectory(const Program& p, char* target) {
  size_t length = directoryLength(p);
  std::memcpy(target, p.walk.pathWork.get(), length);
  target[length] = '\0';
}

}  // namespace

Answer readAnswer(Program& p) {
  while (p.bios.keystrokeWaiting()) p.bios.readKeystroke();
  const AnswerKey* answer = nullptr;
  while (answer == nullptr) answer = findAnswerKey(p.bios.readKeystroke());
  if (answer->action == AnswerAction::Abort) abortRun(p);
  if (answer->action == AnswerAction::Cancel) p.actions.actionsCancelled = true;
  erasePromptLine(p);
  // While commands are collected the pager never prompts.
  if (!p.actions.executingCommands) {
    refreshPageLength(p);
    p.pager.linesLeft = p.pager.pageLength;
  }
  return answer->action == AnswerAction::Yes ? Answer::Yes : Answer::No;
}

Answer askUser(Program& p, const char* prompt) {
  usePromptColour(p);
  putPrompt(p, prompt);
  useNormalColour(p);
  return readAnswer(p);
}

void goToItem(Program& p) {
  const char* path = p.walk.pathWork.get();
  if (itemIsDirectory(p)) {
    p.dos.changeDirectory(path);
  } else {
    auto target = std::make_unique<char[]>(p.walk.maxPath + 1);
    copyDirectory(p, target.get());
    p.dos.changeDirectory(target.get());
  }
  // A network path begins with a backslash, which names no drive: DOS leaves
  // the current drive as it is.
  p.dos.selectDrive(uint8_t(path[0] - 'A'));
  p.actions.goToDone = true;
}

void deleteItem(Program& p) {
  const char* path = p.walk.pathWork.get();
  const FindEntry& entry = p.walk.findEntry;
  ActionState& a = p.actions;
  bool directory = itemIsDirectory(p);
  // Where the host deletes read-only entries as they are, nothing is
  // cleared: a refused delete then changes nothing.
  uint16_t error = p.dos.deletesReadOnlyAsIs() ? uint16_t(dosOk) : p.dos.setFileAttributes(path, 0);
  if (error == dosOk) {
    error = directory ? p.dos.removeDirectory(path) : p.dos.deleteFile(path);
  }
  if (error == dosOk) {
    if (directory) {
      ++a.dirsRemoved;
    } else {
      ++a.filesDeleted;
      a.bytesDeleted += entry.size;
    }
    if (!p.opt.noConfirm) putString(p, directory ? "Directory removed." : "File deleted.");
    return;
  }
  if (error == dosAccessDenied) {
    putString(p, directory ? "Directory not empty, or Access denied" : "Access denied");
    return;
  }
  putMessage(p, "Unable to delete:  DOS error $");
  putNumber(p, error, true);
  endLine(p);
}
