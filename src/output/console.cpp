#include "output/console.h"

#include "startup/program.h"
#include "startup/startup.h"

void putChar(Program& p, uint8_t c) {
  p.dos.displayOutput(c);
}

void putSpaces(Program& p, unsigned n) {
  while (n-- > 0) putChar(p, ' ');
}

void putString(Program& p, const char* s) {
  bool noLineEnd = false;
  for (; *s != '\0'; ++s) {
    uint8_t c = static_cast<uint8_t>(*s);
    if (c == 0x01) {
      noLineEnd = true;
    } else if (c != 0xFF) {
      putChar(p, c);
    }
  }
  if (!noLineEnd) endLine(p);
}

void putMessage(Program& p, const char* m) {
  for (; *m != '$'; ++m) putChar(p, static_cast<uint8_t>(*m));
}

void endLine(Program& p) {
  putChar(p, '\r');
  putChar(p, '\n');
}

void pagerPrompt(Program&) {}
void pauseOnKey(Program&) {}

void erasePromptLine(Program& p) {
  putChar(p, '\r');
  putSpaces(p, 79);
  putChar(p, '\r');
}

void abortRun(Program& p) {
  erasePromptLine(p);
  restoreSystemState(p);
  putMessage(p, "\r\n   *** Abort ***\r\n$");
  terminateProgram(p, 3);
}

void usePromptColour(Program& p) { p.pager.currentColour = p.pager.promptColour; }
void useNormalColour(Program& p) { p.pager.currentColour = p.pager.normalColour; }
void setupVideo(Program&) {}
void applyColourSwitch(Program&, const uint8_t[4]) {}
void exchangePagerKeys(Program&) {}
uint8_t keyboardHook(uint8_t scanCode, uint8_t, uint8_t&) { return scanCode; }
