/*
 * Makes a uniquely named directory under a root taken from the environment or the system, and
 * deletes the whole tree when its owner goes out of scope. The constructor creates the root first
 * if it is missing; when no unique directory can be made, the process aborts, so a constructed
 * TempDir has a path. The file helpers work on any path.
 */
#include "testsupport/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace archivon_test {

namespace {

std::filesystem::path tempRoot() {
    const char *base = std::getenv("ARCHIVON_TEST_TMP");
    // A variable set to an empty string counts as unset.
    if (base != nullptr && base[0] != '\0') return base;
#if defined(_WIN32)
    return std::filesystem::temp_directory_path();
#else
    return "/tmp";
#endif
}

// A new directory `<root>/<prefix>-XXXXXX`, the X's random; only the process's user may enter it
// on UNIX (mkdtemp), and the Windows form takes its parent's rights.
std::string makeUniqueDirectory(const std::filesystem::path &root, const std::string &prefix) {
#if defined(_WIN32)
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        // sizeof counts the closing null, so subtracting 1 leaves the 36 letters and digits.
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        std::error_code failed;
        // An existing directory gives false without an error, and the loop tries another name; an
        // error ends it.
        if (std::filesystem::create_directory(root / name, failed)) return (root / name).string();
        if (failed) break;
    }
    std::abort();
#else
    std::string pattern = (root / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
#endif
}

}  // namespace

TempDir::TempDir(const std::string &prefix) {
    const std::filesystem::path root = tempRoot();
    std::filesystem::create_directories(root);
    path_ = makeUniqueDirectory(root, prefix);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty string.
    text << in.rdbuf();
    return text.str();
}

}  // namespace archivon_test
