// The script wrappers over the platform: narrowing, statuses, the settings wrappers, and the
// library's binding to libvantra's symbol version.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "externs_wrap.h"
#include <cstdio>
#include "testsupport/temp_dir.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace {

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        archivon_test::writeFile(dir_.file("VANTRA.INI"), "Directory=" + dir_.path() + "\nColour=blue\n");
        std::string arg = "=" + dir_.file("VANTRA.INI");
        char *argv[] = {arg.data(), nullptr};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
    void TearDown() override { VantraTerm(); }
    archivon_test::TempDir dir_{"avwrap"};
};

// A handle whose high 16 bits are set reaches the platform as its low 16 bits alone.
constexpr uint32_t kHighBits = 0xABCD0000u;

TEST_F(WrapperTest, HandlesAreNarrowedAndStatusesWidened) {
    ASSERT_EQ(VSFDbCreateUNIX("wrap.vsf", kHighBits | 0, kHighBits | 0), 0u);
    EXPECT_EQ(VSFDbCreateUNIX("wrap.vsf", 0, 0), uint32_t{VSFDbCreate("wrap.vsf", 0, VFALSE)});
    uint32_t db = 0xFFFFFFFFu;
    ASSERT_EQ(VSFDbOpenUNIX("wrap.vsf", &db), 0u);
    EXPECT_NE(db, 0u);
    EXPECT_EQ(db >> 16, 0u);  // the script's whole word holds the handle

    char info[256] = "";
    ASSERT_EQ(VSFDbInfoGetUNIX(kHighBits | db, info), 0u);
    VSFDbInfoModifyUNIX(info, kHighBits | 0, "Wrapped");  // part 0: the title
    ASSERT_EQ(VSFDbInfoSetUNIX(kHighBits | db, info), 0u);
    char title[128] = "";
    VSFDbInfoParseUNIX(info, 0, title, kHighBits | sizeof title);
    EXPECT_STREQ(title, "Wrapped");

    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(static_cast<VHANDLE>(db), &note), VNOERROR);
    ASSERT_EQ(VSFItemSetTextUNIX(kHighBits | note, "Subject", "hello world", kHighBits | 5), 0u);
    ASSERT_EQ(VSFNoteUpdateUNIX(kHighBits | note, kHighBits), 0u);
    NOTEID id = 0;
    ASSERT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
    ASSERT_EQ(VSFNoteCloseUNIX(kHighBits | note), 0u);

    uint32_t reopened = 0;
    ASSERT_EQ(VSFNoteOpenUNIX(kHighBits | db, id, kHighBits, &reopened), 0u);
    char subject[32] = "";
    VSFItemGetText(static_cast<VHANDLE>(reopened), "Subject", subject, sizeof subject);
    EXPECT_STREQ(subject, "hello");
    EXPECT_EQ(VSFNoteCloseUNIX(reopened), 0u);

    // Copying one note into another database: the ids and outputs are not passed on.
    ASSERT_EQ(VSFDbCreateUNIX("copy.vsf", 0, 0), 0u);
    uint32_t copy = 0;
    ASSERT_EQ(VSFDbOpenUNIX("copy.vsf", &copy), 0u);
    EXPECT_EQ(VSFDbCopyNoteUNIX(kHighBits | db, 1, 2, id, kHighBits | copy, 3, 4, 5, 6), 0u);
    TIMEDATE all;
    TimeConstantUNIX(kHighBits | 2, &all);
    EXPECT_EQ(VSFDbCopyUNIX(db, copy, all, kHighBits | 0x7FFF), 0u);

    // Statuses arrive as the platform's 16-bit number, zero-extended.
    EXPECT_EQ(VSFNoteOpenUNIX(db, 0x7FFFFF, 0, &reopened), uint32_t{VERR_NOTE_NOT_FOUND});
    EXPECT_EQ(reopened, 0u);
    EXPECT_EQ(VSFDbCloseUNIX(kHighBits | copy), 0u);
    EXPECT_EQ(VSFDbCloseUNIX(kHighBits | db), 0u);
    EXPECT_EQ(VSFDbCloseUNIX(db), uint32_t{VSFDbClose(static_cast<VHANDLE>(db))});
    EXPECT_EQ(VSFDbDeleteUNIX("copy.vsf"), 0u);
    EXPECT_EQ(VSFDbDeleteUNIX("copy.vsf"), uint32_t{VERR_NOEXIST});
    uint32_t missing = 7;
    EXPECT_EQ(VSFDbOpenUNIX("missing.vsf", &missing), uint32_t{VERR_NOEXIST});
    EXPECT_EQ(missing, 0u);
}

TEST_F(WrapperTest, SettingsVariables) {
    const struct {
        const char *name;
        const char *buffer;  // its length is the capacity
        const char *read;
    } rows[] = {
        {"Colour", "xxxxxxxx", "blue"},
        {"Colour", "xx", "bl"},
        {"Colour", "", ""},          // capacity 0 reads nothing
        {"NoSuchSetting", "xxxx", ""},  // not set: the buffer is emptied
    };
    for (const auto &row : rows) {
        char buffer[64];
        std::strcpy(buffer, row.buffer);
        ArvoGetIniStringUNIX(row.name, buffer);
        EXPECT_STREQ(buffer, row.read) << row.name << " " << row.buffer;
    }
    ArvoSetIniStringUNIX("Shape", "round");
    char buffer[16] = "xxxxxxxxxx";
    ArvoGetIniStringUNIX("shape", buffer);
    EXPECT_STREQ(buffer, "round");
}

#if !defined(_WIN32)
std::string commandOutput(const std::string &command) {
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
    ::pclose(pipe);
    return out;
}

// Linked against libvantra alone, and requiring its symbol version.
TEST(WrapperLibrary, LinkedAgainstTheVersionedPlatformAlone) {
    const std::string dynamic = commandOutput("readelf -d '" AVWRAP_LIBRARY_PATH "'");
    std::string needed;
    std::size_t at = 0;
    while ((at = dynamic.find("(NEEDED)", at)) != std::string::npos) {
        const std::size_t open = dynamic.find('[', at), close = dynamic.find(']', at);
        const std::string name = dynamic.substr(open + 1, close - open - 1);
        // The C library, and in a sanitizer build its runtimes, may be named or not.
        if (name.rfind("libasan.", 0) != 0 && name.rfind("libubsan.", 0) != 0 &&
            name.rfind("libc.", 0) != 0)
            needed += name + " ";
        at = close;
    }
    EXPECT_EQ(needed, "libvantra.so.1 ") << dynamic;
    const std::string versions = commandOutput("readelf -V '" AVWRAP_LIBRARY_PATH "'");
    const std::size_t requirement = versions.find("File: libvantra.so.1");
    ASSERT_NE(requirement, std::string::npos) << versions;
    EXPECT_NE(versions.find("Name: vantralib_v1.00", requirement), std::string::npos) << versions;
}
#endif

}  // namespace
