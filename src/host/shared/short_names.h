// Short names of the POSIX host: every host name of a directory gets one 8.3
// alias, unique in that directory, from the restricted set A-Z 0-9 _ - only,
// so that a short name can never carry shell syntax into a command.
//
//   pass 1: names already valid once a-z is upper-cased keep that form
//   pass 2: every other name becomes BASE~n or BASE~n.EXT, smallest free n
//   (both passes over the names in byte order)
//
// The base is cut to make room for the number, so names of different bases
// meet in one alias space: with 100 or more, "DATAAB" and "DATAXY" both give
// "DATA~n". One counter per cut base, digit count and extension remembers
// how far that space is taken, so the search never walks a run of numbers
// twice, however many bases share it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ShortName {
  char text[13];  // NUL-terminated; empty when the name could get none
};

// True when `name` (already upper-cased) is a valid short name: a base of 1-8
// characters, optionally "." and 1-3 more, all from A-Z, 0-9, "_" and "-".
bool isValidShortName(std::string_view name);

// Assigns the aliases of one directory. Keeps its working storage between
// calls, so that reading directory after directory allocates nothing new.
class ShortNameAssigner {
 public:
  // names: the host names of one directory, sorted by their bytes; out[i]
  // receives the alias of names[i].
  void assign(const std::string_view* names, size_t count, ShortName* out);

 private:
  // A short text of at most 15 characters, NUL-padded to 16 bytes, so that
  // it is hashed and compared as two words.
  struct Key {
    uint64_t word[2];
    bool operator==(const Key& other) const { return word[0] == other.word[0] && word[1] == other.word[1]; }
  };
  // The first 16 bytes at `padded`.
  static Key keyOf(const char* padded);
  static uint64_t hashOf(const Key& key);

  bool taken(const Key& key) const;
  void take(const Key& key);
  // Empties the set of names taken, `size` slots for a start.
  void clearTaken(size_t size);

  struct Counter {
    uint32_t value;
    uint32_t highest;  // of an alias space: the largest n given in it (0: none)
  };

  // Open-addressing map of short texts (at most 15 characters) to a
  // counter; a text seen the first time gets `initial` and no `highest`. A slot is in use
  // when it carries the current generation, so clearing costs nothing
  // however large one earlier directory made the table, and the slots in
  // use lie in the first ones, as many as this directory needs.
  class Counters {
   public:
    // Empties the map for about `expected` texts.
    void clear(size_t expected);
    Counter& at(const Key& key, uint32_t initial);

   private:
    struct Slot {
      Key key;
      Counter counter;
      uint32_t generation;
    };
    void grow();
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
    uint32_t generation_ = 1;
  };

  struct Slot {
    Key key;
    uint32_t generation;  // in use when it is takenGeneration_
  };
  std::vector<Slot> slots_;  // open-addressing set of the names taken
  size_t mask_ = 0;
  size_t takenCount_ = 0;
  uint32_t takenGeneration_ = 0;
  std::vector<uint32_t> pending_;  // indexes left for the second pass
  // Aliases of the second pass not yet in the set of names taken: the set
  // is needed for them only when an alias space is met below its highest n,
  // which most directories never do.
  std::vector<uint32_t> given_;
  Counters lastTilde_;  // BASE.EXT -> the last n it was given
  // cut base, "~", digit count, ".EXT" -> the first n not known taken, and
  // the highest n given
  Counters nextFree_;
};
