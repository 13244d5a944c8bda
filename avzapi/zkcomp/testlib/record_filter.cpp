// A filter library for the import and export tests, loaded as "_IRECORDS" / "_XRECORDS": its
// import turns a plain text file into a record file of one text run in the font it is given, its
// export writes the text runs of a record file as plain text. A path holding "broken" fails with
// the filter's own status, whose text the library's string table gives.
#include <cstdio>
#include <cstring>
#include <string>

#include "vantra/vloader.h"

namespace {

constexpr VSTATUS kCannotRead = 0x1D05;   // package 29: import
constexpr VSTATUS kCannotWrite = 0x1E06;  // package 30: export

std::string readAll(const char *path) {
    std::string bytes;
    if (FILE *in = std::fopen(path, "rb")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
        std::fclose(in);
    }
    return bytes;
}

bool writeAll(const char *path, const std::string &bytes) {
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

void put16(std::string &s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

unsigned get16(const std::string &s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8u);
}

VSTATUS importText(const char *recordFile, uint32_t font, const char *path) {
    if (std::strstr(path, "broken") != nullptr) return kCannotRead;
    const std::string text = readAll(path);
    std::string records;
    put16(records, 1);  // the record file's type word
    put16(records, 0xFF85);
    put16(records, static_cast<unsigned>(8 + text.size()));
    put16(records, font & 0xFFFF);
    put16(records, font >> 16);
    records += text;
    if (text.size() % 2 != 0) records.push_back('\0');
    return writeAll(recordFile, records) ? 0 : kCannotRead;
}

VSTATUS exportText(const char *recordFile, const char *path) {
    if (std::strstr(path, "broken") != nullptr) return kCannotWrite;
    const std::string records = readAll(recordFile);
    std::string text;
    for (std::size_t at = 2; at + 4 <= records.size();) {
        const unsigned signature = get16(records, at);
        const unsigned length = get16(records, at + 2);
        if (length < 4 || at + length > records.size()) return kCannotWrite;
        if (signature == 0xFF85 && length >= 8) text.append(records, at + 8, length - 8);
        at += length + (length & 1u);
    }
    return writeAll(path, text) ? 0 : kCannotWrite;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) VSTATUS VantraFilterEntry(void *names, uint16_t mode,
                                                                 uint32_t, const char *second,
                                                                 const char *path) {
    if (mode != 3 || names == nullptr || second == nullptr || path == nullptr) return kCannotRead;
    // The second library name as the build completed it: "IMPORT", on Windows "IMPORT.DLL".
    if (std::strncmp(second, "IMPORT", 6) == 0 && (second[6] == '\0' || second[6] == '.')) {
        uint32_t font = 0;
        std::memcpy(&font, static_cast<const char *>(names) + 100, sizeof font);
        return importText(static_cast<const char *>(names), font, path);
    }
    return exportText(static_cast<const char *>(names), path);
}

[[maybe_unused]] static const VFILTERENTRY kEntryType = VantraFilterEntry;

__attribute__((visibility("default"))) const char *VantraModuleString(unsigned id) {
    switch (id) {
        case kCannotRead:
            return "records filter: the text cannot be read";
        case kCannotWrite:
            return "records filter: the text cannot be written";
        default:
            return nullptr;
    }
}

}  // extern "C"
