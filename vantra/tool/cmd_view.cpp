// vtool view (being built).
#include <cstdio>

#include "commands.h"

namespace vtool {

int cmdView(int, char **) {
    std::fputs("vtool view: not available yet\n", stderr);
    return 2;
}

}  // namespace vtool
