/*
 * Simulates the screen and keyboard of a PC BIOS in memory. Output from the BIOS calls and from
 * DOS meets in draw, which moves the cursor kept in the data area and scrolls the cells, while
 * show records what appeared. A pressed key goes through the machine's intercept and the
 * translation before it joins the keystroke buffer that the program reads. Once attached, the BIOS
 * and the machine point at each other, so both must live as long as either is in use.
 */
#include "support/memory_bios.h"

#include "platform/pc_keyboard.h"
#include "support/memory_machine.h"

RawKey keyFor(char c) {
  RawKey key;
  keyForCharacter(uint8_t(c), key.scanCode, key.shiftFlags);
  return key;
}

RawKey ctrlKey(char c) {
  // Setting bit 20h makes a letter lower case ('C', 43h, becomes 'c', 63h); the shift flags found
  // for it are then replaced by Ctrl alone.
  RawKey key = keyFor(char(c | 0x20));
  key.shiftFlags = shiftCtrl;
  return key;
}

RawKey scanKey(uint8_t scanCode, uint8_t shiftFlags, bool extended) { return RawKey{scanCode, shiftFlags, extended}; }

MemoryBios::MemoryBios() { clearScreen(0x07); }

void MemoryBios::attach(MemoryMachine& machine) {
  machine_ = &machine;
  machine.consoleScreen = this;
}

void MemoryBios::clearScreen(uint8_t attribute) {
  // At least one row and one column, so that the limits rows - 1 and columns - 1 used elsewhere
  // cannot wrap below zero.
  if (rows == 0) rows = 1;
  if (columns == 0) columns = 1;
  cells_.assign(size_t(rows) * columns, uint16_t((attribute << 8) | ' '));
  cursorRecord(activePage)[0] = 0;
  cursorRecord(activePage)[1] = 0;
}

void MemoryBios::answer(const std::string& characters) {
  for (char c : characters) answers.push_back(keyFor(c));
}

void MemoryBios::press(RawKey key) {
  // The data area is brought up to date before the intercept runs, as the intercept is handed both
  // bytes. Bit 1 of the byte at 96h tells that the E0h prefix came before the key.
  dataArea_[0x17] = key.shiftFlags;
  dataArea_[0x96] = uint8_t(key.extended ? (dataArea_[0x96] | 0x02) : (dataArea_[0x96] & ~0x02));
  uint8_t scan = key.scanCode;
  if (machine_ != nullptr && machine_->keyboardIntercept != nullptr) {
    scan = machine_->keyboardIntercept(scan, dataArea_[0x17], dataArea_[0x96]);
  }
  uint16_t keystroke = 0;
  // A scan code that translates to no keystroke leaves the buffer as it was.
  if (translateScanCode(scan, key.shiftFlags, keystroke)) keys.push_back(keystroke);
}

void MemoryBios::fitScreen() {
  if (rows == 0) rows = 1;
  if (columns == 0) columns = 1;
  if (cells_.size() == size_t(rows) * columns) return;
  // The new screen takes over the attribute of the old top left cell.
  clearScreen(cells_.empty() ? 0x07 : uint8_t(cells_[0] >> 8));
}

uint16_t& MemoryBios::cell(unsigned row, unsigned column) {
  fitScreen();
  // The size may have shrunk since the last call, so the cursor is pulled back inside first. A row
  // or column beyond the edge then means the last one.
  uint8_t* cursor = cursorRecord(activePage);
  if (cursor[1] >= rows) cursor[1] = uint8_t(rows - 1);
  if (cursor[0] >= columns) cursor[0] = uint8_t(columns - 1);
  if (row >= rows) row = rows - 1u;
  if (column >= columns) column = columns - 1u;
  return cells_[size_t(row) * columns + column];
}

char MemoryBios::charAt(unsigned row, unsigned column) const {
  // A const reader cannot refit the screen, so it answers blank while the cells do not match the
  // size.
  if (row >= rows || column >= columns || cells_.size() != size_t(rows) * columns) return ' ';
  return char(cells_[size_t(row) * columns + column] & 0xFF);
}

uint8_t MemoryBios::attributeAt(unsigned row, unsigned column) const {
  if (row >= rows || column >= columns || cells_.size() != size_t(rows) * columns) return 0;
  return uint8_t(cells_[size_t(row) * columns + column] >> 8);
}

std::string MemoryBios::rowText(unsigned row) const {
  std::string text;
  for (unsigned c = 0; c < columns; ++c) text += charAt(row, c);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void MemoryBios::getVideoMode(uint8_t& mode, uint8_t& page) {
  mode = 3;
  page = activePage;
}

bool MemoryBios::getFunctionalityState(uint8_t buffer[64]) {
  if (!reportsState) return false;
  // Words go in low byte first: 80 columns are stored as 50h, 00h.
  buffer[0x05] = uint8_t(columns & 0xFF);
  buffer[0x06] = uint8_t(columns >> 8);
  buffer[0x22] = rows;
  buffer[0x27] = uint8_t(colours & 0xFF);
  buffer[0x28] = uint8_t(colours >> 8);
  return true;
}

uint16_t MemoryBios::readCharAndAttribute(uint8_t) { return cell(cursorRow(), cursorColumn()); }

void MemoryBios::show(uint8_t c, uint8_t attribute) {
  shown += char(c);
  shownAttributes.push_back(attribute);
}

void MemoryBios::writeCharAndAttribute(uint8_t c, uint8_t, uint8_t attribute, uint16_t count) {
  ++characterWrites;
  cell(0, 0);  // fits the screen and the cursor
  // The run starts at the cursor, goes on into the next row and stops at the last cell. The cursor
  // itself stays where it is.
  size_t at = size_t(cursorRow()) * columns + cursorColumn();
  for (uint16_t i = 0; i < count && at < cells_.size(); ++i, ++at) {
    cells_[at] = uint16_t((attribute << 8) | c);
    show(c, attribute);
    if (machine_ != nullptr) machine_->consoleOutput += char(c);
  }
}

void MemoryBios::teletype(uint8_t c, uint8_t, uint8_t) {
  cell(0, 0);
  // Teletype over the same character (the last-column rule) shows nothing new.
  bool rewrite = c >= 0x20 && charAt(cursorRow(), cursorColumn()) == char(c);
  // A character already in the cell, for instance just put there by writeCharAndAttribute, is not
  // recorded twice. It is still drawn below, since that moves the cursor.
  if (!rewrite) {
    show(c, c < 0x20 ? 0 : attributeAt(cursorRow(), cursorColumn()));
    if (machine_ != nullptr) machine_->consoleOutput += char(c);
  }
  draw(c);
}

// Does not add to the machine's transcript, because displayOutput has done so before calling here.
void MemoryBios::drawFromDos(uint8_t c) {
  cell(0, 0);
  show(c, c < 0x20 ? 0 : attributeAt(cursorRow(), cursorColumn()));
  draw(c);
}

void MemoryBios::scrollUp() {
  // The freed bottom row takes the attribute under the cursor, read before the cells move.
  uint16_t blank = uint16_t((attributeAt(cursorRow(), cursorColumn()) << 8) | ' ');
  for (size_t i = columns; i < cells_.size(); ++i) cells_[i - columns] = cells_[i];
  for (size_t i = cells_.size() - columns; i < cells_.size(); ++i) cells_[i] = blank;
}

void MemoryBios::draw(uint8_t c) {
  uint8_t* cursor = cursorRecord(activePage);
  auto lineFeed = [&] {
    // On the last row the text moves up and the cursor stays.
    if (cursor[1] + 1 >= rows) {
      scrollUp();
    } else {
      ++cursor[1];
    }
  };
  switch (c) {
    case 0x07: ++bells; return;
    case 0x08:
      if (cursor[0] > 0) --cursor[0];
      return;
    case 0x0A: lineFeed(); return;
    case 0x0D: cursor[0] = 0; return;
    default: break;
  }
  uint16_t& target = cell(cursor[1], cursor[0]);
  // Only the character changes; the cell keeps its attribute, as with teletype in text mode.
  target = uint16_t((target & 0xFF00) | c);
  // Wraps as soon as the last column is filled: after column 79 of 80 the cursor is at column 0 of
  // the next row.
  if (cursor[0] + 1 >= columns) {
    cursor[0] = 0;
    lineFeed();
  } else {
    ++cursor[0];
  }
}

bool MemoryBios::keystrokeWaiting() {
  ++checks;
  for (const auto& [when, key] : pressAtCheck) {
    if (when == checks) press(key);
  }
  return !keys.empty();
}

uint16_t MemoryBios::readKeystroke() {
  ++reads;
  // Goes on to the next answer when one gives no keystroke, such as a key that the intercept
  // swallowed. Typed-ahead keys come first and use up no answers.
  while (keys.empty() && !answers.empty()) {
    RawKey key = answers.front();
    answers.pop_front();
    press(key);
    if (!rowsAfterAnswers.empty()) {
      windowRows = rowsAfterAnswers.front();
      rowsAfterAnswers.pop_front();
    }
  }
  if (keys.empty()) {
    ++unansweredReads;
    return 0x011B;
  }
  uint16_t key = keys.front();
  keys.pop_front();
  return key;
}

uint8_t MemoryBios::timerTickLow() {
  ++tickReads;
  return ticks++;
}
