// The POSIX host's side of /C, SET and /G: the child's arguments and
// environment (through a recording spawner), the root environment store,
// the shell file's text and how it is written, sourced by a real shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/posix/child_spawner.h"
#include "host/posix/host_drives.h"
#include "host/posix/posix_host.h"
#include "host/posix/shell_file.h"
#include "support/run_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// Records each request and answers with a set outcome.
class RecordingSpawner : public ChildSpawner {
 public:
  ChildOutcome outcome;
  std::vector<ChildRequest> requests;
  ChildOutcome run(const ChildRequest& request) override {
    requests.push_back(request);
    return outcome;
  }
};

// A change of the current directory moves the test process too (the host
// follows the DOS current directory): put it back afterwards.
struct KeepWorkingDirectory {
  KeepWorkingDirectory() : saved(std::filesystem::current_path()) {}
  ~KeepWorkingDirectory() { std::filesystem::current_path(saved); }
  std::filesystem::path saved;
};

std::vector<uint8_t> tailOf(const std::string& text) {
  std::vector<uint8_t> tail = {uint8_t(text.size() + 2), '/', 'C'};
  tail.insert(tail.end(), text.begin(), text.end());
  tail.push_back(0x0D);
  return tail;
}

bool has(const Strings& strings, const std::string& s) {
  for (const std::string& x : strings) {
    if (x == s) return true;
  }
  return false;
}

bool hasName(const Strings& environment, const std::string& name) {
  for (const std::string& x : environment) {
    if (x.compare(0, name.size() + 1, name + "=") == 0) return true;
  }
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HostCommands, InterpreterArgumentsByKind) {
  EXPECT_EQ(interpreterArguments("/bin/sh", "ls -l"), Strings({"/bin/sh", "-c", "ls -l"}));
  EXPECT_EQ(interpreterArguments("/usr/bin/zsh", "x"), Strings({"/usr/bin/zsh", "-c", "x"}));
  EXPECT_EQ(interpreterArguments("fish", "x"), Strings({"fish", "-c", "x"}));
  EXPECT_EQ(interpreterArguments("/bin/busybox", "x"), Strings({"/bin/busybox", "sh", "-c", "x"}));
  EXPECT_EQ(interpreterArguments("/opt/dos/COMMAND.COM", "DIR /W"), Strings({"/opt/dos/COMMAND.COM", "/C", "DIR /W"}));
  EXPECT_EQ(interpreterArguments("/bin/shell", "x"), Strings({"/bin/shell", "/C", "x"}));
}

TEST(HostCommands, SpawnErrorsAsDosCodes) {
  EXPECT_EQ(dosErrorOfSpawn(ENOENT), 2);
  EXPECT_EQ(dosErrorOfSpawn(EACCES), 5);
  EXPECT_EQ(dosErrorOfSpawn(ENOEXEC), 11);
}

// The child: the command text, the host environment without the shell file
// but with the item's host path, started in the current directory's host
// directory.
TEST(HostCommands, TheChildGetsTheTextTheHostPathAndTheDirectory) {
  KeepWorkingDirectory keep;
  TempTree t;
  std::string item = t.file("Some Dir/it's \"q\".txt");
  ::setenv("DELVER_SHELL_FILE", (t.root() + "/shell").c_str(), 1);
  PosixOutput output(::open("/dev/null", O_WRONLY));
  PosixDos dos(output, mapOf("C=" + t.root()));
  ::unsetenv("DELVER_SHELL_FILE");
  RecordingSpawner spawner;
  dos.setSpawner(spawner);
  std::vector<uint8_t> tail = tailOf("wc -l \"$DELVER_HOST_PATH\"");
  ExecParameterBlock block;
  block.commandTail = tail.data();
  // The DOS path of the one file, through the aliases a find gives.
  FindEntry e;
  ASSERT_EQ(dos.findFirst("C:\\*.*", 0x16, e), dosOk);
  std::string directory = std::string("C:\\") + e.name;
  ASSERT_EQ(dos.findFirst((directory + "\\*.TXT").c_str(), 0x16, e), dosOk);
  std::string dosItem = directory + "\\" + e.name;
  block.itemPath = dosItem.c_str();
  EXPECT_EQ(dos.loadAndExecute("/bin/sh", block), dosOk);
  ASSERT_EQ(spawner.requests.size(), 1u);
  const ChildRequest& r = spawner.requests[0];
  EXPECT_EQ(r.arguments, Strings({"/bin/sh", "-c", "wc -l \"$DELVER_HOST_PATH\""}));
  EXPECT_TRUE(has(r.environment, "DELVER_HOST_PATH=" + item));
  EXPECT_TRUE(has(r.environment, "DELVER_HOST_DIR=" + t.root() + "/Some Dir"));
  EXPECT_FALSE(hasName(r.environment, "DELVER_SHELL_FILE"));
  EXPECT_EQ(r.directory, t.root());
  // After a change of directory the child starts there.
  EXPECT_EQ(dos.changeDirectory(directory.c_str()), dosOk);
  block.itemPath = nullptr;
  spawner.outcome.interrupted = true;
  EXPECT_EQ(dos.loadAndExecute("/bin/sh", block), dosOk);
  EXPECT_EQ(spawner.requests[1].directory, t.root() + "/Some Dir");
  EXPECT_FALSE(hasName(spawner.requests[1].environment, "DELVER_HOST_PATH"));
  EXPECT_EQ(dos.getChildReturnCode() >> 8, childEndedByCtrlC);
  spawner.outcome = {ENOEXEC, false, 0};
  EXPECT_EQ(dos.loadAndExecute("/bin/sh", block), 11);
}

TEST(HostCommands, StoreCapacity) {
  EXPECT_EQ(rootStoreCapacity(1), 32768u);
  EXPECT_EQ(rootStoreCapacity(28672), 32768u);
  EXPECT_EQ(rootStoreCapacity(30001), 34112u);  // 34,097 in whole paragraphs
  EXPECT_EQ(rootStoreCapacity(62000), 65520u);
  EXPECT_EQ(rootStoreCapacity(65520), 65520u);
  EXPECT_EQ(rootStoreCapacity(65521), 0u);
}

// The root environment exists only with a shell file to carry it back.
TEST(HostCommands, TheRootEnvironmentIsAStoreWhenThereIsAShellFile) {
  TempTree t;
  PosixOutput output(::open("/dev/null", O_WRONLY));
  {
    ::unsetenv("DELVER_SHELL_FILE");
    PosixDos dos(output, mapOf("C=" + t.root()));
    EXPECT_EQ(dos.readPspWord(dos.readPspWord(dos.getPsp(), 0x16), 0x2C), 0);
  }
  ::setenv("DELVER_SHELL_FILE", (t.root() + "/shell").c_str(), 1);
  PosixDos dos(output, mapOf("C=" + t.root()));
  ::unsetenv("DELVER_SHELL_FILE");
  uint16_t root = dos.readPspWord(dos.getPsp(), 0x16);
  EXPECT_EQ(dos.readPspWord(root, 0x16), root);
  uint16_t segment = dos.readPspWord(root, 0x2C);
  MemoryControlBlock mcb;
  ASSERT_TRUE(dos.readMemoryControlBlock(segment, mcb));
  EXPECT_EQ(mcb.owner, root);
  EXPECT_GE(size_t(mcb.paragraphs) * 16, 32768u);
  EXPECT_EQ(std::memcmp(dos.segmentBytes(segment), dos.environment(), 8), 0);
}

// Whatever the exit (here an abort's code 3), the effects so far reach the
// shell file: the cd of a go-to, the variables the store holds now.
TEST(HostCommands, EveryExitWritesTheEffectsSoFar) {
  KeepWorkingDirectory keep;
  TempTree t;
  t.dir("deep/er");
  std::string file = t.file("shell");
  ::setenv("DELVER_SHELL_FILE", file.c_str(), 1);
  ::setenv("DELVER_TEST_OLD", "1", 1);
  PosixOutput output(::open("/dev/null", O_WRONLY));
  PosixDos dos(output, mapOf("C=" + t.root()));
  ::unsetenv("DELVER_SHELL_FILE");
  ::unsetenv("DELVER_TEST_OLD");
  // What SET DELVER_TEST_OLD= and SET X=a'b leave in the store.
  uint8_t* store = dos.segmentBytes(dos.readPspWord(dos.readPspWord(dos.getPsp(), 0x16), 0x2C));
  ASSERT_NE(store, nullptr);
  std::string now;
  for (const char* s = dos.environment(); *s != '\0'; s += std::strlen(s) + 1) {
    if (std::strncmp(s, "DELVER_TEST_OLD=", 16) != 0) now += std::string(s) + '\0';
  }
  now += std::string("X=a'b\0\0", 7);
  std::memcpy(store, now.data(), now.size());
  EXPECT_EQ(dos.changeDirectory("C:\\DEEP\\ER"), dosOk);
  dos.terminate(3);
  EXPECT_EQ(readFile(file), "cd -- '" + t.root() + "/deep/er'\nexport X='a'\\''b'\nunset DELVER_TEST_OLD\n");
}

// A relative DELVER_SHELL_FILE names the file where the program started,
// also after a go-to moved the program's own directory.
TEST(HostCommands, ARelativeShellFileStaysWhereTheProgramStarted) {
  KeepWorkingDirectory keep;
  TempTree t;
  t.dir("deep");
  std::filesystem::current_path(t.root());
  ::setenv("DELVER_SHELL_FILE", "effects.sh", 1);
  PosixOutput output(::open("/dev/null", O_WRONLY));
  PosixDos dos(output, mapOf("C=" + t.root()));
  ::unsetenv("DELVER_SHELL_FILE");
  EXPECT_EQ(dos.changeDirectory("C:\\DEEP"), dosOk);
  dos.selectDrive(2);
  dos.terminate(0);
  EXPECT_EQ(readFile(t.root() + "/effects.sh"), "cd -- '" + t.root() + "/deep'\n");
  EXPECT_FALSE(std::filesystem::exists(t.root() + "/deep/effects.sh"));
}

// An environment too large for the store: SET finds no parent environment,
// but a go-to still reaches the shell.
TEST(HostCommands, AGoToReachesTheShellWhenTheEnvironmentIsTooLargeForTheStore) {
  KeepWorkingDirectory keep;
  TempTree t;
  t.dir("deep");
  std::string file = t.file("shell");
  ::setenv("DELVER_SHELL_FILE", file.c_str(), 1);
  ::setenv("DELVER_TEST_LARGE", std::string(70000, 'x').c_str(), 1);
  PosixOutput output(::open("/dev/null", O_WRONLY));
  PosixDos dos(output, mapOf("C=" + t.root()));
  ::unsetenv("DELVER_SHELL_FILE");
  ::unsetenv("DELVER_TEST_LARGE");
  EXPECT_EQ(dos.readPspWord(dos.readPspWord(dos.getPsp(), 0x16), 0x2C), 0);
  EXPECT_EQ(dos.changeDirectory("C:\\DEEP"), dosOk);
  dos.terminate(0);
  EXPECT_EQ(readFile(file), "cd -- '" + t.root() + "/deep'\n");
}

TEST(ShellFile, QuotingAndRefusedNames) {
  EXPECT_EQ(singleQuoted("plain"), "'plain'");
  EXPECT_EQ(singleQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(singleQuoted(""), "''");
  for (const char* name : {"PS1",      "PS4",      "PROMPT",        "RPROMPT",         "PROMPT_COMMAND", "ENV",
                           "BASH_ENV", "IFS",      "BASH_FUNC_X%%", "BASH_FUNC_LS",    "MY VAR",         "1X",
                           "",         "A-B",      "PS0",           "PROMPT2",         "PROMPT4",        "RPS1",
                           "RPS2",     "RPROMPT2", "SPROMPT",       "PROMPT_EOL_MARK", "ZDOTDIR",        "FPATH"}) {
    EXPECT_NE(refusedShellName(name), nullptr) << name;
  }
  // What the calling shell acts on: identity, mail, the logout timer, the
  // history, options, the BASH_ and ZSH_ families.
  for (const char* name : {"UID",        "EUID",        "GID",           "EGID",
                           "USERNAME",   "MAIL",        "MAILPATH",      "MAILCHECK",
                           "TMOUT",      "HISTFILE",    "HISTSIZE",      "HISTCONTROL",
                           "SHELLOPTS",  "BASHOPTS",    "GLOBIGNORE",    "POSIXLY_CORRECT",
                           "NULLCMD",    "READNULLCMD", "BASH_XTRACEFD", "BASH_COMPAT",
                           "ZSH_VERSION"}) {
    EXPECT_STREQ(refusedShellName(name), "is acted on by the shell") << name;
  }
  for (const char* name : {"X", "_", "PATH", "MY_VAR2", "PS5", "HOME", "TEMP", "TMP", "LANG", "LC_ALL", "LC_CTYPE",
                           "USER", "BASH", "ZSH", "MAILER", "UIDS", "HIS"}) {
    EXPECT_EQ(refusedShellName(name), nullptr) << name;
  }
}

TEST(ShellFile, ChangedVariables) {
  std::string before("A=1\0B=2\0C=3\0", 13);
  std::string now("A=1\0C=4\0D=\0", 12);
  std::vector<VariableChange> changes = changedVariables(before.data(), now.data());
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].name, "C");
  EXPECT_EQ(changes[0].value, "4");
  EXPECT_EQ(changes[1].name, "D");
  EXPECT_FALSE(changes[1].removed);
  EXPECT_EQ(changes[2].name, "B");
  EXPECT_TRUE(changes[2].removed);
}

TEST(ShellFile, PathBackInHostForm) {
  DosPathVariable start;
  start.made = {{"/usr/local/bin", "C:\\USR\\LOCAL\\BIN"}, {"/bin", "C:\\USR\\BIN"}};
  start.leftOut = {"bin", "/nowhere"};
  auto hostDirectory = [](const std::string& dos) { return dos == "C:\\OPT" ? std::string("/opt") : std::string(); };
  std::vector<std::string> warnings;
  EXPECT_EQ(hostPathValue("C:\\OPT;C:\\USR\\BIN;D:\\GONE;C:\\USR\\LOCAL\\BIN", start, hostDirectory, warnings),
            "/opt:/bin:/usr/local/bin:bin:/nowhere");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("D:\\GONE"), std::string::npos);
}

// Sourced by sh, bash and zsh, the file sets exactly the values, whatever
// they hold.
TEST(ShellFile, SafeToSourceWhateverTheValuesHold) {
  TempTree t;
  const std::string nasty =
      "it's \"q\" \\ \\\\' $(touch " + t.root() + "/PWNED) `touch " + t.root() + "/PWNED2` $HOME\nline two ;|&<>*?";
  std::vector<VariableChange> changes = {{"NASTY", false, nasty},
                                         {"GONE", true, ""},
                                         {"PS1", false, "$(touch " + t.root() + "/PWNED3)"},
                                         {"BAD NAME", false, "x"}};
  std::vector<std::string> warnings;
  std::string text = shellFileText(
      t.root() + "/a dir's", changes, [](const std::string& v) { return v; }, warnings);
  EXPECT_EQ(warnings.size(), 2u);
  std::string file = t.root() + "/shell";
  std::string error;
  ASSERT_TRUE(writeShellFile(file, text, error)) << error;
  t.dir("a dir's");
  std::ofstream(t.root() + "/check") << ". \"$1\"\nprintf %s \"$NASTY\" > \"$2\"\n"
                                        "printf '\\n%s|%s' \"$PWD\" \"${GONE-unset}\" >> \"$2\"\n";
  for (const char* shell : {"/bin/sh", "/bin/bash", "/usr/bin/zsh"}) {
    if (::access(shell, X_OK) != 0) continue;
    SCOPED_TRACE(shell);
    std::string out = t.root() + "/out";
    std::string command = std::string("GONE=1 ") + shell + " " + t.root() + "/check " + file + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(out), nasty + "\n" + t.root() + "/a dir's|unset");
  }
  for (const char* pwned : {"/PWNED", "/PWNED2", "/PWNED3"}) EXPECT_NE(::access((t.root() + pwned).c_str(), F_OK), 0);
}

TEST(ShellFile, WrittenWholeOnlyOverARegularFileOrNothing) {
  TempTree t;
  std::string error;
  std::string file = t.root() + "/shell";
  EXPECT_TRUE(writeShellFile(file, "cd -- '/'\n", error));  // absent
  EXPECT_EQ(readFile(file), "cd -- '/'\n");
  EXPECT_TRUE(writeShellFile(file, "unset X\n", error));  // a regular file, replaced
  EXPECT_EQ(readFile(file), "unset X\n");
  t.dir("adir");
  EXPECT_FALSE(writeShellFile(t.root() + "/adir", "x\n", error));
  std::string target = t.file("target", "keep");
  ASSERT_EQ(::symlink(target.c_str(), (t.root() + "/link").c_str()), 0);
  EXPECT_FALSE(writeShellFile(t.root() + "/link", "x\n", error));
  EXPECT_EQ(readFile(target), "keep");
  EXPECT_FALSE(writeShellFile(t.root() + "/nodir/shell", "x\n", error));
  // Nothing but the file itself is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(t.root())) entries += e.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(entries, 4);  // shell, adir, target, link
}

}  // namespace
