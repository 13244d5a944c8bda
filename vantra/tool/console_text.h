// vtool takes its arguments and writes its output as UTF-8 on every system, byte for byte.
#pragma once

#include <string>
#include <vector>

namespace vtool {

// Prepares standard input and output for UTF-8 text and returns the program's arguments in
// UTF-8. On Windows the arguments are read again from the wide command line (the narrow ones are
// in the ANSI code page, which loses what it cannot show), the streams are switched to binary (no
// "\r\n" for "\n") and a console is told to show UTF-8; elsewhere the arguments are returned as
// given.
std::vector<std::string> utf8Arguments(int argc, char **argv);

}  // namespace vtool
