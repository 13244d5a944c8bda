// Attachment names and other names people give match without regard to case for every letter.
#include <gtest/gtest.h>

#include "kmbcs/kmbcs.h"
#include "kmbcs/kmbcs_case.h"

namespace vantra {
namespace {

TEST(KmbcsCase, FoldsEveryLetterNotOnlyAscii) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"REPORT.TXT", "report.txt", true},
        {"ÄRGER.TXT", "ärger.txt", true},
        {"ΣΟΦΙΑ", "σοφια", true},
        {"ОТЧЁТ", "отчёт", true},
        {"Grüße", "GRÜSSE", false},
        {"a", "ab", false},
        {"Öl", "Ol", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kmbcsEqualsNoCase(toKmbcs(c.a), toKmbcs(c.b)), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vantra
