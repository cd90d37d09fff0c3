// The command tail formed from the arguments: string switches re-quoted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix/command_line.h"

namespace {

TEST(CommandLine, StringSwitchesWithoutTheirQuotesGetThemBack) {
  const struct {
    const char* argument;
    const char* joined;
  } cases[] = {
      {"/O:&N &S", "/O:\"&N &S\""},
      {"/o=&N", "/o=\"&N\""},
      {"-C:DEL &F", "-C:\"DEL &F\""},
      {"/B3:echo", "/B3:\"echo\""},
      {"/b12=x y", "/b12=\"x y\""},
      {"/O:&N;x", "/O:\"&N;x\""},
      // Everything else is joined as it came.
      {"/O:\"&N\"", "/O:\"&N\""},
      {"/O:a\"b", "/O:a\"b"},
      {"/O?", "/O?"},
      {"/O:?", "/O:?"},
      {"/O:", "/O:"},
      {"/O", "/O"},
      {"/C", "/C"},
      {"/O:/N", "/O:/N"},
      {"/O:-x", "/O:-x"},
      {"/O:,x", "/O:,x"},
      {"/O: x", "/O: x"},
      {"/O3x", "/O3x"},
      {"/opt/x", "/opt/x"},
      {"/Ox:y", "/Ox:y"},
      {"/N", "/N"},
      {"*.TXT", "*.TXT"},
      {"B:&N", "B:&N"},
      {"*.TXT /O:\"&N\"", "*.TXT /O:\"&N\""},
      {"/O:&N /S", "/O:\"&N /S\""},
      // A whole tail in one argument that begins with a string switch is
      // read the same way: the rest of it is the string.
      {"-C:*.* /N", "-C:\"*.* /N\""},
  };
  for (const auto& c : cases) EXPECT_EQ(tailArgument(c.argument), c.joined) << c.argument;
}

TEST(CommandLine, ArgumentsJoinedBySingleSpaces) {
  EXPECT_EQ(commandTailFromArguments({"*.TXT", "/O:&N &S", "/N"}), "*.TXT /O:\"&N &S\" /N");
  EXPECT_EQ(commandTailFromArguments({}), "");
  EXPECT_EQ(commandTailFromArguments({"*.TXT /O:\"&N\""}), "*.TXT /O:\"&N\"");
}

}  // namespace
