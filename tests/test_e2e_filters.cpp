/*
 * Runs the built program against small real trees mapped to drive C: and checks which entries its
 * date, time, size, attribute and type switches let through. The fixture builds a fresh dated tree
 * for each of its tests, and table rows inside a test share that tree, so the runs must leave it
 * unchanged. Two further tests build their own trees, one for extended attributes and one for
 * dates counted from the clock. Expected listings are compared as whole text, so order matters as
 * well as membership.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <ctime>

#include "support/run_helpers.h"
#include "support/spawner.h"

namespace {

// A small tree on drive C: with dates, sizes and attributes set on the files.
//   .hid      hidden by its name (short name HID~1)
//   a.txt     0 bytes, Friday 5 January 1996 09:30
//   big.dat   2 MiB, Saturday 6 January 1996 17:00:30
//   k.txt     1 KiB, Sunday 31 December 1995 08:00
//   prog.exe  10 bytes, Tuesday 13 February 1996 12:00
//   ro.txt    read-only, Saturday 30 March 1996 12:00
//   sub/      5 January 1996
//   sub/inner.bat  Tuesday 4 March 1997 18:00
class FilterTree : public ::testing::Test {
 protected:
  // UTC is set before the first file is dated, so that no local zone or daylight saving enters the
  // conversion between file times and the dates and times expected below.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    tree.file(".hid", "x", 1996, 2, 1, 10, 0, 0);
    tree.file("a.txt", "", 1996, 1, 5, 9, 30, 0);
    // Both values sit on a limit: 2097152 bytes is exactly 2M, and the 30 seconds put the file
    // past 17:00 but still within that minute.
    tree.file("big.dat", std::string(2097152, 'b'), 1996, 1, 6, 17, 0, 30);
    tree.file("k.txt", std::string(1024, 'k'), 1995, 12, 31, 8, 0, 0);
    tree.file("prog.exe", "0123456789", 1996, 2, 13, 12, 0, 0);
    tree.file("ro.txt", "ro", 1996, 3, 30, 12, 0, 0);
    ::chmod((tree.root() + "/ro.txt").c_str(), 0444);
    // Creating inner.bat changes the modification time of sub, so sub must be dated after it; in
    // the other order the rows expecting C:\SUB on 5 January would fail.
    tree.file("sub/inner.bat", "@echo", 1997, 3, 4, 18, 0, 0);
    tree.touch("sub", 1996, 1, 5);
  }

  // A non-empty delver becomes the DELVER variable, whose switches the program reads as defaults.
  ProcessResult run(std::vector<std::string> args, const std::string& delver = "") {
    std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + tree.root()}};
    if (!delver.empty()) env["DELVER"] = delver;
    return runDelver(args, env, tree.root());
  }

  TempTree tree;
};

TEST_F(FilterTree, SwitchesPickTheirEntries) {
  // Ranges include both ends: /S:1K,2M takes 1024 and 2097152 bytes, and an end of 17:00 still
  // takes 17:00:30, while 16:59 does not. A trailing ! asks for that value alone. A minus applies
  // to the letters before it, so /A:HRD- drops hidden, read-only and directories. /D:FR-SU is no
  // range from Friday to Sunday: it drops only the Saturday files, and .hid, a Thursday, passes.
  struct {
    std::vector<std::string> args;
    std::vector<std::string> out;
  } cases[] = {
      {{"/N"},
       {"C:\\HID~1", "C:\\A.TXT", "C:\\BIG.DAT", "C:\\K.TXT", "C:\\PROG.EXE", "C:\\RO.TXT", "C:\\SUB",
        "C:\\SUB\\INNER.BAT"}},
      {{"/N", "/D-"},
       {"C:\\HID~1", "C:\\A.TXT", "C:\\BIG.DAT", "C:\\K.TXT", "C:\\PROG.EXE", "C:\\RO.TXT", "C:\\SUB\\INNER.BAT"}},
      {{"/N", "/D+"}, {"C:\\SUB"}},
      {{"/N", "/H"}, {"C:\\HID~1"}},
      {{"/N", "/A:R+"}, {"C:\\RO.TXT"}},
      {{"/N", "/A:HRD-"}, {"C:\\A.TXT", "C:\\BIG.DAT", "C:\\K.TXT", "C:\\PROG.EXE", "C:\\SUB\\INNER.BAT"}},
      {{"/N", "/A:D+H-"}, {"C:\\SUB"}},
      {{"/N", "/D:1-1-96,1-31-96"}, {"C:\\A.TXT", "C:\\BIG.DAT", "C:\\SUB"}},
      {{"/N", "/D:1-5-96!"}, {"C:\\A.TXT", "C:\\SUB"}},
      {{"/N", "/D:,12-31-95"}, {"C:\\K.TXT"}},
      {{"/N", "/UK", "/D:30-3-96!"}, {"C:\\RO.TXT"}},
      {{"/N", "/D:SA"}, {"C:\\BIG.DAT", "C:\\RO.TXT"}},
      {{"/N", "/D:FR,SA,SU", "/D-"}, {"C:\\A.TXT", "C:\\BIG.DAT", "C:\\K.TXT", "C:\\RO.TXT"}},
      {{"/N", "/D:FR-SU"}, {"C:\\HID~1", "C:\\A.TXT", "C:\\K.TXT", "C:\\PROG.EXE", "C:\\SUB", "C:\\SUB\\INNER.BAT"}},
      {{"/N", "/T:9:00,17:00"}, {"C:\\HID~1", "C:\\A.TXT", "C:\\BIG.DAT", "C:\\PROG.EXE", "C:\\RO.TXT"}},
      {{"/N", "/T:9:00,16:59"}, {"C:\\HID~1", "C:\\A.TXT", "C:\\PROG.EXE", "C:\\RO.TXT"}},
      {{"/N", "/T:5:00p!"}, {"C:\\BIG.DAT"}},
      {{"/N", "/T:,8:00"}, {"C:\\K.TXT", "C:\\SUB"}},
      {{"/N", "/S:1K,2M"}, {"C:\\BIG.DAT", "C:\\K.TXT"}},
      {{"/N", "/S:2m!"}, {"C:\\BIG.DAT"}},
      {{"/N", "/S:,2"}, {"C:\\HID~1", "C:\\A.TXT", "C:\\RO.TXT"}},
      {{"/N", "/0"}, {"C:\\A.TXT"}},
      {{"/N", "/X"}, {"C:\\PROG.EXE", "C:\\SUB\\INNER.BAT"}},
      {{"*.TXT", "/N", "/D:SU", "/S:1K!"}, {"C:\\K.TXT"}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, crlf(c.out));
    EXPECT_EQ(r.err, "");
  }
}

// Default switches come first; the command line adds to them.
TEST_F(FilterTree, DefaultSwitchesFromTheEnvironment) {
  // X alone would find PROG.EXE and H alone HID~1; no entry is both, so exit 1 shows that both
  // letters, given without a slash, took effect.
  ProcessResult r = run({"/N", "/D-"}, "XH");
  EXPECT_EQ(r.exitCode, 1);
  // The size range leaves BIG.DAT and K.TXT, Saturday leaves BIG.DAT and RO.TXT; only BIG.DAT
  // passes both.
  r = run({"/N"}, "/S:1K,2M /D:SA");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, crlf({"C:\\BIG.DAT"}));
  r = run({"/N"}, "/Q");
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\r\nError:  Illegal switch \"Q\" in DELVER variable!\r\n");
}

TEST_F(FilterTree, NothingPassesMeansExitOne) {
  // A single date means that day or later, and the newest entry is from March 1997.
  ProcessResult r = run({"/N", "/D:1-1-2000"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
}

// Malformed arguments end with their message or help screen before any search.
TEST_F(FilterTree, BadArgumentsEndBeforeTheSearch) {
  // 4096M is 4294967296, one more than 32 bits can hold. The last three rows get the help for
  // their switch instead of an error line, and only its start is compared.
  struct {
    std::vector<std::string> args;
    std::string errStart;
  } cases[] = {
      {{"/S:4096M"}, "\r\nError:  Numeric overflow!\r\n"},
      {{"/F70000"}, "\r\nError:  Numeric overflow!\r\n"},
      {{"/S:10,X"}, "\r\nError:  File size range!\r\n"},
      {{"/DT-99Y"}, "\r\nError:  Underflow in date!\r\n"},
      {{"/D:13-45-96"}, "\r\n/D+   find Directories only\r\n"},
      {{"/T:25"}, "\r\n/T    search only current directory and path\r\n"},
      {{"/A:Q+"}, "\r\n/A...   check Attributes\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 16);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
  }
}

TEST_F(FilterTree, HelpAskedForGoesToStandardOutput) {
  // The exit code is the same 16 as for a bad switch; only the stream differs.
  ProcessResult r = run({"/S?"});
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_EQ(r.err, "");
  const std::string first = "\r\n/S     display Summary only, not found items\r\n";
  EXPECT_EQ(r.out.substr(0, first.size()), first);
}

// Hidden and system from user.DOSATTRIB, where the filesystem keeps it.
TEST(FilterAttributes, HiddenAndSystemFromExtendedAttribute) {
  TempTree tree;
  tree.file("plain.txt", "p");
  std::string sys = tree.file("sys.dat", "s");
  std::string hid = tree.file("hid.dat", "h");
  // The values are text of four characters, stored without a terminating null: 0x20 is archive,
  // 0x04 system and 0x02 hidden. A filesystem that refuses them skips the test.
  if (::setxattr(sys.c_str(), "user.DOSATTRIB", "0x24", 4, 0) != 0 ||
      ::setxattr(hid.c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on this filesystem";
  }
  std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + tree.root()}};
  // /H takes hidden and system files alike; /A:S+ below narrows this to system.
  ProcessResult r = runDelver({"/N", "/H"}, env, tree.root());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, crlf({"C:\\HID.DAT", "C:\\SYS.DAT"}));
  r = runDelver({"/N", "/A:S+"}, env, tree.root());
  EXPECT_EQ(r.out, crlf({"C:\\SYS.DAT"}));
  r = runDelver({"/N", "/A:HS-"}, env, tree.root());
  EXPECT_EQ(r.out, crlf({"C:\\PLAIN.TXT"}));
}

// Today's date comes from the clock: files dated today and ten days ago.
TEST(FilterToday, DatesRelativeToToday) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  TempTree tree;
  std::time_t now = std::time(nullptr);
  // The result is copied because gmtime may return the same static object on its next call.
  std::tm today = *std::gmtime(&now);
  std::time_t before = now - 10 * 86400;
  std::tm past = *std::gmtime(&before);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  tree.file("new.txt", "n", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 0, 1);
  tree.file("old.txt", "o", past.tm_year + 1900, past.tm_mon + 1, past.tm_mday, 12);
  std::map<std::string, std::string> env = {{"DELVER_DRIVES", "C=" + tree.root()}};
  // The first day counts: T-10 still takes the file dated ten days ago, T-7 does not. T-2W,T-1
  // runs from 14 days ago to yesterday, which leaves out today's file.
  struct {
    const char* arg;
    std::vector<std::string> out;
  } cases[] = {
      {"/DT", {"C:\\NEW.TXT"}},         {"/D:T!", {"C:\\NEW.TXT"}},
      {"/DT-7", {"C:\\NEW.TXT"}},       {"/DT-10", {"C:\\NEW.TXT", "C:\\OLD.TXT"}},
      {"/D:T-2W,T-1", {"C:\\OLD.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    ProcessResult r = runDelver({"/N", "/D-", c.arg}, env, tree.root());
    EXPECT_EQ(r.out, crlf(c.out));
  }
}

}  // namespace
