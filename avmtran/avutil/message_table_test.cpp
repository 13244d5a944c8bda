/*
 * Checks the message table through its two readers, MessageText and GetStringForUnix. Exact texts
 * are compared for chosen ids, the fallback is checked for ids inside and outside the range, and
 * the longest text is measured against the 256-byte buffer that callers provide. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "avutil/message_table.h"

namespace {

// Spot checks across the table: the task's own states, texts with leading or trailing blanks,
// doubled blanks, line feeds and printf placeholders, and the last id.
TEST(MessageTable, TextsAreExact) {
    const struct {
        int32_t id;
        const char *text;
    } cases[] = {
        {1, "Initializing"},
        {6, "Transaction Manager: UNIX Solaris build 12"},
        {23, "Failed"},
        {33, "Success"},
        {55, "An error occurred setting field info: "},
        {70, "Unable to delete the server profile requested "},
        {78, "Cannot  locate or open the requested response document"},
        {87, "Another instance of the Archivon Transaction Manager is already running on this "
             "server"},
        {89, "\n\nIf you are using a Web browser, paste the following URL into your browser to "
             "open your working copy:  %s\n\n"},
        {92, "Your checkout request for the %s titled %s has been rejected, for the following "
             "reason:\n\n%s\n\nA checkout rejection document has been created to help you deal "
             "with your provisional working copy.  "},
        {94, "\n\nIf you are using a Web browser, paste the following URL into your browser to "
             "open the checkout rejection document:  %s\n\n"},
        {158, "FailedRetry"},
        {159, "Pending"},
        {177, "Cannot locate local Name and Address Book"},
    };
    for (const auto &c : cases) EXPECT_STREQ(MessageText(c.id), c.text) << c.id;
}

TEST(MessageTable, IdsWithoutTextGiveTheFallback) {
    // 93 is the gap inside the range; the others lie just outside it or at the ends of the integer
    // type.
    for (int32_t id : {93, 0, -1, 178, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(MessageText(id), "Unix string table error") << id;
    }
    int withText = 0;
    for (int32_t id = 1; id <= 177; ++id) {
        if (std::strcmp(MessageText(id), kMissingMessageText) != 0) ++withText;
    }
    // 177 ids less the gap at 93 leaves 176.
    EXPECT_EQ(withText, 176);
}

TEST(MessageTable, LongestTextFitsTheCallersBuffer) {
    std::size_t longest = 0;
    for (int32_t id = 1; id <= 177; ++id) longest = std::max(longest, std::strlen(MessageText(id)));
    // A longer text added to the table fails here; with its NUL the longest now takes 244 of the
    // 256 bytes.
    EXPECT_EQ(longest, 243u);
    EXPECT_EQ(std::strlen(MessageText(103)), 243u);

    char buffer[256];
    // The buffer starts without a NUL, so the comparison holds only if the terminator is copied
    // too.
    std::memset(buffer, 'x', sizeof buffer);
    GetStringForUnix(buffer, 103);
    EXPECT_STREQ(buffer, MessageText(103));
    // The short fallback overwrites the start of message 103, and its own NUL must cut off the
    // rest.
    GetStringForUnix(buffer, 93);
    EXPECT_STREQ(buffer, "Unix string table error");
}

}  // namespace
