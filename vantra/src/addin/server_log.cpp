/*
 * Stamps a text with the local time and appends it to the shared log file and to stderr. writeLog
 * builds the line once through logLine, so both places get the same bytes; a file that cannot be
 * opened is passed over silently and stderr still gets the line.
 */
#include "addin/server_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "addin/server_area.h"
#include "os/file_ops.h"
#include "vantra/vtime.h"

namespace vantra::addin {

namespace {

// A write may take only part of the bytes, so the loop goes on from `done`. An interrupted write
// is repeated; any other failure drops the rest.
void writeAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string logLine(std::string_view text) {
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    VTIME local{};
    local.gm = now;
    char stamp[32] = "";
    // If the conversion fails, the stamp stays empty and the line begins with the blank.
    if (TimeGMToLocal(&local) == 0) {
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d",
                      static_cast<int>(local.year), static_cast<int>(local.month),
                      static_cast<int>(local.day), static_cast<int>(local.hour),
                      static_cast<int>(local.minute), static_cast<int>(local.second));
    }
    std::string line = stamp;
    line += ' ';
    line.append(text);
    line += '\n';
    return line;
}

void writeLog(std::string_view text) {
    const std::string line = logLine(text);
    const std::string path = serverLogPath();
    if (!path.empty()) {
        int fd =
            ::open(path.c_str(),
                   O_WRONLY | O_APPEND | O_CREAT | os::kOpenNoInherit | os::kOpenNoFollow, 0644);
        if (fd >= 0) {
            // O_APPEND places each write at the end; the lock keeps a long line, written in
            // several pieces, together.
            os::lockFile(fd, os::LockKind::exclusive, true);
            writeAll(fd, line);
            ::close(fd);
        }
    }
    writeAll(STDERR_FILENO, line);
}

}  // namespace vantra::addin
