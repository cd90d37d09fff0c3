// The command tail formed from the arguments a shell hands over. A shell
// removes the double quotes of /O:"&N &S"; an argument that is plainly such
// a string switch without its quotes gets them back:
//
//   /O:&N &S   ->  /O:"&N &S"        /B3:echo  ->  /B3:"echo"
//   /O?  /O:?  /C  /opt/x  '*.TXT /O:"&N"'      unchanged
#pragma once
#include <string>
#include <vector>

// The argument as it is joined into the tail: quoted when it is '/' or '-',
// then B, O or C (either case), any digits, ':' or '=', then a text that
// holds no '"' and begins neither with '?' nor with a character that ends a
// switch ('/', '-', ',', space, tab).
std::string tailArgument(const std::string& argument);
// The arguments joined by single spaces, each through tailArgument.
std::string commandTailFromArguments(const std::vector<std::string>& arguments);
