/*
 * Checks how filter library names are formed and completed, and how settings entries are parsed.
 * Tests of the two name functions pass the naming as an argument, so the rules of both platforms
 * run in either build; the parsing tests use the build's own naming, and completedLibraryName
 * adapts what they expect. They first write a value into the environment, then parse it, mostly
 * through a helper that fills the outputs with markers so that a refused entry can be shown to
 * change nothing.
 */
#include <cstring>
#include <string>

#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "zksess/library_fixture.h"
#include "zksys/filters.h"

namespace {

using zkapi_test::LibraryTest;

// A library name from a filter setting as this build completes it: ".DLL" follows on Windows.
std::string completedLibraryName(const std::string &name) {
    const bool windows = ZKI_FILTER_NAMING == ZKIFilterNaming::Windows;
    // An empty name stays empty on Windows too, because the parser does not complete an empty
    // field.
    return name.empty() || !windows ? name : name + ".DLL";
}

TEST(FilterNames, BothBuildsFormTheirFileNames) {
    // On Unix _IABC loses two characters and XABC one, so both give zudur_ABC.so; for "_" the skip
    // of two is clamped to the one character there. Windows drops only the underscore and keeps
    // the X.
    const struct {
        ZKIFilterNaming naming;
        const char *shortName;
        const char *fileName;
    } cases[] = {
        {ZKIFilterNaming::Unix, "_IABC", "zudur_ABC.so"},
        {ZKIFilterNaming::Unix, "XABC", "zudur_ABC.so"},
        {ZKIFilterNaming::Unix, "_", "zudur_.so"},
        {ZKIFilterNaming::Windows, "_IABC.DLL", "NIABC.DLL"},
        {ZKIFilterNaming::Windows, "XABC.DLL", "NXABC.DLL"},
    };
    for (const auto &c : cases) {
        char fileName[ZKI_FILTER_FILE_SIZE];
        EXPECT_TRUE(ZKIFilterFileName(c.naming, fileName, sizeof fileName, c.shortName));
        EXPECT_STREQ(fileName, c.fileName);
    }
    // zudur_ABC.so needs 13 bytes with its NUL, so 8 are too few and the old text must be gone.
    char tiny[8] = "stale";
    EXPECT_FALSE(ZKIFilterFileName(ZKIFilterNaming::Unix, tiny, sizeof tiny, "_IABC"));
    EXPECT_STREQ(tiny, "");
    EXPECT_FALSE(ZKIVantraLibBuildName(tiny, sizeof tiny, nullptr));
}

TEST(FilterNames, CompletingALibraryNameStaysInItsField) {
    // The text and its NUL fill all 16 bytes; Unix completion only writes a NUL at 13, which cuts
    // off the xx.
    char name[16] = "_IWORDPERFECTxx";
    EXPECT_TRUE(ZKIFilterCompleteName(ZKIFilterNaming::Unix, name, 13, sizeof name));
    EXPECT_STREQ(name, "_IWORDPERFECT");
    EXPECT_FALSE(ZKIFilterCompleteName(ZKIFilterNaming::Windows, name, 13, sizeof name))
        << "13 characters and \".DLL\" do not fit 16 bytes";
    // 11 characters, the four of .DLL and the NUL make exactly 16 bytes.
    EXPECT_TRUE(ZKIFilterCompleteName(ZKIFilterNaming::Windows, name, 11, sizeof name));
    EXPECT_STREQ(name, "_IWORDPERFE.DLL");
}

TEST(FilterNames, LoadingAMissingLibraryClearsTheOutputs) {
    // Both outputs start out nonzero, so the checks below can see that they were cleared.
    VHMODULE module = 7;
    void *entry = &module;
    EXPECT_NE(ZKIVantraLibLoad("_XNOSUCHFILTER", &module, &entry), VNOERROR);
    EXPECT_EQ(module, 0);
    EXPECT_EQ(entry, nullptr);
}

class ImpExpEntryTest : public LibraryTest {
  protected:
    void SetUp() override { ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS); }

    // A failed ASSERT in here returns only from this helper, not from the test that called it.
    static void setting(const char *name, const std::string &value) {
        ASSERT_EQ(OSSetEnvironmentVariable(name, value.c_str()), VNOERROR);
    }

    // Each output gets a marker first: the entry's number reads 0x5A5A until the parser writes it,
    // and "kept" shows whether the entry's own displayName survives the assignment of the whole
    // struct.
    uint32_t parse(const char *variable) {
        std::memset(displayName_, 'x', sizeof displayName_);
        displayName_[sizeof displayName_ - 1] = '\0';
        std::strcpy(extensions_, "untouched");
        std::memset(&entry_, 0x5A, sizeof entry_);
        std::strcpy(entry_.displayName, "kept");
        return _GetImpExpEntry(currentSession(), variable, displayName_, sizeof displayName_,
                               extensions_, sizeof extensions_, &entry_);
    }

    char displayName_[ZKI_FILTER_TEXT_SIZE];
    char extensions_[ZKI_FILTER_TEXT_SIZE];
    ZKIFILTERENTRY entry_;
};

TEST_F(ImpExpEntryTest, ParsesTheFiveFields) {
    setting("EDITIMP3", "Word Processor,3,_IWP,_XWP,*.wp;*.wpd,");
    ASSERT_EQ(parse("EDITIMP3"), ZKSUCCESS);
    EXPECT_STREQ(displayName_, "Word Processor");
    EXPECT_EQ(entry_.number, 3);
    EXPECT_EQ(std::string(entry_.firstLibrary), completedLibraryName("_IWP"));
    EXPECT_EQ(std::string(entry_.secondLibrary), completedLibraryName("_XWP"));
    EXPECT_STREQ(extensions_, "*.wp;*.wpd");
    EXPECT_STREQ(entry_.displayName, "kept") << "only the display-name output gets the name";
}

TEST_F(ImpExpEntryTest, ShortValuesEndTheirFieldsAtTheEnd) {
    // Once the value runs out, further fields are empty, and an empty number converts to 0. Text
    // after the fourth comma loses its last character whatever it is, so a lone x leaves no
    // extensions, while inner commas stay.
    const struct {
        const char *value;
        const char *name;
        uint16_t number;
        const char *first;
        const char *second;
        const char *extensions;
    } cases[] = {
        {"Plain", "Plain", 0, "", "", ""},
        {"Plain,2", "Plain", 2, "", "", ""},
        {"Plain,2,_IP", "Plain", 2, "_IP", "", ""},
        {"Plain,2,_IP,_XP", "Plain", 2, "_IP", "_XP", ""},
        {"Plain,2,_IP,_XP,", "Plain", 2, "_IP", "_XP", ""},
        {"Plain,2,_IP,_XP,x", "Plain", 2, "_IP", "_XP", ""},
        {",,,,", "", 0, "", "", ""},
        {"A,7,,_X,*.a,*.b,", "A", 7, "", "_X", "*.a,*.b"},
    };
    for (const auto &c : cases) {
        setting("EDITEXP1", c.value);
        ASSERT_EQ(parse("EDITEXP1"), ZKSUCCESS) << c.value;
        EXPECT_STREQ(displayName_, c.name) << c.value;
        EXPECT_EQ(entry_.number, c.number) << c.value;
        EXPECT_EQ(std::string(entry_.firstLibrary), completedLibraryName(c.first)) << c.value;
        EXPECT_EQ(std::string(entry_.secondLibrary), completedLibraryName(c.second)) << c.value;
        EXPECT_STREQ(extensions_, c.extensions) << c.value;
    }
}

TEST_F(ImpExpEntryTest, OverlongFieldsAreRefusedAndChangeNothing) {
    // A 16-byte field holds 15 characters and a NUL, so 16 are refused in either build. The name
    // and number are parsed by then, but only into locals, so the markers must survive.
    const std::string longLibrary(16, 'L');
    const struct {
        const char *what;
        std::string value;
    } cases[] = {
        {"first library of 16", "Name,1," + longLibrary + ",_X,*.x,"},
        {"second library of 16", "Name,1,_I," + longLibrary + ",*.x,"},
    };
    for (const auto &c : cases) {
        setting("EDITIMP9", c.value);
        EXPECT_EQ(parse("EDITIMP9"), ZKFAIL_INVALID_IMPEXP) << c.what;
        EXPECT_EQ(displayName_[0], 'x') << c.what;
        EXPECT_STREQ(extensions_, "untouched") << c.what;
        EXPECT_STREQ(entry_.displayName, "kept") << c.what;
        EXPECT_EQ(entry_.number, 0x5A5A) << c.what;
    }
    // The longest library name that fits: 15 characters, with ".DLL" on Windows 11.
    const std::size_t longest = 15 + 1 - completedLibraryName("L").size();
    // The completed "L" has 1 character, or 5 on Windows, so longest is 16 - 1 = 15 or 16 - 5 =
    // 11.
    setting("EDITIMP9", "Name,1," + std::string(longest, 'L') + ",_X,*.x,");
    EXPECT_EQ(parse("EDITIMP9"), ZKSUCCESS);
    EXPECT_EQ(std::string(entry_.firstLibrary), completedLibraryName(std::string(longest, 'L')));
    setting("EDITIMP9", "Name,1," + std::string(longest + 1, 'L') + ",_X,*.x,");
    EXPECT_EQ(parse("EDITIMP9"), ZKFAIL_INVALID_IMPEXP);
}

TEST_F(ImpExpEntryTest, DisplayNamesAreBoundedByTheirOutput) {
    // The entry's own 151-byte display name as the output: 150 characters fit, 151 do not.
    ZKIFILTERENTRY entry{};
    setting("EDITIMP4", std::string(150, 'N') + ",1,_I,_X,*.x,");
    // The name output lies inside the entry output. The parser copies the entry's displayName into
    // its local struct before assigning that struct; without this copy the assignment would blank
    // the name just written.
    EXPECT_EQ(_GetImpExpEntry(currentSession(), "EDITIMP4", entry.displayName,
                              sizeof entry.displayName, nullptr, 0, &entry),
              ZKSUCCESS);
    EXPECT_EQ(std::string(entry.displayName), std::string(150, 'N'));
    setting("EDITIMP4", std::string(151, 'N') + ",1,_I,_X,*.x,");
    EXPECT_EQ(_GetImpExpEntry(currentSession(), "EDITIMP4", entry.displayName,
                              sizeof entry.displayName, nullptr, 0, &entry),
              ZKFAIL_INVALID_IMPEXP);
    EXPECT_EQ(std::string(entry.displayName), std::string(150, 'N'));

    // A listing's 257-byte output holds a whole 256-character value.
    setting("EDITIMP5", std::string(256, 'W'));
    char name[ZKI_FILTER_TEXT_SIZE];
    // With neither extensions nor entry asked for, only the first field is taken, and a value
    // without a comma is all name.
    EXPECT_EQ(_GetImpExpEntry(currentSession(), "EDITIMP5", name, sizeof name, nullptr, 0, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(std::string(name), std::string(256, 'W'));
    // Settings longer than 256 characters are read only that far.
    setting("EDITIMP5", std::string(300, 'W'));
    EXPECT_EQ(_GetImpExpEntry(currentSession(), "EDITIMP5", name, sizeof name, nullptr, 0, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(std::string(name), std::string(256, 'W'));
}

TEST_F(ImpExpEntryTest, ExtensionsAreBoundedByTheirOutput) {
    setting("EDITEXP2", "E,2,_I,_X,abcdefghij,");
    char extensions[11];
    char name[ZKI_FILTER_TEXT_SIZE];
    // Ten characters need 11 bytes with the NUL, so a stated size of 10 is refused and 11 is
    // accepted.
    EXPECT_EQ(_GetImpExpEntry(currentSession(), "EDITEXP2", name, sizeof name, extensions,
                              sizeof extensions - 1, nullptr),
              ZKFAIL_INVALID_IMPEXP);
    EXPECT_EQ(_GetImpExpEntry(currentSession(), "EDITEXP2", name, sizeof name, extensions,
                              sizeof extensions, nullptr),
              ZKSUCCESS);
    EXPECT_STREQ(extensions, "abcdefghij");
}

TEST_F(ImpExpEntryTest, AMissingSettingIsNoFilter) {
    // This must stay a variable that no test here sets.
    EXPECT_EQ(parse("EDITIMP77"), ZKFAIL_INVALID_IMPEXP);
    EXPECT_STREQ(extensions_, "untouched");
    ZKSTATUS code = 0;
    ZKErrorFetch(&code, nullptr, nullptr);
    EXPECT_EQ(code, 0u) << "the parser reports nothing itself";
}

}  // namespace
