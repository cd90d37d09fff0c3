#include "output/fields.h"

#include "output/console.h"
#include "startup/program.h"

bool putNumber(Program& p, uint32_t value, bool separators) {
  char digits[16];
  int count = 0;
  uint32_t v = value;
  int inGroup = 0;
  do {
    if (inGroup == 3 && separators) {
      digits[count++] = p.opt.country.thousandsSeparator;
      inGroup = 0;
    }
    digits[count++] = char('0' + v % 10);
    v /= 10;
    ++inGroup;
  } while (v != 0);
  for (int pad = p.fields.numberWidth - count; pad > 0; --pad) putChar(p, uint8_t(p.fields.numberPad));
  while (count > 0) putChar(p, uint8_t(digits[--count]));
  p.fields.numberWidth = 0;
  p.fields.numberPad = ' ';
  return value == 1;
}
