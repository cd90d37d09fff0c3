// The DosServices contract on the Windows host: over the fake of its seam
// everywhere, and under wine (or on Windows) over the real Win32 calls on a
// tree in the temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/windows/win_host.h"
#include "host/windows/win_mapping.h"
#include "support/dos_contract.h"
#include "support/fixture_trees.h"
#include "win/fake_win32.h"
#ifdef _WIN32
#include "host/windows/win32_system.h"
#endif

namespace {

// Runs shared lists of DOS steps against a WinDos over the fake and, in a Windows build, against a
// second one over real Win32 calls. Each subject lays out contractTree in its constructor and only
// then makes its host, so the host starts on a finished tree. runContract takes the steps through
// dos() and compares each result with what the contract expects of that host. A subject that finds
// its system unable to show something records it, and the steps concerned are passed over.
struct Subject {
  virtual ~Subject() = default;
  virtual DosServices& dos() = 0;
  virtual const char* name() const = 0;
  bool attributesKept = true;
  // Matched by exact text against ContractStep::what, so a step reworded in the contract must be
  // reworded here too.
  std::vector<std::string> stepsLeftOut;  // what this system cannot show
};

// The contract tree as C: of the fake.
struct FakeSubject : Subject {
  FakeSubject() {
    for (const FixtureEntry& e : contractTree) {
      std::wstring path = L"C:\\" + wideOfUtf8(e.path);
      if (e.attribute & attrDirectory) {
        api.directory(path);
      } else {
        api.add(path, e.attribute, L"", e.size);
      }
    }
    host = std::make_unique<WinDos>(api, output, windowsDriveMap(api));
  }
  DosServices& dos() override { return *host; }
  const char* name() const override { return "Windows host over the fake"; }
  // Declared in order of dependence: output and host hold on to what stands before them, and
  // destruction runs the other way, host first.
  FakeWin32 api;
  WinOutput output{api};
  std::unique_ptr<WinDos> host;
};

#ifdef _WIN32
// The contract tree in a directory of the temporary folder, as drive C:.
struct SystemSubject : Subject {
  SystemSubject() {
    // The counter keeps subjects of one process apart. It starts at 0 in each process, so a folder
    // left by an earlier run can have the same name and is removed first.
    root = std::filesystem::temp_directory_path() / ("delver-contract-" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const FixtureEntry& e : contractTree) {
      std::filesystem::path path = root / std::filesystem::path(e.path);
      if (e.attribute & attrDirectory) {
        std::filesystem::create_directories(path);
      } else {
        std::ofstream(path, std::ios::binary) << std::string(e.size, 'x');
      }
    }
    for (const FixtureEntry& e : contractTree) {
      if ((e.attribute & attrDirectory) == 0) api.setFileAttributes((root / e.path).wstring(), e.attribute);
      uint32_t error = 0;
      uint32_t bits = api.fileAttributes((root / e.path).wstring(), error);
      // 0x37 keeps read-only, hidden, system, directory and archive. Windows reports a file with
      // none of these as 0x80, which the mask turns into the 0 the tree asks for.
      if ((bits & 0x37) != e.attribute) attributesKept = false;
    }
    // wine keeps the archive bit whatever is set: the steps that need exact
    // attributes are then left to the fake.
    std::filesystem::path probe = root.string() + ".probe";
    std::ofstream(probe, std::ios::binary) << "p";
    api.setFileAttributes(probe.wstring(), attrReadOnly);
    uint32_t probeError = 0;
    // Compared without a mask: if the archive bit stays, the result is 0x21 instead of 0x01 and
    // attributesKept falls.
    if (api.fileAttributes(probe.wstring(), probeError) != attrReadOnly) attributesKept = false;
    // Windows refuses to delete a read-only file, so the bit goes before the remove.
    api.setFileAttributes(probe.wstring(), 0);
    std::filesystem::remove(probe);
    // Nor does wine keep the read-only bit of a directory.
    std::filesystem::path probeDirectory = root.string() + ".probedir";
    std::filesystem::create_directories(probeDirectory);
    api.setFileAttributes(probeDirectory.wstring(), attrReadOnly);
    if ((api.fileAttributes(probeDirectory.wstring(), probeError) & attrReadOnly) == 0) {
      stepsLeftOut = {"make a directory read-only", "remove it"};
    }
    api.setFileAttributes(probeDirectory.wstring(), 0);
    std::filesystem::remove(probeDirectory);
    WinDriveMap map;
    std::string bad;
    driveMapFromVariable(api, L"C=" + root.wstring(), L"C:\\", map, bad);
    host = std::make_unique<WinDos>(api, output, map);
  }
  ~SystemSubject() override {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      // Steps and the tree itself may leave read-only entries, which would stop remove_all on
      // Windows.
      api.setFileAttributes(entry.path().wstring(), 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  DosServices& dos() override { return *host; }
  const char* name() const override { return "Windows host over Win32"; }
  static inline int counter = 0;
  std::filesystem::path root;
  Win32System api;
  WinOutput output{api};
  std::unique_ptr<WinDos> host;
};
#endif

// The steps run in list order on one tree per subject, so a later step sees what an earlier one
// changed. EXPECT_EQ does not stop at a failure, and the trace tells which host it came from.
void runContract(const std::vector<ContractStep>& steps) {
  std::vector<std::unique_ptr<Subject>> subjects;
  subjects.push_back(std::make_unique<FakeSubject>());
#ifdef _WIN32
  subjects.push_back(std::make_unique<SystemSubject>());
#endif
  for (auto& subject : subjects) {
    SCOPED_TRACE(subject->name());
    for (const ContractStep& step : steps) {
      if (step.needsAttributes && !subject->attributesKept) continue;
      const std::vector<std::string>& out = subject->stepsLeftOut;
      if (std::find(out.begin(), out.end(), step.what) != out.end()) continue;
      EXPECT_EQ(step.run(subject->dos()), contractExpected(step, subject->dos())) << step.what;
    }
  }
}

// Each test builds new subjects, so deletions made in one never reach another.
TEST(WinContract, FindsWithTheirAttributeMasks) { runContract(findsWithTheirAttributeMasks()); }
TEST(WinContract, PathsResolveInEveryForm) { runContract(pathsResolveInEveryForm()); }
TEST(WinContract, CurrentDirectories) { runContract(currentDirectories()); }
TEST(WinContract, DeleteRemoveAndAttributeErrors) { runContract(deleteRemoveAndAttributeErrors()); }

}  // namespace
