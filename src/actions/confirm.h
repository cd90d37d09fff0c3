// Confirmation prompts, go-to and delete: the Y/N/Q answer shared by the
// go-to, delete and execute prompts, and the two actions with their
// counters.
#pragma once
#include <cstdint>

struct Program;

enum class Answer : uint8_t { No, Yes };

// The three prompts, written in promptColour before readAnswer.
inline constexpr char goToPrompt[] = "\rGo there?  [Y/N/Q] $";
inline constexpr char deletePrompt[] = "\rDelete this?  [Y/N/Q] $";
inline constexpr char executePrompt[] = "Execute?  [Y/N/Q] $";

// Drops the keys typed ahead, then waits for Y, N, C (cancel actions) or an
// abort key; erases the prompt line and restarts the page count (not in a
// run that executes commands). Abort keys end the run with exit code 3.
Answer readAnswer(Program& p);
// Writes `prompt` ('$'-ended) in promptColour, then readAnswer.
Answer askUser(Program& p, const char* prompt);
// /G: the item (a directory) or its directory becomes the current directory
// of its drive, and that drive the current drive; sets goToDone.
void goToItem(Program& p);
// /K: clears the item's attributes (not where the host deletes read-only
// entries as they are), then deletes the file or removes the directory;
// counts what succeeded and reports what failed, in a line.
void deleteItem(Program& p);
