// The platform's string table: the release text and a text for every error number.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

#include "runtime/status_texts.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

// Every VERR_ number defined in vstatus.h, read from the header beside these sources, so a number
// added without a text is caught.
std::vector<std::pair<std::string, unsigned>> numbersInHeader() {
    // The path is built by joining adjacent string literals, so VANTRA_INCLUDE_DIR has to be a
    // quoted literal from the build.
    const std::string header = VANTRA_INCLUDE_DIR "/vstatus.h";
    std::ifstream in(header);
    // ASSERT_ macros need a void function, so a header that can't be opened is reported here and
    // the loop then reads nothing.
    EXPECT_TRUE(in.good()) << header;
    // Takes a decimal or hex value with or without an opening parenthesis: "#define VERR_X
    // (0x103)" gives "VERR_X" and "0x103". A define whose value starts with another name does not
    // match and is not collected.
    std::regex define(R"(^\s*#define\s+(VERR_\w+)\s+\(?\s*(0[xX][0-9a-fA-F]+|\d+)\b)");
    std::vector<std::pair<std::string, unsigned>> numbers;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // The mask shares the prefix but is no error number, so it needs no text. Base 0 below
        // lets stoul tell hex from decimal by the prefix.
        if (std::regex_search(line, m, define) && m[1] != "VERR_MASK")
            numbers.emplace_back(m[1], static_cast<unsigned>(std::stoul(m[2], nullptr, 0)));
    }
    return numbers;
}

TEST(StatusTexts, EveryErrorNumberHasAText) {
    // The numbers other parts of the system test for exactly.
    const unsigned tested[] = {0x103, 0x104, 0x107, 0x1A5, 0x222, 0x227, 0x23C,
                               0x246, 0x404, 0x423, 0x424, 0xF02, 0xF22};
    for (unsigned number : tested) {
        char text[256] = "";
        EXPECT_GT(OSLoadString(0, static_cast<VSTATUS>(number), text, sizeof text), 0)
            << std::hex << number;
    }
    auto numbers = numbersInHeader();
    // Without this a pattern that stopped matching would leave the list empty and the loop below
    // would pass without checking anything.
    EXPECT_GE(numbers.size(), std::size(tested));
    for (const auto &[name, number] : numbers)
        EXPECT_NE(platformString(static_cast<uint16_t>(number)), nullptr) << name << " has no text";
}

TEST(StatusTexts, TableRowsAreUniqueAndFitTheirBuffers) {
    // The lookup returns the first row of an id, so the text of a second row with that id could
    // never be reached.
    std::set<uint16_t> ids;
    for (const StringRow &row : platformStrings()) {
        EXPECT_TRUE(ids.insert(row.id).second) << "id 0x" << std::hex << row.id << " twice";
        EXPECT_GT(std::strlen(row.text), 0u);
        // 255 characters and the terminator fill the 256-byte buffers used in these tests.
        EXPECT_LE(std::strlen(row.text), 255u) << row.text;
        // Ids are masked before the lookup, so a row above the mask could not be found.
        EXPECT_LE(row.id, VERR_MASK);
    }
    char release[81];
    uint16_t length = OSLoadString(0, VSTR_RELEASE, release, sizeof release);
    EXPECT_GT(length, 0);
    EXPECT_LE(length, 80);
}

TEST(StatusTexts, LoadStringMasksTheIdAndCutsToTheBuffer) {
    char full[256];
    uint16_t length = OSLoadString(0, VERR_NO_INI, full, sizeof full);
    // The cut to four characters below proves something only when the full text is longer than
    // that.
    ASSERT_GT(length, 5);
    EXPECT_EQ(length, std::strlen(full));

    char masked[256];
    // 0xC000 sets the two top bits, which the lookup must ignore.
    EXPECT_EQ(OSLoadString(0, static_cast<VSTATUS>(0xC000 | VERR_NO_INI), masked, sizeof masked),
              length);
    EXPECT_STREQ(masked, full);

    char small[6];
    std::memset(small, '#', sizeof small);
    // A size of 5 leaves room for four characters and the terminator; the sixth byte is a guard
    // that must keep its '#'.
    EXPECT_EQ(OSLoadString(0, VERR_NO_INI, small, 5), 4);
    EXPECT_EQ(std::string(small, 5), std::string(full, 4) + '\0');
    EXPECT_EQ(small[5], '#');

    char none[8] = "keep";
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched. An
    // unknown id with a real size empties it instead.
    EXPECT_EQ(OSLoadString(0, VERR_NO_INI, none, 0), 0);
    EXPECT_STREQ(none, "keep");
    EXPECT_EQ(OSLoadString(0, 0x3FFE, none, sizeof none), 0);  // no such text
    EXPECT_STREQ(none, "");
    EXPECT_EQ(OSLoadString(7, VERR_NO_INI, none, sizeof none), 0);  // libraries: none yet
}

}  // namespace
}  // namespace vantra
