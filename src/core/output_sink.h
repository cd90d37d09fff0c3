// Where the characters of the program's output go. putChar and endLine
// (output/console) write every character through the sink of the run's
// phase, chosen when the phase begins: the console through the BIOS (output),
// DOS character output (here), or the CommandBuffer of /C (actions).
#pragma once
#include <cstddef>
#include <cstdint>

struct Program;

struct OutputSink {
  void (*putChar)(Program& p, uint8_t c);
  // As putChar for each character, where the sink can take them at once.
  void (*putCharacters)(Program& p, const char* text, size_t length);
  // A listing line from beginLine to endLine is gathered for one write.
  bool collectsLines;
  // What it writes is seen on the console: the pager may prompt.
  bool reachesConsole;
};

// Sets the sink for a scope (the prompts of go-to and delete under /C) and
// puts the one before back at its end.
class SinkScope {
 public:
  SinkScope(const OutputSink*& sink, const OutputSink* inScope) : sink_(sink), saved_(sink) { sink = inScope; }
  ~SinkScope() { sink_ = saved_; }
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;

 private:
  const OutputSink*& sink_;
  const OutputSink* saved_;
};

// Standard output through DOS: a character through function 02h, a run of
// them in one write to handle 1, a line gathered since beginLine in the
// Pager's line buffer.
extern const OutputSink dosOutput;

// Writes the characters of the line gathered so far, in one write.
void flushCollectedLine(Program& p);
