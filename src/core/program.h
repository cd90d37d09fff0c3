// Program: the whole state of one run, in a few plain records. Every
// subsystem reads and changes the run through it; the run leaves through the
// one exit path of core/exit. The settings are written through `settings`
// by the start-up, the scans and the search preparation only; from then on
// everything reads them through the const `opt`.
#pragma once
#include <cstddef>
#include <string>

#include "core/exit.h"
#include "core/output_sink.h"
#include "core/records.h"
#include "core/search_options.h"
#include "core/switch_source.h"
#include "platform/bios.h"
#include "platform/dos_services.h"

struct Program {
  Program(DosServices& d, Bios& b) : dos(d), bios(b) {}
  DosServices& dos;
  Bios& bios;
  SearchOptions settings;
  const SearchOptions& opt = settings;
  SwitchSource source;
  SystemChanges changes;
  const OutputSink* sink = &dosOutput;  // where putChar writes in this phase
  Pager pager;
  NamePattern pattern;
  WalkState walk;
  FieldState fields;
  DisplayState display;
  ActionState actions;
  CommandState commands;
};
