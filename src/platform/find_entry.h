// FindEntry: the DOS find record that Find First and Find Next fill.
#pragma once
#include <cstdint>

// DOS attribute bits of a directory entry.
enum Attribute : uint8_t {
  attrReadOnly = 0x01,
  attrHidden = 0x02,
  attrSystem = 0x04,
  attrVolumeLabel = 0x08,
  attrDirectory = 0x10,
  attrArchive = 0x20,
};

// The record describes the current entry of the one active directory search.
// The platform fills `name` and the directory bit of `attribute` with every
// find call; the rest (the other attribute bits, time, date, size) may be left
// for `DosServices::completeFindEntry`, which the core calls once per entry
// before it reads them. `reserved` is the platform's state for Find Next.
// A platform told which details the run reads (`EntryDetail`) may fill only
// those; the others stay 0.
// The details of a found entry beyond its name and directory bit, as the
// core asks for them before the walk.
enum EntryDetail : uint8_t {
  detailDosAttributes = 0x01,  // the hidden, system and archive bits
  detailReadOnly = 0x02,       // the read-only bit
  detailDateTime = 0x04,       // date and time
  detailSize = 0x08,           // size
  detailsAll = 0x0F,
};

struct FindEntry {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
  uint16_t date;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  uint32_t size;
  char name[13];  // 8.3 name, upper case, NUL-terminated
};
