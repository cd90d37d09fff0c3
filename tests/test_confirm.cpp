// The Y/N/Q prompts, go-to (/G) and delete (/K) on the in-memory machine:
// every answer key, type-ahead, cancelling, the files-only rule, the
// messages and counters, and where the prompts go when output is redirected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_helpers.h"

namespace {

const std::string deleteAsk = "\rDelete this?  [Y/N/Q] ";
const std::string goToAsk = "\rGo there?  [Y/N/Q] ";
const std::string erased = "\r" + std::string(79, ' ') + "\r";
const std::string abortText = "\r\n   *** Abort ***\r\n";

// C:\A.TXT (10 bytes), C:\B.TXT (20 bytes), C:\SUB with C:\SUB\C.TXT (30
// bytes), on the console.
void threeFiles(MachineRun& m) {
  m.dos.stdoutIsConsole = true;
  m.dos.addFile("C:\\A.TXT", 10);
  m.dos.addFile("C:\\B.TXT", 20);
  m.dos.addDirectory("C:\\SUB");
  m.dos.addFile("C:\\SUB\\C.TXT", 30);
}

bool exists(MachineRun& m, const char* path) { return m.dos.lookup(path) != nullptr; }

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// One answer given at the first "Delete this?" prompt of C:\A.TXT; later
// prompts are answered N.
struct AnswerCase {
  const char* name;
  std::vector<RawKey> keys;
  bool deleted;  // C:\A.TXT is gone
  int exitCode;
  size_t prompts;  // "Delete this?" prompts shown in all
};

TEST(Confirm, EachAnswerKeyAtTheDeletePrompt) {
  const AnswerCase cases[] = {
      {"Y", {keyFor('Y')}, true, 0, 3},
      {"y", {keyFor('y')}, true, 0, 3},
      {"N", {keyFor('N')}, false, 0, 3},
      {"n", {keyFor('n')}, false, 0, 3},
      {"Enter, space and a digit are ignored", {keyFor('\r'), keyFor(' '), keyFor('7'), keyFor('y')}, true, 0, 3},
      {"C cancels the rest", {keyFor('C')}, false, 0, 1},
      {"c", {keyFor('c')}, false, 0, 1},
      {"F2 cancels as C", {scanKey(0x3C)}, false, 0, 1},
      {"Q aborts", {keyFor('Q')}, false, 3, 1},
      {"q", {keyFor('q')}, false, 3, 1},
      {"Esc", {keyFor('\x1b')}, false, 3, 1},
      {"F3", {scanKey(0x3D)}, false, 3, 1},
      {"Ctrl-Q", {ctrlKey('Q')}, false, 3, 1},
      {"Ctrl-C through the keyboard hook", {ctrlKey('C')}, false, 3, 1},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    threeFiles(m);
    for (const RawKey& key : c.keys) m.bios.answer(key);
    m.bios.answer("NN");
    EXPECT_EQ(m.run("*.TXT /N /K"), c.exitCode);
    EXPECT_EQ(!exists(m, "C:\\A.TXT"), c.deleted);
    EXPECT_TRUE(exists(m, "C:\\B.TXT"));
    EXPECT_TRUE(exists(m, "C:\\SUB\\C.TXT"));
    std::string out = m.dos.out() + m.dos.errorOutput;
    EXPECT_EQ(count(out, deleteAsk), c.prompts);
    EXPECT_EQ(out.find(abortText) != std::string::npos, c.exitCode == 3);
    if (c.exitCode == 0) {
      // Every prompt is erased, and the deletion shows in the summary's line.
      EXPECT_EQ(count(out, deleteAsk + erased), c.prompts);
      EXPECT_EQ(out.find("File deleted.\r\n") != std::string::npos, c.deleted);
      EXPECT_EQ(out.find("1 file deleted; total of sizes:  10 bytes") != std::string::npos, c.deleted);
    }
  }
}

TEST(Confirm, ExactTextOfADeleteRun) {
  MachineRun m;
  threeFiles(m);
  m.bios.answer("YN");
  m.bios.answer(keyFor('C'));
  EXPECT_EQ(m.run("*.TXT /N /K"), 0);
  EXPECT_EQ(m.dos.consoleOutput, "C:\\A.TXT\r\n" + deleteAsk + erased +
                                     "File deleted.\r\n"
                                     "C:\\B.TXT\r\n" +
                                     deleteAsk + erased + "C:\\SUB\\C.TXT\r\n" + deleteAsk + erased +
                                     "\r\n1 file deleted; total of sizes:  10 bytes     0.01 K\r\n");
  EXPECT_FALSE(exists(m, "C:\\A.TXT"));
  EXPECT_TRUE(exists(m, "C:\\B.TXT"));
}

// CR, n spaces, CR.
std::string erasedWith(size_t n) {
  std::string text(n + 2, ' ');
  text.front() = text.back() = '\r';
  return text;
}

// A screen narrower than a prompt: the prompt is cut to one column less than
// the width and its erase is as wide, so no part of it stays on screen.
TEST(Confirm, PromptsFitANarrowScreen) {
  const struct {
    uint16_t columns;
    std::string shown, erase;
  } cases[] = {
      {15, "\rDelete this?  ", erasedWith(14)},
      {23, deleteAsk, erasedWith(22)},
      {80, deleteAsk, erased},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    MachineRun m;
    threeFiles(m);
    m.bios.columns = c.columns;
    m.bios.answer("NNN");
    EXPECT_EQ(m.run("*.TXT /N /K"), 0);
    EXPECT_EQ(count(m.dos.consoleOutput, c.shown + c.erase), 3u);
    EXPECT_EQ(count(m.dos.consoleOutput, "Y/N"), c.columns > 15 ? 3u : 0u);
    for (unsigned row = 0; row < 25; ++row) EXPECT_EQ(m.bios.rowText(row).find("Delete"), std::string::npos) << row;
  }
}

TEST(Confirm, KeysTypedBeforeThePromptDoNotAnswerIt) {
  MachineRun m;
  threeFiles(m);
  m.bios.keys.push_back(0x1579);  // 'y' typed ahead
  m.bios.answer("NNN");
  EXPECT_EQ(m.run("*.TXT /N /K"), 0);
  EXPECT_TRUE(exists(m, "C:\\A.TXT"));
  EXPECT_TRUE(exists(m, "C:\\B.TXT"));
}

TEST(Confirm, CancelAtGoToListsTheRestWithoutPrompts) {
  MachineRun m;
  threeFiles(m);
  m.bios.answer("NC");
  EXPECT_EQ(m.run("*.TXT /N /G"), 0);
  std::string out = m.dos.consoleOutput;
  EXPECT_EQ(count(out, goToAsk), 2u);
  EXPECT_NE(out.find("C:\\SUB\\C.TXT\r\n"), std::string::npos);
  EXPECT_EQ(m.dos.getCurrentDrive(), 2);
  char directory[80];
  m.dos.getCurrentDirectory(3, directory, sizeof(directory));
  EXPECT_STREQ(directory, "");

  // Q at "Go there?" aborts; nothing is gone to.
  MachineRun q;
  threeFiles(q);
  q.bios.answer("NNq");
  EXPECT_EQ(q.run("*.TXT /N /G"), 3);
  q.dos.getCurrentDirectory(3, directory, sizeof(directory));
  EXPECT_STREQ(directory, "");
  EXPECT_EQ(q.dos.errorOutput, abortText);
}

// Where a go-to lands: the current drive and its directory afterwards.
struct GoToCase {
  const char* name;
  const char* tail;
  const char* answers;
  char drive;
  const char* directory;
  size_t prompts;
  const char* limitLine;
};

TEST(Confirm, GoToWithAndWithoutACount) {
  const GoToCase cases[] = {
      {"Y at the first file: its directory, the root", "*.TXT /N /G", "Y", 'C', "", 1,
       "   /G search ended; there may be more."},
      {"N, N, Y: the third file's directory", "*.TXT /N /G", "NNY", 'C', "SUB", 3,
       "   /G search ended; there may be more."},
      {"a directory is gone into itself", "SUB /N /G", "Y", 'C', "SUB", 1, "   /G search ended; there may be more."},
      {"/G3: the third item without a prompt", "*.TXT /N /G3", "", 'C', "SUB", 0,
       "   /F3 was specified; there may be more."},
      {"/GF: the first", "*.TXT /N /GF", "", 'C', "", 0, "   /F1 was specified; there may be more."},
      {"an item on D: makes D the current drive", "D:*.TXT /N /G", "Y", 'D', "DEEP\\ER", 1,
       "   /G search ended; there may be more."},
  };
  for (const GoToCase& c : cases) {
    SCOPED_TRACE(c.name);
    MachineRun m;
    threeFiles(m);
    m.dos.addFile("D:\\DEEP\\ER\\D.TXT");
    m.bios.answer(c.answers);
    EXPECT_EQ(m.run(c.tail), 0);
    EXPECT_EQ(char('A' + m.dos.getCurrentDrive()), c.drive);
    char directory[80];
    m.dos.getCurrentDirectory(uint8_t(c.drive - 'A' + 1), directory, sizeof(directory));
    EXPECT_STREQ(directory, c.directory);
    std::string out = m.dos.out();
    EXPECT_EQ(count(out, goToAsk), c.prompts);
    // Naked mode writes no count lines; /S shows them with the /G or /F line.
    MachineRun s;
    threeFiles(s);
    s.dos.addFile("D:\\DEEP\\ER\\D.TXT");
    s.bios.answer(c.answers);
    std::string tail = c.tail;
    tail.replace(tail.find("/N"), 2, "/S");
    EXPECT_EQ(s.run(tail), 0);
    EXPECT_NE(s.dos.out().find(std::string(c.limitLine) + "\r\n"), std::string::npos) << s.dos.out();
  }
}

TEST(Confirm, GoToTakesPrecedenceOverDelete) {
  MachineRun m;
  threeFiles(m);
  m.bios.answer("NNN");
  EXPECT_EQ(m.run("*.TXT /N /G /K"), 0);
  EXPECT_EQ(count(m.dos.consoleOutput, goToAsk), 3u);
  EXPECT_EQ(count(m.dos.consoleOutput, deleteAsk), 0u);
}

TEST(Confirm, DeleteOffersDirectoriesOnlyWhenTheCommandLineAsks) {
  MachineRun m;
  threeFiles(m);
  m.dos.addDirectory("C:\\EMPTY");
  m.bios.answer("YYYY");
  EXPECT_EQ(m.run("*.* /N /K"), 0);
  EXPECT_EQ(count(m.dos.consoleOutput, deleteAsk), 3u);  // the three files only
  EXPECT_TRUE(exists(m, "C:\\EMPTY"));
  EXPECT_TRUE(exists(m, "C:\\SUB"));

  MachineRun d;
  threeFiles(d);
  d.dos.addDirectory("C:\\EMPTY");
  d.bios.answer("YY");
  EXPECT_EQ(d.run("*.* /N /K /D+"), 0);
  EXPECT_EQ(d.dos.consoleOutput, "C:\\SUB\r\n" + deleteAsk + erased +
                                     "Directory not empty, or Access denied\r\n"
                                     "C:\\EMPTY\r\n" +
                                     deleteAsk + erased +
                                     "Directory removed.\r\n"
                                     "\r\n1 directory removed.\r\n");
  EXPECT_FALSE(exists(d, "C:\\EMPTY"));
  EXPECT_TRUE(exists(d, "C:\\A.TXT"));

  // DELVER=/D+ does not lift the files-only rule.
  MachineRun v;
  threeFiles(v);
  v.dos.setEnvironment({"DELVER=/D+"});
  v.bios.answer("YYY");
  EXPECT_EQ(v.run("*.* /N /K"), 0);
  EXPECT_EQ(count(v.dos.consoleOutput, deleteAsk), 3u);
  EXPECT_TRUE(exists(v, "C:\\SUB"));
}

TEST(Confirm, DeleteWithYIsSilentAndCounted) {
  MachineRun m;
  threeFiles(m);
  m.dos.addFile("C:\\RO.TXT", 5, 0, 0, attrReadOnly | attrHidden);
  EXPECT_EQ(m.run("*.TXT /N /K /Y"), 0);
  EXPECT_EQ(m.dos.consoleOutput,
            "C:\\A.TXT\r\nC:\\B.TXT\r\nC:\\RO.TXT\r\nC:\\SUB\\C.TXT\r\n"
            "\r\n4 files deleted; total of sizes:  65 bytes     0.06 K\r\n");
  EXPECT_EQ(m.bios.reads, 0u);
  for (const char* path : {"C:\\A.TXT", "C:\\B.TXT", "C:\\RO.TXT", "C:\\SUB\\C.TXT"}) {
    EXPECT_FALSE(exists(m, path)) << path;
  }
  EXPECT_TRUE(exists(m, "C:\\SUB"));
}

TEST(Confirm, FailedDeletionsAreReportedAndTheRunGoesOn) {
  MachineRun m;
  threeFiles(m);
  m.dos.addDirectory("C:\\FULL");
  m.dos.addFile("C:\\FULL\\X.DAT");
  m.dos.deleteErrors["C:\\A.TXT"] = dosAccessDenied;
  m.dos.deleteErrors["C:\\B.TXT"] = 19;
  EXPECT_EQ(m.run("C:\\ /N /K /Y /D"), 0);
  EXPECT_EQ(m.dos.consoleOutput,
            "C:\\A.TXT\r\nAccess denied\r\n"
            "C:\\B.TXT\r\nUnable to delete:  DOS error 19\r\n"
            "C:\\SUB\r\nDirectory not empty, or Access denied\r\n"
            "C:\\FULL\r\nDirectory not empty, or Access denied\r\n"
            "C:\\SUB\\C.TXT\r\nC:\\FULL\\X.DAT\r\n"
            "\r\n2 files deleted; total of sizes:  30 bytes     0.03 K\r\n");
  EXPECT_TRUE(exists(m, "C:\\A.TXT"));
}

// Where the host deletes read-only entries as they are, the delete clears
// nothing: a refused delete leaves the attributes as they were. Where it does
// not, they are cleared first and stay cleared when the delete then fails.
TEST(Confirm, AttributesAreClearedOnlyWhereTheHostNeedsIt) {
  struct Case {
    bool asIs;
    uint8_t refusedAfter;  // the refused file's attributes after the run
  };
  const Case cases[] = {{false, 0}, {true, attrReadOnly | attrHidden}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asIs ? "deletes read-only as is" : "clears first");
    MachineRun m;
    m.dos.deletesReadOnly = c.asIs;
    m.dos.addFile("C:\\RO.TXT", 5, 0, 0, attrReadOnly | attrHidden);
    m.dos.addFile("C:\\REFUSED.TXT", 7, 0, 0, attrReadOnly | attrHidden);
    m.dos.addDirectory("C:\\RODIR", attrDirectory | attrReadOnly);
    m.dos.deleteErrors["C:\\REFUSED.TXT"] = 19;
    EXPECT_EQ(m.run("C:\\ /N /K /Y /D"), 0);
    EXPECT_EQ(m.dos.out(),
              "C:\\RO.TXT\r\nC:\\REFUSED.TXT\r\nUnable to delete:  DOS error 19\r\n"
              "C:\\RODIR\r\n"
              "\r\n1 file deleted; total of sizes:  5 bytes     0.00 K\r\n"
              "1 directory removed.\r\n");
    EXPECT_FALSE(exists(m, "C:\\RO.TXT"));
    EXPECT_FALSE(exists(m, "C:\\RODIR"));
    ASSERT_NE(m.dos.lookup("C:\\REFUSED.TXT"), nullptr);
    EXPECT_EQ(m.dos.lookup("C:\\REFUSED.TXT")->attribute, c.refusedAfter);
  }
}

TEST(Confirm, BytesDeletedPassFourGibibytes) {
  MachineRun m;
  m.dos.addFile("C:\\BIG1.DAT", 0xFFFFFFFF);
  m.dos.addFile("C:\\BIG2.DAT", 0xFFFFFFFF);
  EXPECT_EQ(m.run("*.DAT /N /K /Y"), 0);
  EXPECT_NE(m.dos.out().find("2 files deleted; total of sizes:  8,589,934,590 bytes"), std::string::npos)
      << m.dos.out();
}

TEST(Confirm, PromptsGoToTheConsoleWhenOutputIsRedirected) {
  MachineRun m;
  threeFiles(m);
  m.dos.stdoutIsConsole = false;
  m.bios.answer("YNN");
  EXPECT_EQ(m.run("*.TXT /S /K"), 0);
  EXPECT_EQ(m.dos.fileOutput, "");
  const std::string& shown = m.dos.consoleOutput;
  // /S became the Normal listing, one line per item above its prompt.
  EXPECT_NE(shown.find("   a.txt "), std::string::npos) << shown;
  EXPECT_EQ(count(shown, deleteAsk), 3u);
  EXPECT_NE(shown.find("File deleted.\r\n"), std::string::npos);
  EXPECT_NE(shown.find("1 file deleted"), std::string::npos);

  MachineRun y;
  threeFiles(y);
  y.dos.stdoutIsConsole = false;
  EXPECT_EQ(y.run("*.TXT /N /K /Y"), 0);
  EXPECT_EQ(y.dos.consoleOutput, "");
  EXPECT_NE(y.dos.fileOutput.find("3 files deleted"), std::string::npos);
}

TEST(Confirm, AnAnswerRestartsThePageCount) {
  // 30 items of one line each on a page of 22: each answer starts the count
  // again, so the pager never prompts.
  MachineRun m;
  m.dos.stdoutIsConsole = true;
  for (int i = 10; i < 40; ++i) m.dos.addFile("C:\\F" + std::to_string(i) + ".TXT");
  m.bios.answer(std::string(30, 'N'));
  EXPECT_EQ(m.run("*.TXT /N /K"), 0);
  EXPECT_EQ(count(m.dos.consoleOutput, deleteAsk), 30u);
  EXPECT_EQ(count(m.dos.consoleOutput, "<Space> scroll page"), 0u);
}

}  // namespace
