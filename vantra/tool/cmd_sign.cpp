// vtool sign (being built).
#include <cstdio>

#include "commands.h"

namespace vtool {

int cmdSign(int, char **) {
    std::fputs("vtool sign: not available yet\n", stderr);
    return 2;
}

}  // namespace vtool
