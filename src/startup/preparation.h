// The search preparation: after the command tail, the phantom drive, the
// file specification and the switches that depend on one another are
// settled, in their fixed order; the settings are not written after it.
#pragma once

struct Program;

// settlePhantomDrive, prepareFilespec, then the settling of the switches;
// the output sink of the walk is chosen, and the batch header and the
// empty line before the walk are written.
void prepareSearch(Program& p);
// Makes standard output the console for the prompts; the wide listing off and
// Summary into Normal.
void reopenConsole(Program& p);
