// The shell file for cmd.exe: its lines, its refusals, and what the host
// writes at the end of a run that went somewhere and SET variables.
#include <gtest/gtest.h>

#include "host/windows/cmd_shell_file.h"
#include "host/windows/win_console.h"
#include "host/windows/win_host.h"
#include "startup/startup.h"
#include "win/fake_win32.h"

// Pins down the text handed back to cmd.exe, first straight from cmdShellFileText, then as the
// file two whole runs leave behind. The first test compares both the returned lines and the
// warnings gathered in the caller's vector. The second runs the program over FakeWin32 and reads
// the result from its files map, where each write replaces the last.
TEST(CmdShellFile, LinesWithPercentsDoubledAndUnsafeTextLeftOut) {
  std::vector<std::string> warnings;
  std::vector<VariableChange> changes = {
      {"SALE", false, "50% off"}, {"GONE", true, ""},  {"PROMPT", false, "$G"},     {"BANG", false, "hi!"},
      {"QUOTE", false, "a\"b"},   {"A B", false, "x"}, {"ComSpec", false, "x.exe"}, {"DELVER_EXIT", false, "0"},
  };
  // Inside a batch file cmd.exe reads %% as one percent sign, so 50% off must be written 50%% off
  // to arrive unchanged. A removed variable becomes a set with nothing after the equals sign,
  // which deletes it.
  std::string text = cmdShellFileText("C:\\Program Files\\100% Tools", changes, warnings);
  EXPECT_EQ(text, "cd /d \"C:\\Program Files\\100%% Tools\"\r\nset \"SALE=50%% off\"\r\nset \"GONE=\"\r\n");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "SET of PROMPT not passed to cmd.exe: the name is read by cmd.exe or the wrapper",
                          "SET of BANG not passed to cmd.exe: the value holds \", !, CR or LF",
                          "SET of QUOTE not passed to cmd.exe: the value holds \", !, CR or LF",
                          "SET of A B not passed to cmd.exe: the name is no valid cmd.exe variable name",
                          "SET of ComSpec not passed to cmd.exe: the name is read by cmd.exe or the wrapper",
                          "SET of DELVER_EXIT not passed to cmd.exe: the name is read by cmd.exe or the wrapper",
                      }));
  warnings.clear();
  EXPECT_EQ(cmdShellFileText("C:\\a!b", {}, warnings), "");
  EXPECT_EQ(warnings.size(), 1u);
}

// A run with DELVER_SHELL_FILE: the go-to's directory by its Windows name,
// SET's change, written whole to the file.
TEST(CmdShellFile, TheHostWritesGoToAndSetAtTheEnd) {
  FakeWin32 api;
  api.add(L"C:\\Program Files\\Tool Box\\TOOL.EXE", win::fileAttributeArchive);
  // The add above made both directories without aliases, so their 8.3 names are given afterwards.
  api.find(L"C:\\Program Files")->alias = L"PROGRA~1";
  api.find(L"C:\\Program Files\\Tool Box")->alias = L"TOOLBO~1";
  api.setEnvironment({L"ComSpec=C:\\WINDOWS\\system32\\cmd.exe", L"DELVER_SHELL_FILE=C:\\T\\go.cmd", L"OLD=1"});
  WinOutput output(api);
  WinDos dos(api, output, windowsDriveMap(api));
  {
    WinBios bios(api, output, dos);
    EXPECT_EQ(runProgram(dos, bios, "TOOL.EXE /GF"), 0);
  }
  EXPECT_EQ(api.files[L"C:\\T\\go.cmd"], "cd /d \"C:\\Program Files\\Tool Box\"\r\n");

  // Same fake, new host: go.cmd still holds the first run's cd line, so the exact match below also
  // shows it was replaced, not appended to.
  WinOutput output2(api);
  WinDos dos2(api, output2, windowsDriveMap(api));
  {
    WinBios bios(api, output2, dos2);
    EXPECT_EQ(runProgram(dos2, bios, "TOOL.EXE /Y /C:\"SET NEW=5% more\""), 0);
  }
  EXPECT_EQ(api.files[L"C:\\T\\go.cmd"], "set \"NEW=5%% more\"\r\n");
}
