// delver.exe under wine against the Linux build on the same trees of
// 8.3-valid names: standard output, standard error and the exit code of
// each command line must be the same bytes. The expected bytes come from
// the Linux build in the same run, so the two hosts cannot drift apart.
//
// Run by .ci/windows.sh, which gives the wine prefix (WINEPREFIX, HOME,
// WINEDEBUG), DELVER_WINE_ROOT (the Linux directory wine sees as T:) and
// DELVER_WINE_EXE (build-win/delver.exe). Each tail is passed to delver.exe
// from a .cmd file: wine rebuilds a command line from argv and quotes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/spawner.h"
#include "support/temp_tree.h"

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The Windows path of a directory below the root wine sees as T:.
std::string windowsPath(const std::string& root, const std::string& linuxPath) {
  std::string rest = linuxPath.substr(root.size());
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return "T:" + (rest.empty() ? std::string("\\") : rest);
}

void touch(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
  setFileTime(path, year, month, day, hour, minute, second, Clock::Utc);
}

// A file with content and a time (UTC), its directories made as needed.
void file(const std::string& root, const std::string& relative, const std::string& content, int year, int month,
          int day, int hour, int minute, int second) {
  std::string path = root + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  touch(path, year, month, day, hour, minute, second);
}

// Runs a .cmd file under wine's cmd.exe. Now and then (about one run in
// a hundred here) wine fails to start a program from the batch file
// ("Can't recognize ...", "ShellExecuteEx failed"); delver.exe never says
// either, so such a run is made again, at most twice.
ProcessResult runCmdFile(const std::string& windowsCmdPath, const Environment& env, const std::string& cwd) {
  ProcessResult r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = runExecutable("/usr/bin/wine", {"cmd", "/c", windowsCmdPath}, env, cwd);
    bool launchFailed = r.err.find("Can't recognize '") != std::string::npos ||
                        r.err.find("ShellExecuteEx failed") != std::string::npos;
    if (!launchFailed) break;
  }
  return r;
}

// The tree of every case below `root`: C: an empty directory, E: names
// that are all valid 8.3 names, so that both hosts show them as they are;
// every time fixed, directories last.
void buildTree(const std::string& root) {
  std::filesystem::create_directories(root + "/c");
  file(root, "e/ALPHA.TXT", "hello\r\n", 2021, 3, 4, 10, 20, 30);
  file(root, "e/BETA.DOC", std::string(1000, 'b'), 2019, 7, 8, 15, 0, 0);
  file(root, "e/GAMMA.EXE", "", 2020, 1, 1, 0, 0, 0);
  file(root, "e/RUN.BAT", "@echo off\r\n", 2022, 12, 31, 23, 59, 58);
  file(root, "e/READONLY.TXT", "ro", 2018, 5, 6, 7, 8, 10);
  file(root, "e/HIDDEN.TXT", "h", 2018, 5, 6, 7, 8, 12);
  file(root, "e/SUB/DELTA.TXT", "delta", 2023, 2, 28, 8, 0, 0);
  file(root, "e/SUB/DEEP/EPSILON.COM", std::string(70000, 'e'), 2017, 11, 12, 13, 14, 16);
  file(root, "e/OTHER/ZETA.TXT", "zeta", 2016, 6, 6, 6, 6, 6);
  file(root, "e/OTHER/ETA.DOC", "eta", 2015, 1, 2, 3, 4, 6);
  ::chmod((root + "/e/READONLY.TXT").c_str(), 0444);
  // The DOS attributes both hosts read from the same extended attribute.
  const char hidden[] = "0x22";
  ::setxattr((root + "/e/HIDDEN.TXT").c_str(), "user.DOSATTRIB", hidden, sizeof(hidden) - 1, 0);
  for (const char* d : {"e/SUB/DEEP", "e/SUB", "e/OTHER", "e", "c"}) touch(root + "/" + d, 2020, 2, 3, 4, 5, 6);
}

// One command line, with what it needs besides the tree.
struct Case {
  std::string tail;
  Environment env = {};
  bool pathToSub = false;  // PATH holds E:\SUB (WINEPATH for wine)
};

// Every listing mode, /S, filters, /O with &-codes, /B, /T, /K /Y, nothing
// found, bad switches, the help screens and the options of the host.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"E:*.*"},
      {"E:*.* /N"},
      {"E:*.* /W"},
      {"E:*.* /P"},
      {"E:*.* /L"},
      {"E:*.* /S"},
      {"E:*.* /A"},
      {"E:*.* /H"},
      {"E:*.* /H /A /N"},
      {"E:*.TXT"},
      {"E:*.TXT /N"},
      {"E:\\SUB\\*.*"},
      {"E:\\SUB\\*.* /N"},
      {"E:\\OTHER\\*.DOC /W"},
      {"E:A*.*"},
      {"E:????.DOC /N"},
      {"E:*.* /D+"},
      {"E:*.* /D- /N"},
      {"E:*.* /D+ /N"},
      {"E:*.* /F2"},
      {"E:*.* /F1 /N"},
      {"E:*.* /X /N"},
      {"E:*.* /0 /N"},
      {"E:*.* /S:10 /N"},
      {"E:*.* /S:,5 /N"},
      {"E:*.* /D:2020-01-01 /N"},
      {"E:*.* /D:,2019-12-31 /N"},
      {"E:*.* /T:10:00,16:00 /N"},
      {"E:*.* /12"},
      {"E:*.* /O:\"&F\""},
      {"E:*.* /O:\"&N &R &X &L &S\""},
      {"E:*.* /O:\"&D|&P|&A|&B\""},
      {"E:*.* /O:\"&#1 &#2 &#3\""},
      {"E:*.* /O:\"&W &Z &Q&E&&\""},
      {"E:*.TXT /B:\"TYPE\""},
      {"E:*.DOC /B2:\"COPY\""},
      {"E:*.TXT /D+ /B:\"DIR\""},
      {"E:*.* /NP /N"},
      {"E:*.* /S /H"},
      {"E:NOTHERE.*"},
      {"E:\\NOWHERE\\*.*"},
      {"Q:*.*"},
      {"E:*.* /ZZ"},
      {"E:*.* /D:2020-13-01"},
      {"E:*.* /S:x"},
      {"/?"},
      {"/D?"},
      {"/T?"},
      {"/S?"},
      {"/A?"},
      {"/B?"},
      {"/O?"},
      {"*.TXT /N"},
      {"E:*.* /N", {{"DELVER", "/D+"}}},
      {"DELTA.TXT /T /N", {}, true},
      {"*.TXT /T", {}, true},
      {"--help"},
      {"--version"},
      {"E:*.TXT /K /Y /N"},
      {"E:\\SUB\\*.* /K /Y"},
  };
  return all;
}

class WineRuns : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    root_ = variable("DELVER_WINE_ROOT");
    std::string exe = variable("DELVER_WINE_EXE");
    if (root_.empty() || exe.empty()) return;
    std::filesystem::create_directories(root_ + "/bin");
    std::filesystem::copy_file(exe, root_ + "/bin/delver.exe", std::filesystem::copy_options::overwrite_existing);
  }
  static std::string root_;
};

std::string WineRuns::root_;

std::vector<std::string> filesOf(const std::string& directory) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    out.push_back(entry.path().string().substr(directory.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The words of a tail as a Unix shell would hand them over (double quotes
// kept: the Linux build joins its arguments into the same tail).
std::vector<std::string> wordsOf(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char ch : tail) {
    if (ch == '"') quoted = !quoted;
    if (ch == ' ' && !quoted) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

TEST_P(WineRuns, SameBytesAsTheLinuxBuild) {
  if (root_.empty()) GTEST_SKIP() << "DELVER_WINE_ROOT and DELVER_WINE_EXE not set (run by .ci/windows.sh)";
  const Case& c = cases()[GetParam()];
  std::string caseDir = root_ + "/case" + std::to_string(GetParam());
  std::filesystem::remove_all(caseDir);

  std::string linuxRoot = caseDir + "/linux";
  buildTree(linuxRoot);
  Environment linuxEnv = c.env;
  linuxEnv["DELVER_DRIVES"] = "C=" + linuxRoot + "/c;E=" + linuxRoot + "/e";
  if (c.pathToSub) linuxEnv["PATH"] = linuxRoot + "/e/SUB";
  ProcessResult linux = runDelver(wordsOf(c.tail), linuxEnv, linuxRoot + "/c");

  std::string wineRoot = caseDir + "/wine";
  buildTree(wineRoot);
  std::string escaped;
  for (char ch : c.tail) escaped += ch == '%' ? std::string("%%") : std::string(1, ch);
  std::ofstream(caseDir + "/run.cmd", std::ios::binary)
      << "@T:\\bin\\delver.exe " << escaped << "\r\n@exit /b %ERRORLEVEL%\r\n";
  Environment wineEnv = c.env;
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "HOME"}) wineEnv[name] = variable(name);
  wineEnv["DELVER_DRIVES"] = "C=" + windowsPath(root_, wineRoot + "/c") + ";E=" + windowsPath(root_, wineRoot + "/e");
  // wine puts WINEPATH before the PATH of Windows, whose directories lie on
  // no drive of the map.
  if (c.pathToSub) wineEnv["WINEPATH"] = windowsPath(root_, wineRoot + "/e/SUB");
  ProcessResult wine = runCmdFile(windowsPath(root_, caseDir + "/run.cmd"), wineEnv, wineRoot + "/c");

  if (variable("DELVER_WINE_SHOW") == "1") std::cout << c.tail << "\n" << linux.out << linux.err;
  EXPECT_EQ(wine.out, linux.out) << c.tail;
  EXPECT_EQ(wine.err, linux.err) << c.tail;
  EXPECT_EQ(wine.exitCode, linux.exitCode) << c.tail;
  // What /K left behind.
  EXPECT_EQ(filesOf(wineRoot), filesOf(linuxRoot)) << c.tail;
  std::filesystem::remove_all(caseDir);
}

INSTANTIATE_TEST_SUITE_P(Table, WineRuns, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return "case" + std::to_string(info.param);
                         });

// /C through wine's cmd.exe: a real 8.3 name may hold '&', which cmd.exe
// would read as a second command; that item's command is refused with the
// one line, the others run, and DELVER_HOST_PATH names each item.
TEST_F(WineRuns, CommandsThroughCmdAndAnAmpersandName) {
  if (root_.empty()) GTEST_SKIP() << "DELVER_WINE_ROOT and DELVER_WINE_EXE not set (run by .ci/windows.sh)";
  std::string caseDir = root_ + "/cmd";
  std::filesystem::remove_all(caseDir);
  file(caseDir, "e/A&B.TXT", "x", 2020, 1, 1, 0, 0, 0);
  file(caseDir, "e/B.TXT", "y", 2020, 1, 1, 0, 0, 0);
  file(caseDir, "e/RUNNING.TXT", "", 2020, 1, 1, 0, 0, 0);
  std::filesystem::create_directories(caseDir + "/c");
  std::ofstream(caseDir + "/run.cmd", std::ios::binary)
      << "@T:\\bin\\delver.exe E:*.TXT /Y /C:\"echo item &F %%DELVER_HOST_PATH%%\"\r\n@exit /b %ERRORLEVEL%\r\n";
  Environment env;
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "HOME"}) env[name] = variable(name);
  env["DELVER_DRIVES"] = "C=" + windowsPath(root_, caseDir + "/c") + ";E=" + windowsPath(root_, caseDir + "/e");
  ProcessResult r = runCmdFile(windowsPath(root_, caseDir + "/run.cmd"), env, caseDir + "/c");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "Not run: the name of E:\\A&B.TXT would be read as shell syntax\n");
  std::string e = windowsPath(root_, caseDir + "/e");
  EXPECT_NE(r.out.find("item E:\\B.TXT " + e + "\\B.TXT\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("item E:\\RUNNING.TXT " + e + "\\RUNNING.TXT\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("item E:\\A"), std::string::npos) << r.out;
  std::filesystem::remove_all(caseDir);
}

// share/delver.cmd carries a go-to and SET back to the cmd.exe that called
// it, ends with delver.exe's exit code and leaves none of its variables.
TEST_F(WineRuns, TheWrapperCarriesGoToAndSetBackToCmd) {
  if (root_.empty()) GTEST_SKIP() << "DELVER_WINE_ROOT and DELVER_WINE_EXE not set (run by .ci/windows.sh)";
  std::string caseDir = root_ + "/wrapper";
  std::filesystem::remove_all(caseDir);
  file(caseDir, "e/SUB/DELTA.TXT", "d", 2020, 1, 1, 0, 0, 0);
  std::filesystem::create_directories(caseDir + "/c");
  std::filesystem::copy_file(DELVER_SOURCE_DIR "/share/delver.cmd", root_ + "/bin/delver.cmd",
                             std::filesystem::copy_options::overwrite_existing);
  std::string e = windowsPath(root_, caseDir + "/e");
  std::ofstream(caseDir + "/run.cmd", std::ios::binary)
      << "@echo off\r\n"
      << "call T:\\bin\\delver.cmd E:DELTA.TXT /GF >NUL\r\n"
      << "echo rc=%ERRORLEVEL% cd=%CD%\r\n"
      // CALL expands % once more: this line gives delver.cmd "50%% off", which
      // gives delver.exe "50% off".
      << "call T:\\bin\\delver.cmd E:DELTA.TXT /Y /C:\"SET SALE=50%%%% off\" >NUL\r\n"
      // (echo of a value with % in it loses the % under wine: set shows it.)
      << "echo rc=%ERRORLEVEL%\r\nset SALE\r\n"
      << "call T:\\bin\\delver.cmd E:NOTHERE.TXT >NUL\r\n"
      << "echo rc=%ERRORLEVEL% left=[%DELVER_SHELL_FILE%%DELVER_EXIT%]\r\n";
  Environment env;
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "HOME"}) env[name] = variable(name);
  env["DELVER_DRIVES"] = "C=" + windowsPath(root_, caseDir + "/c") + ";E=" + e;
  ProcessResult r = runCmdFile(windowsPath(root_, caseDir + "/run.cmd"), env, caseDir + "/c");
  EXPECT_EQ(r.out, "rc=0 cd=" + e + "\\SUB\r\nrc=0\r\nSALE=50% off\r\nrc=1 left=[]\r\n") << r.err;
  std::filesystem::remove_all(caseDir);
}

}  // namespace
