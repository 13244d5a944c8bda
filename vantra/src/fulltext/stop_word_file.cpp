/*
 * Loads a stop-word file in two passes: size and NUL checks on the raw bytes, then comment removal
 * by line before stopWordsFrom splits the rest into words.
 */
#include "fulltext/stop_word_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include "fulltext/ft_items.h"
#include "store/db_path.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

VSTATUS loadStopWordFile(const char *name, std::string &lines) {
    lines.clear();
    std::string path;
    VSTATUS st = store::resolveDatabasePath(name, path);
    if (st != VNOERROR) return st;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno == ENOENT ? VSTATUS{VERR_NOEXIST} : VSTATUS{VERR_IO};
    std::string text;
    // Room for one byte over the limit: a file of 1048576 bytes passes, while one of 1048577 or
    // more fills the buffer and fails the size check below.
    text.resize(kMaxStopWordFile + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return VERR_IO;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxStopWordFile || text.find('\0') != std::string::npos)
        return VERR_FT_STOP_WORDS;

    std::string words;
    std::istringstream file(text);
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        words += line;
        words.push_back('\n');
    }
    StopWords set = stopWordsFrom(words);
    // The ordered set sorts the words whatever order StopWords iterates in.
    std::set<std::string> sorted(set.begin(), set.end());
    for (const std::string &word : sorted) {
        lines += word;
        lines.push_back('\n');
    }
    return VNOERROR;
}

}  // namespace vantra::fulltext
