#include "core/exit.h"

#include <cstring>

#include "core/program.h"

void restoreSystemState(Program& p) {
  // The platform's readers of the walk stop before anything of the run goes.
  p.dos.endWalk();
  SystemChanges& changes = p.changes;
  if (changes.savedAppendState != 0) {
    p.dos.setAppendState(changes.savedAppendState);
    changes.savedAppendState = 0;
  }
  if (changes.keyboardHookInstalled) {
    p.dos.setKeyboardIntercept(changes.previousKeyboardIntercept);
    changes.keyboardHookInstalled = false;
  }
  p.dos.forceDuplicateHandle(2, 1);
  p.pager.colourOutput = false;
  p.sink = &dosOutput;
}

void errorExit(Program& p, const char* message, ExitCode code) {
  restoreSystemState(p);
  // The message goes through DOS character output, whatever sink the run
  // was writing to.
  for (const char* s = "\r\nError:  "; *s != '\0'; ++s) p.dos.displayOutput(uint8_t(*s));
  // Display String stops at a '$': the message goes in '$'-ended pieces, and
  // a '$' it quotes (a switch letter of the DELVER variable) as a character.
  char text[128];
  for (const char* m = message;;) {
    size_t n = std::strcspn(m, "$");
    if (n > sizeof(text) - 1) n = sizeof(text) - 1;
    std::memcpy(text, m, n);
    text[n] = '$';
    p.dos.displayString(text);
    m += n;
    if (*m == '\0') break;
    if (*m == '$') {
      p.dos.displayOutput('$');
      ++m;
    }
  }
  p.dos.displayString("\r\n$");
  terminateProgram(p, code);
}

ExitCode endProgram(Program& p, ExitCode code) {
  restoreSystemState(p);
  p.dos.terminate(uint8_t(code));
  return code;
}

void terminateProgram(Program& p, ExitCode code) {
  p.dos.terminate(uint8_t(code));
  throw ProgramExit{uint8_t(code)};
}
