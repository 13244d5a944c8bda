// vtool console (being built).
#include <cstdio>

#include "commands.h"

namespace vtool {

int cmdConsole(int, char **) {
    std::fputs("vtool console: not available yet\n", stderr);
    return 2;
}

}  // namespace vtool
