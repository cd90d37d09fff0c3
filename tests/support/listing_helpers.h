// A Program on the in-memory machine with one current item, for tests of the
// fields, pieces and listings that set the item directly.
#pragma once
#include <cstring>
#include <memory>
#include <string>

#include "core/program.h"
#include "support/memory_bios.h"
#include "support/memory_machine.h"
#include "support/program_fixture.h"

// Records the colour in force for every character written through DOS.
class ColourMachine : public MemoryMachine {
 public:
  const Pager* pager = nullptr;
  std::string colours;
  void displayOutput(uint8_t c) override {
    MemoryMachine::displayOutput(c);
    colours.push_back(char(pager != nullptr ? pager->currentColour : 0));
  }
};

struct ItemBench : ProgramFixture<ColourMachine> {
  ItemBench() {
    dos.pager = &p.pager;
    p.walk.pathWork = std::make_unique<char[]>(p.walk.maxPath + 1);
    setItem("C:\\WINDOWS\\WIN.COM");
  }
  // Makes `path` the current item with the attribute, size, date and time.
  void setItem(const std::string& path, uint8_t attribute = attrArchive, uint32_t size = 0, uint16_t date = 0,
               uint16_t time = 0) {
    std::strcpy(p.walk.pathWork.get(), path.c_str());
    FindEntry& e = p.walk.findEntry;
    e.attribute = attribute;
    e.size = size;
    e.date = date;
    e.time = time;
    std::string name = path.substr(path.rfind('\\') + 1);
    std::strncpy(e.name, name.c_str(), sizeof(e.name) - 1);
    p.fields.longNameFetched = false;
  }
  // Everything written since the last take.
  std::string take() {
    std::string s = dos.out();
    dos.fileOutput.clear();
    dos.consoleOutput.clear();
    dos.colours.clear();
    return s;
  }
};
