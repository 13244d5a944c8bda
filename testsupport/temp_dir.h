// A fresh temporary directory for one test, removed with everything in it.
#pragma once

#include <string>

namespace archivon_test {

// A new directory under $ARCHIVON_TEST_TMP (else /tmp, or the user's temporary directory on
// Windows), named `<prefix>-XXXXXX` with random X's.
class TempDir {
  public:
    explicit TempDir(const std::string &prefix = "test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Whole-file reads and writes.
void writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);

}  // namespace archivon_test
