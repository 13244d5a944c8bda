// Machine-readable output: with "--json" every listing and show command prints one JSON value
// (UTF-8) instead of its text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtool {

bool jsonOutput();
void setJsonOutput(bool on);

// Builds one JSON value. Keys and values are host (UTF-8) text; other bytes are written as
// "\u" escapes of their Latin-1 reading, so the output is always valid JSON.
class Json {
  public:
    Json &object();
    Json &array();
    Json &end();  // closes the innermost object or array
    Json &key(std::string_view name);
    Json &text(std::string_view value);
    Json &number(double value);
    Json &integer(int64_t value);
    Json &boolean(bool value);
    Json &null();
    // Shorthands for a key and its value.
    Json &field(std::string_view name, std::string_view value) { return key(name).text(value); }
    Json &field(std::string_view name, const char *value) { return key(name).text(value); }
    Json &fieldInt(std::string_view name, int64_t value) { return key(name).integer(value); }

    // Prints the value and a line break on stdout.
    void print() const;
    const std::string &str() const { return out_; }

  private:
    struct Level {
        char closer;  // '}' or ']'
        bool empty;   // nothing written in it yet
    };
    void separate();
    Json &open(char opener, char closer);
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace vtool
