// The Windows host against the fake of its seam: what wine cannot show
// (NTFS "~1" aliases, volumes without aliases, junctions, drive kinds,
// exact attributes, entry order, time zones, long paths, code pages,
// children) and the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dos_date.h"
#include "host/windows/win_console.h"
#include "host/windows/win_host.h"
#include "startup/startup.h"
#include "win/fake_win32.h"

namespace {

using win::fileAttributeArchive, win::fileAttributeDirectory, win::fileAttributeHidden, win::fileAttributeReadOnly,
    win::fileAttributeSystem;

// A host over the fake, made once the test has set the fake up.
struct Host {
  explicit Host(FakeWin32& api) : api(api), output(api), dos(api, output, windowsDriveMap(api)) {}
  // Find First and Find Next in full: the names, in the order found.
  std::vector<std::string> names(const char* pattern, uint8_t attributes = 0x16) {
    std::vector<std::string> out;
    FindEntry e;
    for (uint16_t r = dos.findFirst(pattern, attributes, e); r == dosOk; r = dos.findNext(e)) out.push_back(e.name);
    return out;
  }
  // One whole run with standard output in the fake's handle 1.
  int run(const std::string& tail) {
    WinBios bios(api, output, dos);
    int code = runProgram(dos, bios, tail);
    output.flush();
    return code;
  }
  FakeWin32& api;
  WinOutput output;
  WinDos dos;
};

TEST(WinHost, NamesFromWindowsAliasesInTheOrderGiven) {
  FakeWin32 api;
  api.directory(L"C:\\Long Folder Name", L"LONGFO~1");
  api.add(L"C:\\readme.txt");  // valid 8.3 in lower case: NTFS gives no alias
  api.add(L"C:\\Meeting Minutes.txt", fileAttributeArchive, L"MEETIN~1.TXT");
  api.add(L"C:\\Long Folder Name\\Inner File.doc", fileAttributeArchive, L"INNERF~1.DOC");
  Host h(api);
  EXPECT_EQ(h.names("C:\\*.*"), (std::vector<std::string>{"LONGFO~1", "README.TXT", "MEETIN~1.TXT"}));
  EXPECT_EQ(h.names("C:\\LONGFO~1\\*.DOC"), (std::vector<std::string>{"INNERF~1.DOC"}));
  EXPECT_EQ(h.names("C:\\LONGFO~1\\*.*"), (std::vector<std::string>{".", "..", "INNERF~1.DOC"}));
  char longPath[260];
  ASSERT_TRUE(h.dos.getLongPathName("C:\\LONGFO~1\\INNERF~1.DOC", longPath, sizeof(longPath)));
  EXPECT_STREQ(longPath, "C:\\Long Folder Name\\Inner File.doc");
}

// 8.3 creation off: the host's own aliases, and paths through them.
TEST(WinHost, AVolumeWithoutAliasesGetsTheHostsOwn) {
  FakeWin32 api;
  api.drive(L'D');
  api.add(L"D:\\Meeting Minutes.txt");
  api.add(L"D:\\Another long name.doc");
  api.add(L"D:\\Project Files\\notes.txt");
  Host h(api);
  EXPECT_EQ(h.names("D:\\*.*"), (std::vector<std::string>{"MEETIN~1.TXT", "ANOTHE~1.DOC", "PROJEC~1"}));
  EXPECT_EQ(h.names("D:\\PROJEC~1\\*.*"), (std::vector<std::string>{".", "..", "NOTES.TXT"}));
  EXPECT_EQ(h.dos.hostPathOf("D:\\PROJEC~1\\NOTES.TXT"), L"D:\\Project Files\\notes.txt");
  EXPECT_EQ(h.dos.deleteFile("D:\\MEETIN~1.TXT"), dosOk);
  EXPECT_EQ(api.find(L"D:\\Meeting Minutes.txt"), nullptr);

  // Named before any listing of its directory: read then.
  Host fresh(api);
  EXPECT_EQ(fresh.dos.hostPathOf("D:\\PROJEC~1\\NOTES.TXT"), L"D:\\Project Files\\notes.txt");
  EXPECT_EQ(fresh.run("D:*.* /N"), 0);
  EXPECT_EQ(api.written[1], "D:\\ANOTHE~1.DOC\r\nD:\\PROJEC~1\r\nD:\\PROJEC~1\\NOTES.TXT\r\n");
}

// A junction back to its own drive (like "Application Data" under
// AppData\Local): listed, never entered, even when hidden and system are
// asked for.
TEST(WinHost, JunctionsAreNeverEntered) {
  FakeWin32 api;
  api.add(L"C:\\Users\\me\\file.txt");
  FakeEntry& junction = api.add(
      L"C:\\Users\\me\\Application Data",
      fileAttributeDirectory | fileAttributeHidden | fileAttributeSystem | win::fileAttributeReparsePoint, L"APPLIC~1");
  junction.reparseTag = win::reparseTagMountPoint;
  FakeEntry& link = api.add(L"C:\\Users\\me\\Link", fileAttributeDirectory | win::fileAttributeReparsePoint);
  link.reparseTag = win::reparseTagSymlink;
  Host h(api);
  EXPECT_EQ(h.run("C:*.* /N"), 0);
  EXPECT_EQ(
      api.written[1],
      "C:\\USERS\r\nC:\\USERS\\ME\r\nC:\\USERS\\ME\\FILE.TXT\r\nC:\\USERS\\ME\\APPLIC~1\r\nC:\\USERS\\ME\\LINK\r\n");
  // Entered, it would lead back to C:\ and list itself again and again.
  api.written[1].clear();
  Host hidden(api);
  EXPECT_EQ(hidden.run("C:*.* /H /N"), 0);
  EXPECT_EQ(api.written[1], "C:\\USERS\\ME\\APPLIC~1\r\n");
}

TEST(WinHost, AttributesExactlyAsStoredAndTheHiddenLeftOut) {
  FakeWin32 api;
  api.add(L"C:\\PLAIN.TXT", 0);  // no archive bit: wine would always set it
  api.add(L"C:\\RO.TXT", fileAttributeReadOnly | fileAttributeArchive);
  api.add(L"C:\\SECRET.TXT", fileAttributeHidden | fileAttributeArchive);
  api.add(L"C:\\BOOT.SYS", fileAttributeSystem);
  Host h(api);
  EXPECT_EQ(h.names("C:\\*.*", attrDirectory), (std::vector<std::string>{"PLAIN.TXT", "RO.TXT"}));
  FindEntry e;
  std::vector<uint8_t> bits;
  for (uint16_t r = h.dos.findFirst("C:\\*.*", 0x16, e); r == dosOk; r = h.dos.findNext(e)) {
    h.dos.completeFindEntry(e);
    bits.push_back(e.attribute);
  }
  EXPECT_EQ(bits, (std::vector<uint8_t>{0x00, 0x21, 0x22, 0x04}));
  EXPECT_EQ(h.dos.setFileAttributes("C:\\PLAIN.TXT", attrReadOnly | attrArchive), dosOk);
  EXPECT_EQ(api.find(L"C:\\PLAIN.TXT")->attributes, fileAttributeReadOnly | fileAttributeArchive);
}

// NTFS keeps UTC: a winter time and a summer time each with the rules of
// their date. FAT keeps local time, turned to UTC with today's bias: turned
// back with it.
TEST(WinHost, DatesByTheZoneRulesOfTheirDateOrTodaysBiasOnFat) {
  FakeWin32 api;
  api.add(L"C:\\WINTER.TXT", fileAttributeArchive, L"", 0, fileTimeOf(2024, 1, 15, 12, 0, 0));
  api.add(L"C:\\SUMMER.TXT", fileAttributeArchive, L"", 0, fileTimeOf(2024, 7, 15, 12, 0, 0));
  api.drive(L'A').fileSystem = L"FAT";
  api.drive(L'A').type = win::driveRemovable;
  api.add(L"A:\\WINTER.TXT", fileAttributeArchive, L"", 0, fileTimeOf(2024, 1, 15, 12, 0, 0));
  api.add(L"C:\\OLD.TXT", fileAttributeArchive, L"", 0, fileTimeOf(1975, 1, 1, 0, 0, 0));
  Host h(api);
  struct Case {
    const char* path;
    unsigned hour;
  } cases[] = {{"C:\\WINTER.TXT", 12}, {"C:\\SUMMER.TXT", 13}, {"A:\\WINTER.TXT", 13}};
  for (const Case& c : cases) {
    FindEntry e;
    ASSERT_EQ(h.dos.findFirst(c.path, 0, e), dosOk) << c.path;
    h.dos.completeFindEntry(e);
    EXPECT_EQ(unpackTime(e.time).hours, c.hour) << c.path;
  }
  FindEntry old;
  ASSERT_EQ(h.dos.findFirst("C:\\OLD.TXT", 0, old), dosOk);
  h.dos.completeFindEntry(old);
  EXPECT_EQ(old.date, packDate(1980, 1, 1));
}

TEST(WinHost, PathsPast259CharactersGoThroughTheLongForm) {
  FakeWin32 api;
  std::wstring deep = L"C:";
  std::string dosDeep = "C:";
  for (int i = 0; i < 30; ++i) {
    deep += L"\\DIRECTRY";
    dosDeep += "\\DIRECTRY";
    api.directory(deep);
  }
  api.add(deep + L"\\END.TXT");
  Host h(api);
  EXPECT_EQ(h.names((dosDeep + "\\*.*").c_str()), (std::vector<std::string>{".", "..", "END.TXT"}));
  EXPECT_EQ(api.pathsAsked.back().rfind(L"\\\\?\\C:\\DIRECTRY", 0), 0u);
  EXPECT_EQ(h.dos.deleteFile((dosDeep + "\\END.TXT").c_str()), dosOk);
}

TEST(WinHost, DriveKinds) {
  FakeWin32 api;
  api.drive(L'A').type = win::driveRemovable;
  api.drive(L'E').type = win::driveCdRom;
  api.drive(L'E').media = false;
  api.drive(L'N').type = win::driveRemote;
  api.drive(L'N').network = L"\\\\server\\share";
  api.drive(L'S').dosDevice = L"\\??\\C:\\work";
  Host h(api);
  uint16_t value = 0;
  EXPECT_TRUE(h.dos.ioctlIsRemovable(1, value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(h.dos.ioctlIsRemovable(3, value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(h.dos.getFreeDiskSpace(5), 0xFFFF);  // no disc
  EXPECT_NE(h.dos.getFreeDiskSpace(3), 0xFFFF);
  EXPECT_TRUE(h.dos.ioctlIsRemote(14, value));
  EXPECT_EQ(value, 0x1000);
  EXPECT_TRUE(h.dos.ioctlIsRemote(19, value));
  EXPECT_EQ(value, 0x8000);
  char local[16], network[128];
  ASSERT_TRUE(h.dos.getRedirectionListEntry(0, local, network));
  EXPECT_STREQ(local, "N:");
  EXPECT_STREQ(network, "\\\\server\\share");
  EXPECT_FALSE(h.dos.getRedirectionListEntry(1, local, network));
  EXPECT_EQ(h.dos.getFreeDiskSpace(2), 0xFFFF);  // B: is no drive
}

TEST(WinHost, EnvironmentWithUpperCaseNamesAndPathIn83Form) {
  FakeWin32 api;
  api.directory(L"C:\\Program Files", L"PROGRA~1");
  api.directory(L"C:\\Program Files\\Tool Box", L"TOOLBO~1");
  api.setEnvironment({L"=C:=C:\\", L"ComSpec=C:\\WINDOWS\\system32\\cmd.exe",
                      L"Path=C:\\Program Files\\Tool Box;C:\\Missing;c:\\program files\\tool box",
                      L"windir=C:\\WINDOWS"});
  Host h(api);
  std::vector<std::string> variables;
  for (const char* v = h.dos.environment(); *v != '\0'; v += std::strlen(v) + 1) variables.emplace_back(v);
  EXPECT_EQ(variables, (std::vector<std::string>{"COMSPEC=C:\\WINDOWS\\system32\\cmd.exe",
                                                 "PATH=C:\\PROGRA~1\\TOOLBO~1", "WINDIR=C:\\WINDOWS"}));
}

TEST(WinHost, ChildrenThroughComspecSlashC) {
  FakeWin32 api;
  api.add(L"C:\\Program Files\\Some File.txt", fileAttributeArchive, L"SOMEFI~1.TXT");
  api.setEnvironment({L"ComSpec=C:\\WINDOWS\\system32\\cmd.exe", L"DELVER_HOST_PATH=stale"});
  api.directory(L"C:\\WINDOWS");
  Host h(api);
  uint8_t tail[] = "\x0E/Cecho it &F\r";
  ExecParameterBlock block;
  block.commandTail = tail;
  block.itemPath = "C:\\PROGRA~1\\SOMEFI~1.TXT";
  api.childExitCode = 3;
  EXPECT_EQ(h.dos.loadAndExecute("C:\\WINDOWS\\system32\\cmd.exe", block), dosOk);
  ASSERT_EQ(api.children.size(), 1u);
  EXPECT_EQ(api.children[0].commandLine, L"\"C:\\WINDOWS\\system32\\cmd.exe\" /C echo it &F");
  const std::wstring& env = api.children[0].environment;
  std::wstring nul(1, L'\0');
  EXPECT_NE(env.find(nul + L"DELVER_HOST_PATH=C:\\Program Files\\Some File.txt" + nul), std::wstring::npos);
  EXPECT_NE(env.find(nul + L"DELVER_HOST_DIR=C:\\Program Files" + nul), std::wstring::npos);
  EXPECT_EQ(env.find(L"stale"), std::wstring::npos);
  EXPECT_EQ(h.dos.getChildReturnCode(), 3);
  api.childExitCode = win::statusControlCExit;
  h.dos.loadAndExecute("C:\\WINDOWS\\system32\\cmd.exe", block);
  EXPECT_EQ(h.dos.getChildReturnCode() >> 8, childEndedByCtrlC);
  api.childStartError = win::errorFileNotFound;
  EXPECT_EQ(h.dos.loadAndExecute("C:\\NONE.EXE", block), dosFileNotFound);
}

TEST(WinHost, CountryFromTheLocale) {
  FakeWin32 api;
  api.locale = {{win::localeIDate, L"1"}, {win::localeSThousand, L"."}, {win::localeSDecimal, L","},
                {win::localeSDate, L"."}, {win::localeSTime, L":"},     {win::localeITime, L"1"}};
  Host h(api);
  uint8_t buffer[34];
  ASSERT_TRUE(h.dos.getCountryInformation(buffer));
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[7], '.');
  EXPECT_EQ(buffer[9], ',');
  EXPECT_EQ(buffer[0x0B], '.');
  EXPECT_EQ(buffer[0x0D], ':');
  EXPECT_EQ(buffer[0x11], 1);
  api.locale[win::localeSThousand] = L"\u00A0";  // a no-break space counts as a space
  ASSERT_TRUE(h.dos.getCountryInformation(buffer));
  EXPECT_EQ(buffer[7], ' ');
}

// A long name the OEM code page cannot hold is shown by its 8.3 name, and
// only that component; one it holds comes in its bytes.
TEST(WinHost, LongNamesInTheCodePage) {
  FakeWin32 api;
  api.directory(L"C:\\Caf\u00E9 Men\u00FC", L"CAFMEN~1");
  api.add(L"C:\\Caf\u00E9 Men\u00FC\\\u0416urnal.txt", fileAttributeArchive, L"URNAL~1.TXT");
  Host h(api);
  char longPath[260];
  ASSERT_TRUE(h.dos.getLongPathName("C:\\CAFMEN~1\\URNAL~1.TXT", longPath, sizeof(longPath)));
  EXPECT_STREQ(longPath, "C:\\Caf\x82 Men\x81\\URNAL~1.TXT");
}

TEST(WinHost, DriveVariableMapsLettersToDirectories) {
  FakeWin32 api;
  api.directory(L"C:\\trees\\one");
  api.add(L"C:\\trees\\one\\A.TXT");
  WinDriveMap map;
  std::string bad;
  ASSERT_TRUE(driveMapFromVariable(api, L"X=C:\\trees\\one;Y=trees,removable", L"C:\\", map, bad));
  EXPECT_EQ(map.drives[23].root, L"C:\\trees\\one");
  EXPECT_EQ(map.drives[24].root, L"C:\\trees");
  EXPECT_TRUE(map.drives[24].removable);
  WinOutput output(api);
  WinDos dos(api, output, map);
  FindEntry e;
  ASSERT_EQ(dos.findFirst("X:\\*.*", 0x16, e), dosOk);
  EXPECT_STREQ(e.name, "A.TXT");  // a drive's root has no "." and ".."
  EXPECT_FALSE(driveMapFromVariable(api, L"1=C:\\x", L"C:\\", map, bad));
  EXPECT_EQ(bad, "1=C:\\x");
}

// --- The console ---

struct Console {
  Console() {
    api.kinds[1] = win::HandleKind::Console;
    host = std::make_unique<Host>(api);
    bios = std::make_unique<WinBios>(api, host->output, host->dos);
  }
  FakeWin32 api;
  std::unique_ptr<Host> host;
  std::unique_ptr<WinBios> bios;
};

TEST(WinConsole, ColoursRowsAndModesPutBack) {
  Console c;
  c.api.screen.windowTop = 10;
  c.api.screen.windowBottom = 39;  // a window of 30 rows on a larger buffer
  uint8_t state[64];
  ASSERT_TRUE(c.bios->getFunctionalityState(state));
  EXPECT_EQ(state[0x05], 80);
  EXPECT_EQ(state[0x22], 30);
  EXPECT_EQ(c.api.modes[4] & 0x07, 0u);  // no processed, line or echo input
  EXPECT_EQ(c.api.modes[3] & 0x02, 0u);  // no wrap at the end of a line
  for (char ch : std::string("Hi")) c.bios->teletype(uint8_t(ch), 0, 0x1E);
  c.bios->writeCharAndAttribute('*', 0, 0x4F, 3);
  EXPECT_EQ(c.api.screenLine(0), L"Hi***");
  EXPECT_EQ(c.api.cellAttributes[0], 0x1E);
  EXPECT_EQ(c.api.cellAttributes[2], 0x4F);
  EXPECT_EQ(c.bios->readCharAndAttribute(0), 0x4F00 | '*');
  c.api.screen.windowBottom = 34;  // resized
  EXPECT_EQ(c.bios->currentRows(), 25);
  c.bios->restoreConsole();
  EXPECT_EQ(c.api.modes[4], 0x07u);
  EXPECT_EQ(c.api.modes[3], 0x03u);
  EXPECT_EQ(c.api.screen.attributes, 0x07);
}

TEST(WinConsole, KeysFromInputRecordsAndCtrlCFromTheHandler) {
  Console c;
  ASSERT_NE(c.api.ctrlHandler, nullptr);
  EXPECT_FALSE(c.api.ctrlHandler(0));  // no key read yet: Ctrl-C ends the run as usual
  c.api.typeKey(0x39, L' ');           // Space
  c.api.typeKey(0x1C, L'\r');          // Enter
  c.api.typeKey(0x01, L'\x1B');        // Esc
  c.api.typeKey(0x15, L'Y', 0x10);     // Shift+Y
  c.api.typeKey(0x2A, 0, 0x10);        // Shift alone types nothing
  c.api.typeKey(0x1A, L'\u00FC');      // a German keyboard's u-umlaut
  EXPECT_TRUE(c.bios->keystrokeWaiting());
  EXPECT_EQ(c.bios->readKeystroke(), 0x3920);
  EXPECT_EQ(c.bios->readKeystroke(), 0x1C0D);
  EXPECT_EQ(c.bios->readKeystroke(), 0x011B);
  EXPECT_EQ(c.bios->readKeystroke(), 0x1559);
  EXPECT_EQ(c.bios->readKeystroke() & 0xFF, 0x81);  // its byte in code page 437
  EXPECT_FALSE(c.bios->keystrokeWaiting());
  EXPECT_TRUE(c.api.ctrlHandler(0));  // Ctrl-C: taken, a key
  EXPECT_TRUE(c.bios->keystrokeWaiting());
  EXPECT_EQ(c.bios->readKeystroke(), 0x2E03);
  EXPECT_TRUE(c.api.ctrlHandler(1));  // Ctrl-Break: the empty keystroke
  EXPECT_EQ(c.bios->readKeystroke(), 0x0000);
}

}  // namespace
