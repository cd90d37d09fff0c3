/*
 * Holds the help screens as constant texts and ends the program with one of them. helpExit writes
 * the chosen screen, lets an optional trailer add to it, puts the system state back and leaves the
 * program. helpScreen and versionBanner write nothing: they return views into these texts, without
 * the closing '$' and without a copy.
 */
#include "output/help.h"

#include "core/program.h"
#include "output/console.h"

#ifndef DELVER_VERSION
#error "DELVER_VERSION is set by the build from the project's version"
#endif

// DELVER_VERSION is joined by literal concatenation, so it must be a string literal, and a '$' in
// it would end the screen early. versionBanner takes its two lines from the top of this text, so a
// line inserted there changes what --version prints.
const char mainHelpText[] =
    "\r\n"
    "DELVER " DELVER_VERSION
    "  breadth-first file finder\r\n"
    "Free software under the MIT license, provided as is, without any warranty.\r\n"
    "\n"
    "Syntax:  DELVER [filespec] [switches]\r\n"
    "  /H   Hidden or system       /D-  find files, not Directories\r\n"
    "  /X   .COM, .EXE, .BAT       /D+  find Directories only\r\n"
    "  /Fn  only First n items     /D   find both (default)\r\n"
    "  /A   check Attributes       /T   path search\r\n"
    "  /0   0-byte files           /R   local hard drives only\r\n"
    "  /G   Go to directory        /K   Kill (delete) items\r\n"
    "  /N   bare Naked display     /W   Wide display\r\n"
    "  /S   Summary info only      /P   Vexel-style display\r\n"
    "  /L   Win95 Long filenames   /NP  No Paging\r\n"
    "\n"
    "  /B:\"command\" Batch output   /D:[start][,end]  Date range\r\n"
    "  /O:\"string\"  macro Output   /T:[start][,end]  Time range\r\n"
    "  /C:\"string\"  run Commands   /S:[small][,big]  Size range\r\n"
    "\n"
    "Space between the filespec and any switches.  Output will be paged\r\n"
    "unless it is redirected or /NP used.  Specify default switches in a\r\n"
    "DELVER= variable.  Try /D? /T? /S? /A? /B? or /O? for more help.\r\n"
    "$";

const char attrHelpText[] =
    "\r\n"
    "/A...   check Attributes\r\n"
    "\n"
    "   /A:A+  Archive bit must be set\r\n"
    "   /A:A-  Archive bit must be clear\r\n"
    "   /A:S+  System bit must be set\r\n"
    "   /A:H+  Hidden bit must be set\r\n"
    "   /A:A-RH+  Archive clear, Read-only and Hidden set\r\n"
    "$";

// The blank line at the end sets the trailer's output apart from the switch list.
const char dateHelpText[] =
    "\r\n"
    "/D+   find Directories only\r\n"
    "/D-   files only, no Directories\r\n"
    "/D    both files and Directories (default)\r\n"
    "\n"
    "/D:[start][,end]   only Dates in range\r\n"
    "/D:date!   only one specific date\r\n"
    "/D:T       only items dated today\r\n"
    "\n"
    "/US   show dates in US format:  Jan 31 1996\r\n"
    "/UK   show dates in UK format:  31 Jan 1996\r\n"
    "/UJ   show dates in ISO format:  1996-01-31\r\n"
    "\n"
    "$";

const char timeHelpText[] =
    "\r\n"
    "/T    search only current directory and path\r\n"
    "\n"
    "/T:[start][,end]   check Time stamps\r\n"
    "/T:time!   only one specific time\r\n"
    "\n"
    "$";

const char sizeHelpText[] =
    "\r\n"
    "/S     display Summary only, not found items\r\n"
    "\n"
    "/S:[small][,big]   only files in Size range\r\n"
    "/S:size!   only one specific size\r\n"
    "\n"
    "Size may end in K for Kilobytes, or M for Megabytes.\r\n"
    "\n"
    "$";

const char batchHelpText[] =
    "\r\n"
    "/B:\"command\"   Batch output, with a command\r\n"
    "/Bn:\"command\"  with a command and n arguments  (n is 1 to 9)\r\n"
    "\n"
    "DELVER C:*.MS /B3:\"ATTRIB\"  would produce lines like:\r\n"
    "\n"
    "   @echo off\r\n"
    "   ATTRIB C:\\CHKLIST.MS %1 %2 %3\r\n"
    "\n"
    "/B implies an automatic /D-.  Use a /D or /D+ on the command line\r\n"
    "to override.\r\n"
    "$";

// In the &P row the escaped backslash takes two columns here but one on the screen, so the row
// looks misaligned only in the source.
const char macroHelpText[] =
    "\r\n"
    "/O:\"string\"  macro Output\r\n"
    "/C:\"string\"  run Commands      Either may include:\r\n"
    "\n"
    "   &F  fully qualified filename     C:\\WINDOWS\\WIN.COM\r\n"
    "   &D  directory name, canonical    C:\\WINDOWS\r\n"
    "   &P  directory name with \\        C:\\WINDOWS\\\r\n"
    "   &N  filename                     WIN.COM\r\n"
    "   &R  filename without extension   WIN\r\n"
    "   &X  extension only               COM\r\n"
    "   &S  filespec without drive       \\WINDOWS\\WIN.COM\r\n"
    "   &L  drive letter                 C:\r\n"
    "   &A  attributes, standard         +A -S -H -R\r\n"
    "   &B  attribute bits               A....\r\n"
    "   &W  Win95 full LFN               \"C:\\Directory Name\\Long File Name\"\r\n"
    "   &Z  Win95 LFN, filename only     \"Long File Name\"\r\n"
    "   &T  terminate line\r\n"
    "   &&  ampersand    &E  escape    &Q  quote mark\r\n"
    "   &1  date         &2  time      &3  file size\r\n"
    "$";

// The view lasts only as long as the text it points into. Without a '$', find gives npos and
// substr returns the whole text.
std::string_view helpScreen(const char* text) {
  std::string_view screen(text);
  return screen.substr(0, screen.find('$'));
}

// For CR LF, A, CR LF, B, CR LF and more text, start is 2 and end moves to 5, then 8: the result
// is six characters, from A through B's line end.
std::string_view versionBanner() {
  std::string_view text = helpScreen(mainHelpText);
  size_t start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return {};
  size_t end = start;
  // Each round puts end just past the next line feed. If the text runs out first, end stays npos
  // and everything from start is returned.
  for (int line = 0; line < 2 && end != std::string_view::npos; ++line) {
    end = text.find('\n', end);
    if (end != std::string_view::npos) ++end;
  }
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// restoreSystemState can run twice here, before and after the text, so it has to bear a second
// call. The trailer runs before the last restore, so its output goes where the help went.
// terminateProgram must not return, because this function is declared noreturn.
void helpExit(Program& p, const char* text, bool afterError, void (*trailer)(Program&)) {
  // Standard output that holds the host's own listing (--print) takes
  // nothing else: the help goes where errors go.
  if (afterError || p.opt.hostListing != nullptr) restoreSystemState(p);
  putMessage(p, text);
  if (trailer != nullptr) trailer(p);
  restoreSystemState(p);
  terminateProgram(p, ExitCode::BadSwitch);
}
