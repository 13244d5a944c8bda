// vtool mail (being built).
#include <cstdio>

#include "commands.h"

namespace vtool {

int cmdMail(int, char **) {
    std::fputs("vtool mail: not available yet\n", stderr);
    return 2;
}

}  // namespace vtool
