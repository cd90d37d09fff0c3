#include "actions/builtin_set.h"

#include <cstring>

#include "core/char_classes.h"
#include "core/program.h"
#include "output/console.h"

namespace {

constexpr uint16_t pspParent = 0x16;
constexpr uint16_t pspEnvironment = 0x2C;
constexpr int maxProcessDepth = 64;  // a parent chain longer than this is broken

struct RootEnvironment {
  uint8_t* bytes = nullptr;
  size_t capacity = 0;
};

// The root command interpreter's environment block, when the PSP chain and
// the memory control block pass the tests.
bool findRootEnvironment(Program& p, RootEnvironment& root) {
  uint16_t psp = p.dos.getPsp();
  for (int depth = 0;; ++depth) {
    uint16_t parent = p.dos.readPspWord(psp, pspParent);
    if (parent == psp) break;
    if (depth == maxProcessDepth) return false;
    psp = parent;
  }
  uint16_t segment = p.dos.readPspWord(psp, pspEnvironment);
  MemoryControlBlock mcb;
  if (segment <= 8 || !p.dos.readMemoryControlBlock(segment, mcb)) return false;
  if ((mcb.signature != 'M' && mcb.signature != 'Z') || mcb.owner != psp || mcb.paragraphs >= 0x1000) {
    return false;
  }
  root.bytes = p.dos.segmentBytes(segment);
  root.capacity = size_t(mcb.paragraphs) * 16;
  return root.bytes != nullptr && root.capacity > 0;
}

// The offset of the NUL that ends the block; capacity when the block holds
// no end (a damaged block).
size_t blockEnd(const RootEnvironment& root) {
  size_t at = 0;
  while (at < root.capacity && root.bytes[at] != 0) {
    while (at < root.capacity && root.bytes[at] != 0) ++at;
    ++at;
  }
  return at;
}

}  // namespace

void builtinSet(Program& p, const uint8_t* text, size_t length) {
  size_t start = 0;
  while (start < length && text[start] == ' ') ++start;
  size_t equals = start;
  while (equals < length && text[equals] != '=' && text[equals] >= 0x20) ++equals;
  if (start == length || text[start] < 0x20 || equals == length || text[equals] != '=') {
    putMessage(p, "SET:  Syntax error\r\n$");
    return;
  }
  size_t nameLength = equals + 1 - start;  // with its '='
  size_t entryLength = length - start;
  size_t s = entryLength == nameLength ? 0 : entryLength + 1;  // an empty value removes
  RootEnvironment root;
  if (!findRootEnvironment(p, root) || blockEnd(root) >= root.capacity) {
    putMessage(p, "SET:  Can't find parent environment\r\n$");
    return;
  }
  // The name in upper case (a to z only), the value as written.
  auto upper = [](uint8_t c) { return uint8_t(toUpper(char(c))); };
  size_t end = blockEnd(root);
  size_t found = end, r = 0;
  for (size_t o = 0; o < end; o += std::strlen(reinterpret_cast<char*>(root.bytes + o)) + 1) {
    size_t k = 0;
    while (k < nameLength && root.bytes[o + k] == upper(text[start + k])) ++k;
    if (k == nameLength) {
      found = o;
      r = std::strlen(reinterpret_cast<char*>(root.bytes + o)) + 1;
      break;
    }
  }
  if (end - r + s > root.capacity - 1) {
    putMessage(p, "SET:  Out of environment space\r\n$");
    return;
  }
  if (r > 0) {
    std::memmove(root.bytes + found, root.bytes + found + r, end + 1 - (found + r));
    end -= r;
  }
  if (s == 0) return;
  for (size_t k = 0; k < entryLength; ++k) {
    root.bytes[end + k] = k < nameLength ? upper(text[start + k]) : text[start + k];
  }
  root.bytes[end + entryLength] = 0;
  root.bytes[end + entryLength + 1] = 0;
}
