// The server host in the Windows build, until its Windows form is written (starting tasks with
// CreateProcess, tying them to the host's life with a job object): it says so and ends.
#include <cstdio>

int main() {
    std::fputs("vserver: the server host is not available in the Windows build yet\n", stderr);
    return 1;
}
