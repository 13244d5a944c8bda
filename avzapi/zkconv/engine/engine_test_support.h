// Test support for the conversion engine: list values built and read in memory, and a fixture
// with an initialised library.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "avzapi.h"
#include "zksess/library_fixture.h"

namespace zkconv_test {

using Bytes = std::vector<unsigned char>;

// Appends the word in the machine's own byte order, the form in which the readers below copy it
// back.
inline void appendWord(Bytes &bytes, uint16_t word) {
    const auto *raw = reinterpret_cast<const unsigned char *>(&word);
    bytes.insert(bytes.end(), raw, raw + sizeof word);
}

// Lays out the count, then a length word per entry, then the characters without terminators. The
// entries "ab" and "c" give the words 2, 2, 1 and the bytes "abc", 9 bytes in all.
inline Bytes textList(const std::vector<std::string> &entries) {
    Bytes list;
    appendWord(list, static_cast<uint16_t>(entries.size()));
    for (const std::string &entry : entries) appendWord(list, static_cast<uint16_t>(entry.size()));
    for (const std::string &entry : entries) list.insert(list.end(), entry.begin(), entry.end());
    return list;
}

// The reverse of textList. No size is passed in, so the count and length words must be right.
inline std::vector<std::string> entriesOf(const unsigned char *list) {
    uint16_t count;
    std::memcpy(&count, list, sizeof count);
    std::vector<std::string> entries;
    // The characters start behind the count and all length words, at byte 6 for two entries; each
    // entry then moves the offset on by its own length.
    uint32_t offset = 2 + 2u * count;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t length;
        // Copied with memcpy because the list is a plain byte pointer with no promise of
        // alignment.
        std::memcpy(&length, list + 2 + 2 * i, sizeof length);
        entries.emplace_back(reinterpret_cast<const char *>(list + offset), length);
        offset += length;
    }
    return entries;
}

struct Range {
    double low, high;
};

// Two count words, then the singles, then the low and high value of each range. One single and one
// range make 4 + 8 + 16 = 28 bytes.
inline Bytes numberList(const std::vector<double> &singles, const std::vector<Range> &ranges) {
    Bytes list;
    appendWord(list, static_cast<uint16_t>(singles.size()));
    appendWord(list, static_cast<uint16_t>(ranges.size()));
    const auto append = [&](double value) {
        const auto *raw = reinterpret_cast<const unsigned char *>(&value);
        list.insert(list.end(), raw, raw + sizeof value);
    };
    for (double value : singles) append(value);
    for (const Range &range : ranges) {
        append(range.low);
        append(range.high);
    }
    return list;
}

inline double numberAt(const unsigned char *bytes) {
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

class EngineTest : public zkapi_test::LibraryTest {
  protected:
    // The helpers below call the library, so a test cannot go on when this fails.
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }

    // A failed assertion in this or the next helper marks the test as failed but returns only from
    // the helper; the test body runs on.
    static void setTruncate(uint32_t on) {
        ASSERT_EQ(ZKSetProperty(ZKSESSION_TRUNCATE_TEXT, &on), ZKSUCCESS);
    }
    static void setSeparators(int32_t display, int32_t accepted) {
        ZKFORMAT format;
        // The current format is read first, so that only the two separators change and the other
        // fields go back as they were.
        ASSERT_EQ(ZKGetFormat(&format), ZKSUCCESS);
        format.list_separator = display;
        format.list_accept = accepted;
        ASSERT_EQ(ZKSetFormat(&format), ZKSUCCESS);
    }
    static ZKSTATUS lastError() {
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        return code;
    }
    // Converts a NUL-terminated text.
    static ZKSTATUS convertText(const std::string &text, uint32_t target, uint32_t limit,
                                void *output, uint32_t *length) {
        // The length 0 has the text measured up to its NUL, so a NUL inside the string would end
        // it early.
        return ZKConvert(ZKTYPE_TEXT, 0, text.c_str(), target, limit, output, length);
    }
};

}  // namespace zkconv_test
