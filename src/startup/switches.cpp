#include "startup/switches.h"

#include "startup/char_classes.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace {

// The switch table: one handler per letter, in the order of "PAWSBOCNLI2TXRHDFGMU1KYVZ0?".
SwitchEnd switchN(Program& p) {
  p.opt.displayMode = DisplayMode::Naked;
  return SwitchEnd::SkipWord;
}

const SwitchEntry switchTable[] = {
    {'N', switchN},
};

}  // namespace

SwitchHandler findSwitch(char letter) {
  for (const SwitchEntry& entry : switchTable) {
    if (entry.handler != nullptr && entry.letter == letter) return entry.handler;
  }
  return nullptr;
}

const char* findEnvironmentVariable(const Program& p, const char* nameWithEquals) {
  const char* entry = p.opt.envSegment;
  if (entry == nullptr) return nullptr;
  while (*entry != '\0') {
    const char* name = nameWithEquals;
    const char* c = entry;
    while (*name != '\0' && *c == *name) {
      ++c;
      ++name;
    }
    if (*name == '\0') return c;
    while (*entry != '\0') ++entry;
    ++entry;
  }
  return nullptr;
}

void scanDefaultSwitches(Program& p) {
  p.opt.envSegment = p.dos.environment();
  if (p.opt.envSegment == nullptr) return;
  p.opt.comspec = findEnvironmentVariable(p, "COMSPEC=");
  const char* value = findEnvironmentVariable(p, "DELVER=");
  if (value == nullptr) return;
  p.source.defaults = value;
  p.source.defaultsPos = 0;
  p.opt.parsingDefaultSwitches = true;
  for (;;) {
    char c = toUpper(peekChar(p));
    if (c == '\0') break;
    advanceChar(p);
    if (isSwitchSeparator(c) || c == '\r') continue;
    SwitchHandler handler = findSwitch(c);
    if (handler == nullptr) {
      char message[] = "Illegal switch \"#\" in DELVER variable!";
      message[16] = c;
      errorExit(p, message, 16);
    }
    handler(p);
  }
  p.opt.parsingDefaultSwitches = false;
}
