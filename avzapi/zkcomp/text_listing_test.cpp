// The text listing of a composite: pieces across calls, tabs, wrapping, characters held back at a
// piece's end, and the caller's buffer never written beyond its size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zkcomp/comp_test_support.h"

namespace {

using namespace zkcomp_test;

class TextListingTest : public CompositeTest {
  protected:
    void SetUp() override {
        CompositeTest::SetUp();
        newline("\n");
    }
    void newline(const char *text) {
        std::strcpy(session->newlineDelimiter, text);
        session->newlineDelimiterLength = static_cast<uint32_t>(std::strlen(text));
    }
    ZKHANDLE of(std::initializer_list<Bytes> segments) { return composite(segments)->link.handle; }

    // One call into a buffer of `size` bytes followed by guard bytes that must stay untouched.
    uint32_t piece(ZKHANDLE h, uint32_t restart, uint32_t width, uint32_t tabs, uint32_t size,
                   std::string *text) {
        std::vector<char> buffer(size + 8, '\x7F');
        uint32_t length = 0xDEAD;
        const uint32_t status =
            ZKCompositeListText(h, restart, width, tabs, size, buffer.data(), &length);
        for (uint32_t i = size; i < size + 8; ++i)
            EXPECT_EQ(buffer[i], '\x7F') << "written past the buffer of " << size;
        if (status == ZKSUCCESS) {
            EXPECT_LT(length, size);
            EXPECT_EQ(buffer[length], '\0');
            *text = std::string(buffer.data(), length);
        } else if (size > 0) {
            EXPECT_EQ(buffer[0], '\0');
        }
        return status;
    }
    // Every piece until the end, from a restart.
    std::vector<std::string> pieces(ZKHANDLE h, uint32_t width, uint32_t tabs, uint32_t size) {
        std::vector<std::string> all;
        std::string text;
        uint32_t status = piece(h, 1, width, tabs, size, &text);
        while (status == ZKSUCCESS && all.size() < 10000) {
            all.push_back(text);
            status = piece(h, 0, 0, tabs, size, &text);
        }
        EXPECT_EQ(status, ZKFAIL_END_OF_DATA);
        return all;
    }
    static std::string joined(const std::vector<std::string> &parts) {
        std::string all;
        for (const std::string &p : parts) all += p;
        return all;
    }
};

TEST_F(TextListingTest, ParagraphsTabsAndNulsInOneCall) {
    const ZKHANDLE h = of({join({textRun("ab"), paragraph()}), textRun("cd")});
    EXPECT_EQ(pieces(h, 0, 4, 100), (std::vector<std::string>{"ab\ncd"}));
    std::string text;
    EXPECT_EQ(piece(h, 0, 0, 4, 100, &text), ZKFAIL_END_OF_DATA);

    const struct {
        uint32_t tabs;
        const char *text;
    } cases[] = {{4, "a    b\nc"}, {0, "ab\nc"}, {ZKCOMPTEXT_KEEP_TABS, "a\tb\nc"}, {1, "a b\nc"}};
    const ZKHANDLE tabbed = of({textRun(std::string("a\tb\0c", 5))});
    for (const auto &c : cases) EXPECT_EQ(joined(pieces(tabbed, 0, c.tabs, 100)), c.text);
}

TEST_F(TextListingTest, ArgumentsAndStates) {
    const ZKHANDLE h = of({textRun("abc")});
    uint32_t length = 9;
    EXPECT_EQ(ZKCompositeListText(h, 1, 0, 0, 10, nullptr, &length), ZKFAIL_NULL_PARAMETER);
    char untouched = 'x';
    EXPECT_EQ(ZKCompositeListText(h, 1, 0, 0, 0, &untouched, &length), ZKFAIL_NO_ACTION);
    EXPECT_EQ(untouched, 'x') << "a buffer of no bytes is not written";
    std::string text;
    EXPECT_EQ(piece(0x3FFFFF, 1, 0, 0, 10, &text), ZKFAIL_INVALID_COMPOSITE);
    EXPECT_EQ(piece(of({}), 1, 0, 0, 10, &text), ZKFAIL_END_OF_DATA);

    // Buffers too small for the newline text, the tab reserve, or two wrapped lines.
    newline("\r\n");
    EXPECT_EQ(piece(h, 1, 0, 0, 1, &text), ZKFAIL_OVERFLOW);
    EXPECT_EQ(piece(h, 1, 0, 9, 7, &text), ZKFAIL_OVERFLOW);
    newline("\n");
    EXPECT_EQ(piece(h, 1, 10, 0, 20, &text), ZKFAIL_OVERFLOW) << "23 bytes are needed";
    EXPECT_EQ(piece(h, 1, 10, 0, 23, &text), ZKSUCCESS);

    // A change of the records between pieces is refused until the listing restarts.
    ASSERT_EQ(piece(h, 1, 0, 0, 3, &text), ZKSUCCESS);
    EXPECT_EQ(text, "ab");
    ASSERT_EQ(insertText(h, 0, "d"), ZKSUCCESS);
    EXPECT_EQ(piece(h, 0, 0, 0, 3, &text), ZKFAIL_PROGRAM);
    EXPECT_EQ(joined(pieces(h, 0, 0, 3)), "abcd");
}

TEST_F(TextListingTest, CutCharactersAreHeldBackForTheNextPiece) {
    const struct {
        std::string text;
        uint32_t size;
        std::vector<std::string> pieces;
    } cases[] = {
        // A 2-byte character whose lead would end the piece.
        {"abcd\x01Xef", 6, {"abcd", "\x01Xef"}},
        // A 3-byte character cut after its second byte, and after its lead.
        {"abc\x10XYd", 6, {"abc", "\x10XYd"}},
        {"abcd\x10XY", 6, {"abcd", "\x10XY"}},
        // Two 3-byte leads before the end are not a cut character.
        {"ab\x10\x10Xcd", 6, {"ab\x10\x10X", "cd"}},
        // Bytes 0x80-0xFF are characters of their own.
        {"abcd\xC3\xBC", 6, {"abcd\xC3", "\xBC"}},
    };
    for (const auto &c : cases) {
        const ZKHANDLE h = of({textRun(c.text)});
        EXPECT_EQ(pieces(h, 0, 0, c.size), c.pieces) << c.text;
    }
}

TEST_F(TextListingTest, WrappingBreaksAtWhiteSpaceAndCutsLongWords) {
    const struct {
        std::string text;
        uint32_t width;
        const char *wrapped;
    } cases[] = {
        {"hello world again", 10, "hello\nworld\nagain"},
        {"abcdefghijkl", 10, "abcdefghij\nkl"},
        {"one  two   three", 5, "one\ntwo\nthree"},
        // A line breaks after a multi-byte character when no white space is nearer the end.
        {"abc\x01Xdefgh", 6, "abc\x01X\ndefgh"},
    };
    for (const auto &c : cases) {
        const ZKHANDLE h = of({textRun(c.text)});
        EXPECT_EQ(joined(pieces(h, c.width, 0, 200)), c.wrapped) << c.text;
    }
    // A paragraph ends the pending line.
    const ZKHANDLE h = of({join({textRun("ab cd"), paragraph(), textRun("ef")})});
    EXPECT_EQ(joined(pieces(h, 4, 0, 200)), "ab\ncd\nef");
}

TEST_F(TextListingTest, PiecesOfAnySizeJoinToTheWholeTextWithinTheirBuffers) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + (i % 7 == 0 ? "\t" : " ");
    words += "\x01X\x10YZ end";
    const ZKHANDLE h =
        of({join({textRun(words.substr(0, 100)), paragraph()}), textRun(words.substr(100))});
    for (const char *nl : {"\n", "\r\n", "<br/>"}) {
        newline(nl);
        for (const uint32_t tabs : {ZKCOMPTEXT_KEEP_TABS, 0u, 3u}) {
            const std::string whole = joined(pieces(h, 0, tabs, 4000));
            for (uint32_t size = 6; size < 40; ++size)
                EXPECT_EQ(joined(pieces(h, 0, tabs, size)), whole) << nl << tabs << " " << size;
            const uint32_t width = 12;
            const std::string wrapped = joined(pieces(h, width, tabs, 4000));
            for (uint32_t size = 2 * (width + 1) + 5; size < 60; ++size)
                EXPECT_EQ(joined(pieces(h, width, tabs, size)), wrapped) << nl << tabs << size;
        }
    }
}

}  // namespace
