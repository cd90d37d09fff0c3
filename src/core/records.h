// The run-time state records of the subsystems, held by Program: the pager
// and colours, the compiled name pattern, the walk, the field writers, the
// listing counters and the actions. Plain data; the subsystems own the
// behaviour.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dos_services.h"
#include "platform/find_entry.h"

// Start-up (startup/startup): its changes to the system, which
// restoreSystemState puts back.
struct SystemChanges {
  uint16_t savedAppendState = 0;  // 0: nothing to put back
  bool keyboardHookInstalled = false;
  KeyboardIntercept previousKeyboardIntercept = nullptr;
};

// Console (output/console)
// The pager prompt: a carriage return and 73 visible characters, '$'-ended.
inline constexpr char pagerPromptDefault[] =
    "\r  <Space> scroll page, <Enter> scroll line, <Esc> abort, <C> continuous :$";

struct Pager {
  bool pagingActive = false;  // standard output is the console
  uint8_t pageLength = 0;     // lines per page; 0: not the console
  uint8_t linesLeft = 0;      // countdown to the next prompt; 0: no prompts
  uint8_t lineKey = 0x0D;     // scrolls one line (Enter)
  uint8_t pageKey = 0x20;     // scrolls one page (Space)
  char promptText[sizeof(pagerPromptDefault)] = {};
  bool colourOutput = false;  // console text through the BIOS in colour
  uint8_t currentColour = 0;
  uint8_t normalColour = 0;
  uint8_t directoryColour = 0;
  uint8_t hiddenColour = 0;
  uint8_t promptColour = 0;
  uint8_t itemColour = 0;  // the current item's name field
  uint8_t videoPage = 0;
  uint16_t screenColumns = 80;
  uint8_t* cursorRecord = nullptr;  // the BIOS cursor word of videoPage
  // A listing line collected for one write through DOS (beginLine to
  // endLine); its characters are the line's, in order.
  bool collectingLine = false;
  uint16_t lineLength = 0;
  char lineText[256] = {};
};

// Name pattern (search/matcher)
// One bracketed class: a set over the 256 byte values; c is a member when
// bit (c mod 16) of word (c div 16) is set.
struct CharClass {
  uint16_t words[16];
};

inline constexpr int maxClasses = 11;

struct NamePattern {
  // "?" one character but "."; "*" a run without "."; "[" + 'A'+k class k;
  // anything else a literal. At most 47 characters and the NUL.
  char namePattern[48] = {};
  CharClass classes[maxClasses] = {};
  uint8_t classCount = 0;
  bool classNegated = false;
};

// The walk (search/walk, where the TreeBuffer layout is drawn)
struct TreeBuffer {
  uint8_t* data = nullptr;  // from DosServices::allocateMemory
  size_t capacity = 0;      // bytes reserved now
  size_t limit = 0;         // the platform's largest queue
  size_t head = 0;          // offset of the first string
  size_t treeEnd = 0;       // offset of the final NUL
};

struct WalkState {
  TreeBuffer tree;
  // The current entry's full path; maxPath characters and a NUL. The search
  // string of a directory ("C:\\DOS\\*.*") may take maxSearch.
  std::unique_ptr<char[]> pathWork;
  size_t maxPath = 80;
  size_t maxSearch = 80;
  size_t nameOffset = 0;
  FindEntry findEntry = {};
  char currentDrive = 'A';
  char lastDrive = 'Z';
  bool uncPath = false;
  uint8_t entryWeekday = 0;           // weekday of the current entry, 7: invalid date
  uint8_t entryDetails = detailsAll;  // EntryDetail bits the run reads
};

// Fields (output/fields)
// The &A template; a sign goes in front of each letter at every use.
inline constexpr char attributeTemplateDefault[] = "-A -S -H -R";
inline constexpr uint8_t attributeTemplateBits[] = {attrArchive, attrSystem, attrHidden, attrReadOnly};

struct FieldState {
  uint8_t numberWidth = 0;  // minimum width of the next number; 0: none
  char numberPad = ' ';
  char* lfnScratch = nullptr;  // long path of the current item (DOS memory)
  size_t lfnScratchSize = 0;
  bool longNameFetched = false;  // lfnScratch holds the current item's path
  uint16_t longNameColumn = 0;   // column where a long-name field starts
  char attributeTemplate[sizeof(attributeTemplateDefault)] = {};
};

// Listings (output/display)
struct DisplayState {
  bool dirGroupOpen = false;  // the current directory's header is written
  uint8_t wideCellsUsed = 0;  // cells written on the current wide line
  uint32_t itemsFound = 0;
  uint32_t filesFound = 0;
  uint32_t dirsFound = 0;
  uint32_t hiddenFilesFound = 0;
  uint32_t hiddenDirsFound = 0;
  // Kept in 64 bits: a host tree passes 4 GiB easily, and a wrapped total
  // would be plainly wrong.
  uint64_t bytesFound = 0;
};

// Actions (actions/confirm)
struct ActionState {
  bool actionsCancelled = false;   // C or F2 answered: /G, /K and then command capture off for the rest of the run
  bool goToDone = false;           // goToItem ran; the search ends
  bool executingCommands = false;  // Macro mode with /C, set up by prepareSearch
  uint32_t filesDeleted = 0;
  // Kept in 64 bits like the size total: a host tree passes 4 GiB easily.
  uint64_t bytesDeleted = 0;
  uint32_t dirsRemoved = 0;
};

// Commands (actions/commands)
// Where a character of a command came from: the check that keeps item names
// from being read as shell syntax needs to know.
enum class CharOrigin : uint8_t {
  Text,       // the macro string, a field, a number
  ItemName,   // a name or path of the item
  CodeQuote,  // a quotation mark a code wrote around a name (&Q, &W, &Y, &Z)
};

// CommandBuffer in DOS command-tail form, as the child receives it:
//
//   +---+---+---+---------------------------+----+
//   | n | / | C | the command text (n - 2)  | CR |
//   +---+---+---+---------------------------+----+
//     0   1   2   3                           n + 1
//
// n counts "/C" and the text; 2 when empty. On DOS the text holds at most
// 124 characters; a host may take more (byte 0 then holds 0FFh, and the CR
// ends the text).
struct CommandState {
  std::unique_ptr<uint8_t[]> commandBuffer;
  std::unique_ptr<CharOrigin[]> origins;  // one per text character
  size_t maxText = 124;
  size_t length = 2;                      // n
  CharOrigin writing = CharOrigin::Text;  // the origin of what is written now
};

// Marks what is written in a scope as of one origin; the origin before is
// back at its end.
class OriginScope {
 public:
  OriginScope(CommandState& commands, CharOrigin origin) : writing_(commands.writing), saved_(commands.writing) {
    writing_ = origin;
  }
  ~OriginScope() { writing_ = saved_; }
  OriginScope(const OriginScope&) = delete;
  OriginScope& operator=(const OriginScope&) = delete;

 private:
  CharOrigin& writing_;
  CharOrigin saved_;
};
