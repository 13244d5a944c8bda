// OSLoadLibrary: a bare name is found in FilterDirectory (or beside the program), gives a small
// module id and the filter entry point, and the module's strings reach OSLoadString; wrong
// names and missing files fail cleanly with no module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "addin/addin_test_support.h"
#include "runtime/path_text.h"
#include "vantra/vloader.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

const std::string kLibraryDirectory = directoryOf(VTEST_FILTER_PATH);
// The test libraries' file names as this system names them ("testfilter.so", "testfilter.dll").
const std::string kFilterName = std::filesystem::path(VTEST_FILTER_PATH).filename().string();
const std::string kPlainName = std::filesystem::path(VTEST_PLAIN_PATH).filename().string();

class Libraries : public test::PlatformTest {
  protected:
    void SetUp() override { startWith("FilterDirectory=" + kLibraryDirectory + "\n"); }
};

TEST_F(Libraries, LoadsAFilterByNameWithItsEntryPointAndStrings) {
    VHMODULE module = 0;
    void *entry = nullptr;
    ASSERT_EQ(OSLoadLibrary(kFilterName.c_str(), 0, &module, &entry), 0);
    EXPECT_NE(module, 0);
    ASSERT_NE(entry, nullptr);
    const auto filter = reinterpret_cast<VFILTERENTRY>(entry);
    EXPECT_EQ(filter(nullptr, 3, 0, "", "/tmp/x"), 0x1D03);

    char text[64];
    EXPECT_EQ(OSLoadString(module, 0x1D03, text, sizeof text), 38);
    EXPECT_STREQ(text, "test filter: 100% of nothing converted");
    EXPECT_EQ(OSLoadString(module, 0x4007, text, sizeof text), 5);  // ids are masked like statuses
    EXPECT_STREQ(text, "seven");
    EXPECT_EQ(OSLoadString(module, 8, text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    // A second load is a module of its own.
    VHMODULE again = 0;
    ASSERT_EQ(OSLoadLibrary(kFilterName.c_str(), 0, &again, nullptr), 0);
    EXPECT_NE(again, module);
    EXPECT_EQ(OSFreeLibrary(module), 0);
    EXPECT_EQ(OSFreeLibrary(module), VERR_INVALID_HANDLE);
    EXPECT_EQ(OSLoadString(module, 7, text, sizeof text), 0);
    EXPECT_EQ(OSLoadString(again, 7, text, sizeof text), 5);
    EXPECT_EQ(OSFreeLibrary(again), 0);
}

TEST_F(Libraries, ALibraryWithoutEntryPointStillLoads) {
    VHMODULE module = 0;
    void *entry = &module;
    ASSERT_EQ(OSLoadLibrary(kPlainName.c_str(), 0, &module, &entry), 0);
    EXPECT_NE(module, 0);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(OSFreeLibrary(module), 0);
    // An absolute path is taken as it is.
    ASSERT_EQ(OSLoadLibrary(VTEST_FILTER_PATH, 0, &module, &entry), 0);
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(OSFreeLibrary(module), 0);
}

TEST_F(Libraries, RefusalsLeaveNoModule) {
    test::writeFile(file("notalibrary.so"), "just text");
    std::filesystem::create_directory(file("adir.so"));
    startWith("FilterDirectory=.\n");  // relative: the settings file's directory
    struct Case {
        const char *name;
        uint32_t flags;
        VSTATUS status;
    };
    const std::string up = "../" + kFilterName, below = "sub/" + kFilterName,
                      belowBack = "sub\\" + kFilterName;
    const Case cases[] = {
        {"missing.so", 0, VERR_LIB_NOT_FOUND},
        {"notalibrary.so", 0, VERR_LIB_LOAD},
        {"adir.so", 0, VERR_LIB_LOAD},
        {up.c_str(), 0, VERR_LIB_BAD_NAME},
        {below.c_str(), 0, VERR_LIB_BAD_NAME},
        {belowBack.c_str(), 0, VERR_LIB_BAD_NAME},
        {"..", 0, VERR_LIB_BAD_NAME},
        {".", 0, VERR_LIB_BAD_NAME},
        {"", 0, VERR_LIB_BAD_NAME},
        {nullptr, 0, VERR_LIB_BAD_NAME},
        {kFilterName.c_str(), 0, VERR_LIB_NOT_FOUND},  // not in this FilterDirectory
        {VTEST_FILTER_PATH, 1, VERR_BAD_PARAM},
    };
    for (const Case &c : cases) {
        VHMODULE module = 9;
        void *entry = &module;
        EXPECT_EQ(OSLoadLibrary(c.name, c.flags, &module, &entry), c.status)
            << (c.name ? c.name : "(null)");
        EXPECT_EQ(module, 0);
        EXPECT_EQ(entry, nullptr);
    }
    EXPECT_EQ(OSLoadLibrary(kFilterName.c_str(), 0, nullptr, nullptr), VERR_BAD_PARAM);
}

}  // namespace
}  // namespace vantra
