// The server log: "vserver.log" in the data directory, shared by the server host and every
// add-in task. One call writes one line: the local time "YYYY-MM-DD HH:MM:SS", a blank and the
// text. The same line goes to the task's console (stderr).
#pragma once

#include <string>
#include <string_view>

namespace vantra::addin {

// The line for a native, already made harmless `text`, newline included.
std::string logLine(std::string_view text);

// Appends the line for `text` to the server log (when the platform is started) and to stderr.
// Writers in several processes never mix their lines: each line is one write under an flock.
void writeLog(std::string_view text);

}  // namespace vantra::addin
