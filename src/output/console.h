// The console layer: every character the program writes goes through
// putChar to the output sink of the run's phase (core/output_sink), every
// line ends through endLine, which counts lines for the pager.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct OutputSink;
struct Program;

// The console's sink: through the BIOS in currentColour when the display
// takes colours, else through DOS.
const OutputSink& consoleOutput(const Program& p);
// Makes the console's sink the sink of the phase that begins.
void useConsoleOutput(Program& p);

void putChar(Program& p, uint8_t c);
// Writes `length` characters as putChar would; through DOS in one write to
// handle 1 (40h) instead of one call per character.
void putCharacters(Program& p, const char* text, size_t length);
// A listing line from here to its endLine is written through DOS in one
// write (when the sink is DOS output; the other sinks are unchanged).
// Nothing but the line's own characters may be written in between.
void beginLine(Program& p);
void putSpaces(Program& p, unsigned n);
// Writes a NUL-ended string; 01h suppresses the line end, FFh is skipped;
// then endLine unless the string held 01h (a line collected since
// beginLine is then written as it stands).
void putString(Program& p, const char* s);
// Writes every character of the text before its '$' (all of it when it
// holds none); counts no lines.
void putMessage(Program& p, std::string_view text);
// The columns a prompt and its erase take: 79, or one less than a narrower
// screen's width, so that a prompt never wraps and its erase leaves nothing.
unsigned promptColumns(const Program& p);
// putMessage of a prompt cut to promptColumns visible characters.
void putPrompt(Program& p, std::string_view text);
// CR LF, the Ctrl slow-down, the page count and the prompt of a full page.
void endLine(Program& p);
// Shows the pager prompt and acts on the answer (or aborts).
void pagerPrompt(Program& p);
// After every entry of the walk: a waiting key brings up the pager prompt.
void pauseOnKey(Program& p);
// pageLength from the window's rows now, less 2 (2 rows: no prompting),
// before a page is counted; the width and the wide cells stay as set.
void refreshPageLength(Program& p);
// CR, promptColumns spaces (79 on a screen of 80 columns or more), CR.
void erasePromptLine(Program& p);
// The keys that end a run at a prompt: F3, Ctrl-Break, Ctrl-C, Ctrl-Q, Esc.
bool isAbortKey(uint16_t keystroke);
// Those of them that interrupt a run when they wait after a child: Ctrl-Break,
// Ctrl-C, Ctrl-Q.
bool isInterruptKey(uint16_t keystroke);
// Ends the run after an abort answer: the prompt line erased, then abortExit.
[[noreturn]] void abortRun(Program& p);
// The abort: restore, "*** Abort ***", exit code 3.
[[noreturn]] void abortExit(Program& p);
void usePromptColour(Program& p);
void useNormalColour(Program& p);
// Derives the colour set from the attribute at the cursor and finds the
// cursor record of videoPage.
void setupVideo(Program& p);
// /Z: the four colours from four hexadecimal digit values.
void applyColourSwitch(Program& p, const uint8_t digits[4]);
// /V: exchanges the line and page keys and the words in the prompt.
void exchangePagerKeys(Program& p);
// The keyboard-intercept handler: rewrites Ctrl-C, Ctrl-Break, Ctrl-P and
// Ctrl-PrtSc while Ctrl is held.
uint8_t keyboardHook(uint8_t scanCode, uint8_t keyboardFlags, uint8_t& keyboardStatus);
