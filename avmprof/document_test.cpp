// Documentprofile over a database whose subform holds one field of each kind.
#include <cstring>

#include "avzapi.h"
#include "extension_test_fixture.h"
#include "testsupport/processes.h"
#include "testsupport/design_notes.h"
#include "vantra/vcdrecords.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vods.h"
#include "vantra/vxlate.h"

namespace avmprof_test {
namespace {

using archivon_test::Bytes;

// Formula sources have to be in the platform's character set before they are compiled. The result
// is built from the returned length, so it needs no terminator.
std::string kmbcs(const std::string &native) {
    char out[4096];
    const uint16_t length = OSTranslate(VXLATE_NATIVE_TO_KMBCS, native.data(),
                                        static_cast<uint16_t>(native.size()), out, sizeof out);
    return std::string(out, length);
}

// A formula that does not compile marks the test as failed and names the text, but the run goes on
// with whatever came back.
Bytes compiled(const std::string &text) {
    VSTATUS status = VNOERROR;
    Bytes formula = archivon_test::compiledFormula(kmbcs(text), {}, &status);
    EXPECT_EQ(status, VNOERROR) << text;
    return formula;
}

// The low byte goes first: 0x0102 is stored as 02 01.
void putWord(Bytes &bytes, uint16_t word) {
    bytes.push_back(static_cast<unsigned char>(word & 0xFF));
    bytes.push_back(static_cast<unsigned char>(word >> 8));
}

// The layout is a count word, then one length word per entry, then the texts end to end without
// terminators. {"S", "M"} becomes 02 00, 01 00, 01 00, 53 4D. The entries go in unconverted, so
// the tests keep to plain ASCII here.
Bytes keywordList(const std::vector<std::string> &entries) {
    Bytes list;
    putWord(list, static_cast<uint16_t>(entries.size()));
    for (const auto &entry : entries) putWord(list, static_cast<uint16_t>(entry.size()));
    for (const auto &entry : entries) list.insert(list.end(), entry.begin(), entry.end());
    return list;
}

// A count word of 0 followed by the compiled formula is the form that
// CFieldInfo::InitializeKeywords recognises; it skips those 2 bytes to reach the formula.
Bytes keywordFormula(const std::string &text) {
    Bytes source;
    putWord(source, 0);
    const Bytes formula = compiled(text);
    source.insert(source.end(), formula.begin(), formula.end());
    return source;
}

// Left as it is, a field is an editable text field; an empty formula or keyword member means the
// record carries none.
struct Field {
    std::string name;
    uint16_t flags = 0x0002;  // editable
    uint16_t type = VTYPE_TEXT;
    std::string defaultFormula;
    std::string validation;
    Bytes keywords;
};

constexpr uint16_t kKeywords = 0x0200;
// kAllowNew contains the bit of kCheckbox, so the two are values of one 2-bit part and not
// independent flags. Testing the 0x4000 bit alone would not tell them apart.
constexpr uint16_t kAllowNew = 0xC000;
constexpr uint16_t kCheckbox = 0x4000;
constexpr uint16_t kNames = 0x0004;

// The variable parts follow the fixed record in a set order: default formula, validation formula,
// name, keywords. A reader finds each one only by adding up the lengths before it, so the order of
// the tail and the four length members must change together.
Bytes fieldRecord(const Field &f) {
    const Bytes def = f.defaultFormula.empty() ? Bytes{} : compiled(f.defaultFormula);
    const Bytes val = f.validation.empty() ? Bytes{} : compiled(f.validation);
    Bytes tail = def;
    tail.insert(tail.end(), val.begin(), val.end());
    tail.insert(tail.end(), f.name.begin(), f.name.end());
    tail.insert(tail.end(), f.keywords.begin(), f.keywords.end());
    VCDFIELD r{};
    r.signature = VCD_SIG_FIELD;
    // The record's length covers the fixed part in its stored size, which ODSLength gives, and the
    // tail.
    r.length = static_cast<uint16_t>(ODSLength(ODS_CDFIELD) + tail.size());
    r.flags = f.flags;
    r.dataType = f.type;
    r.listSeparator = 0x200E;
    r.fontId = 0x0100000A;
    r.defaultLength = static_cast<uint16_t>(def.size());
    r.validationLength = static_cast<uint16_t>(val.size());
    r.nameLength = static_cast<uint16_t>(f.name.size());
    r.keywordsLength = static_cast<uint16_t>(f.keywords.size());
    return archivon_test::cdRecord(ODS_CDFIELD, &r, tail);
}

std::string repeated(const std::string &piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Each test gets a fresh profile.vsf whose form "Details" holds the fields below. It is built with
// the platform's own calls and closed again, so the extension has to open it itself.
class DocumentprofileTest : public ExtensionTest {
protected:
    void SetUp() override {
        ExtensionTest::SetUp();
        // A fatal failure inside the base SetUp only leaves that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(VSFDbCreate("profile.vsf", 0, VFALSE), VNOERROR);
        VHANDLE db = VNULLHANDLE;
        ASSERT_EQ(VSFDbOpen("profile.vsf", &db), VNOERROR);
        // The order fixes the indexes used in the tests. Body (rich text) and Total (not editable)
        // are left out by the extension, so the rest count as City 0, Amount 1, Colour 2, Size 3,
        // Owner 4, Shape 5, Nothing 6, Long 7 and Umlaut 8.
        const std::vector<Field> fields = {
            {.name = "City", .defaultFormula = "\"Berlin\"", .validation = "@Success"},
            {.name = "Amount", .type = VTYPE_NUMBER},
            {.name = "Colour", .flags = 0x0002 | kKeywords | kAllowNew, .keywords = keywordList({"Red", "Green", "Blue"})},
            {.name = "Size", .flags = 0x0002 | kKeywords | kCheckbox, .keywords = keywordList({"S", "M"})},
            {.name = "Owner", .flags = 0x0002 | kKeywords | kNames, .keywords = keywordList({"Ann Lee/Demo"})},
            {.name = "Body", .type = VTYPE_COMPOSITE},
            {.name = "Total", .flags = 0, .type = VTYPE_NUMBER, .defaultFormula = "1"},
            {.name = "Shape", .flags = 0x0002 | kKeywords, .keywords = keywordFormula("\"Round, Square  Oval\"")},
            {.name = "Nothing", .flags = 0x0002 | kKeywords, .keywords = keywordFormula("\"\"")},
            {.name = "Long", .defaultFormula = "\"" + repeated("a", 510) + "€\""},
            {.name = "Umlaut", .defaultFormula = "\"" + repeated("ä", 600) + "\""},
        };
        // All field records are joined into the single body item of the form.
        Bytes body;
        for (const Field &field : fields) {
            const Bytes record = fieldRecord(field);
            body.insert(body.end(), record.begin(), record.end());
        }
        NOTEID id = 0;
        ASSERT_EQ(archivon_test::writeDesignNote(db, archivon_test::formNote({"Details"}, "U", {body}, false), &id),
                  VNOERROR);
        ASSERT_EQ(VSFDbClose(db), VNOERROR);
    }

    Value call(uint32_t profile, const char *method, std::vector<Value> arguments) {
        return host_->callMethod(profile, method, arguments);
    }
    // The short forms for methods that take only a field index; Keywordvalue needs two arguments
    // and goes through call().
    std::string text(uint32_t profile, const char *method, int field) {
        return call(profile, method, {Value::ofInteger(field)}).text;
    }
    int64_t number(uint32_t profile, const char *method, int field) {
        return call(profile, method, {Value::ofInteger(field)}).integer;
    }
};

TEST_F(DocumentprofileTest, DescribesTheEditableFields) {
    // Taken before the profile exists, so that the comparison below also catches memory handles
    // left over from reading the fields.
    const uint32_t handlesBefore = OSMemLiveHandles();
    const uint32_t profile = newProfile("Details", "", "profile.vsf");
    EXPECT_EQ(host_->getProperty(profile, "State").integer, 1);
    ASSERT_EQ(host_->getProperty(profile, "Fieldcount").integer, 9);  // no rich text, no computed field

    // Row i describes the field with index i. Only the first seven fields are listed; Long and
    // Umlaut, with their cut defaults, are checked after the loop.
    const struct {
        const char *name;
        int type, required, allowNew, names, keywords;
        const char *defaultValue;
        std::vector<std::string> keywordValues;
    } rows[] = {
        {"City", ZKTYPE_TEXT, 1, 0, 0, 0, "Berlin", {}},
        {"Amount", ZKTYPE_NUMBER, 0, 0, 0, 0, "", {}},
        {"Colour", ZKTYPE_TEXT, 0, 1, 0, 3, "", {"Red", "Green", "Blue"}},
        {"Size", ZKTYPE_TEXT, 0, 0, 0, 2, "", {"S", "M"}},  // a checkbox takes no new keywords
        {"Owner", ZKTYPE_TEXT, 0, 0, 1, 1, "", {"Ann Lee/Demo"}},
        {"Shape", ZKTYPE_TEXT, 0, 0, 0, 3, "", {"Round", "Square", "Oval"}},
        {"Nothing", ZKTYPE_TEXT, 0, 0, 0, 0, "", {}},
    };
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        const auto &row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(profile, "Fieldname", i), row.name);
        EXPECT_EQ(number(profile, "Fieldtype", i), row.type);
        EXPECT_EQ(number(profile, "Isfieldrequired", i), row.required);
        EXPECT_EQ(number(profile, "Allownewkeywords", i), row.allowNew);
        EXPECT_EQ(number(profile, "Usenames", i), row.names);
        EXPECT_EQ(text(profile, "Defaultvalue", i), row.defaultValue);
        // This one is an ASSERT because the loop below uses the count to index keywordValues and
        // the calls.
        ASSERT_EQ(number(profile, "Keywordcount", i), row.keywords);
        for (int k = 0; k < row.keywords; ++k)
            EXPECT_EQ(call(profile, "Keywordvalue", {Value::ofInteger(i), Value::ofInteger(k)}).text,
                      row.keywordValues[static_cast<std::size_t>(k)]);
        // One past the last keyword answers an empty text, also for fields with no keywords, where
        // that number is 0.
        EXPECT_EQ(call(profile, "Keywordvalue", {Value::ofInteger(i), Value::ofInteger(row.keywords)}).text, "");
    }
    // Defaults longer than their room are cut on a character boundary.
    EXPECT_EQ(text(profile, "Fieldname", 7), "Long");
    // The 510 letters leave 1 byte of the 511 allowed. The euro sign needs more than that in
    // stored form, so it is dropped whole.
    EXPECT_EQ(text(profile, "Defaultvalue", 7), repeated("a", 510));
    // The limit counts stored bytes, not native ones: 511 of the 600 umlauts fit at one stored
    // byte each, although they take 1022 bytes in UTF-8.
    EXPECT_EQ(text(profile, "Defaultvalue", 8), repeated("ä", 511));

    // Indexes outside the fields answer the empty description.
    for (int index : {-1, 9}) {
        // With nine fields the valid indexes are 0 to 8, so -1 and 9 are the nearest ones outside
        // on either side.
        EXPECT_EQ(text(profile, "Fieldname", index), "");
        EXPECT_EQ(number(profile, "Isfieldrequired", index), 0);
    }
    // The properties are read-only in effect.
    host_->setProperty(profile, "Fieldcount", Value::ofInteger(2));
    EXPECT_EQ(host_->getProperty(profile, "Fieldcount").integer, 9);

    // Nothing of the library stays behind the creation: no session, no open database, no memory.
    char server[256];
    EXPECT_EQ(ZKGetProperty(ZKSESSION_LOCAL_SERVER, server), ZKFAIL_NOT_INIT);
    // The profile is still alive at this point, which shows that it answers from its own copies
    // and holds no platform memory handle.
    EXPECT_EQ(OSMemLiveHandles(), handlesBefore);
    host_->releaseObject(profile);
    expectNothingLeft();
    EXPECT_EQ(VSFDbDelete("profile.vsf"), VNOERROR);
}

TEST_F(DocumentprofileTest, UnreadableDatabaseOrSubform) {
    const struct {
        const char *subform, *database;
        int state;
    } rows[] = {
        {"Details", "missing.vsf", 0},  // the database cannot be opened
        {"Nowhere", "profile.vsf", 1},  // no such subform: read, but no fields
    };
    // Both rows give the same empty answers by different ways: with state 0 the dispatcher replies
    // before it looks for a field, with state 1 it gets the empty description from FieldAt.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.database);
        const uint32_t profile = newProfile(row.subform, "", row.database);
        EXPECT_EQ(host_->getProperty(profile, "State").integer, row.state);
        EXPECT_EQ(host_->getProperty(profile, "Fieldcount").integer, 0);
        EXPECT_EQ(text(profile, "Fieldname", 0), "");
        EXPECT_EQ(number(profile, "Keywordcount", 0), 0);
        host_->releaseObject(profile);
    }
    expectNothingLeft();
}

TEST_F(DocumentprofileTest, WrongArgumentsAreScriptErrors) {
    const uint32_t profile = newProfile("Details", "", "profile.vsf");
    EXPECT_THROW(call(profile, "Fieldname", {Value::ofText("one")}), ScriptError);
    EXPECT_THROW(call(profile, "Fieldname", {}), ScriptError);
    // 70000 is an integer but does not fit the 16-bit index the method takes (at most 32767), so
    // it is refused and not cut down to some other field's index.
    EXPECT_THROW(call(profile, "Fieldname", {Value::ofInteger(70000)}), ScriptError);
    EXPECT_THROW(call(profile, "Nosuchmethod", {}), ScriptError);
    EXPECT_THROW(host_->getProperty(profile, "Nosuchproperty"), ScriptError);
    // Ending the instance frees the object the script still holds.
    expectNothingLeft();
}

// The real programs: vscript loads the extension library and runs scripts as a script writer
// would write them.
TEST_F(DocumentprofileTest, ScriptsRunAgainstTheHost) {
#if !defined(VSCRIPT_PATH)
    // The rest of the body is compiled only when the build names the vscript program; otherwise
    // the test reports itself as skipped.
    GTEST_SKIP() << "vscript is built only where Lua 5.4 is found";
#else
    // The paths are joined as adjacent string literals, so AVMPROF_SOURCE_DIR must be defined as a
    // quoted text.
    const std::string scripts = AVMPROF_SOURCE_DIR "/scripts/";
    // A sanitizer build's leak check counts the one-time set-up its own runtime makes when a
    // program loads an extension library; only that is left out of the programs' leak reports.
    const std::string suppressions = dir_.file("leaks.supp");
    // The suppressions reach the programs through LSAN_OPTIONS, which is set in this process
    // before the first run so that they inherit it.
    if (std::FILE *file = std::fopen(suppressions.c_str(), "w")) {
        std::fputs("leak:__pthread_once_slow\n", file);
        std::fclose(file);
    }
    ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    // The script receives the last three arguments: the subform, an empty server name and the
    // database. The ini file comes from the test's own directory.
    const auto run = [&](const std::string &script, const std::string &subform) {
        return archivon_test::runProcess({VSCRIPT_PATH, "--ini", dir_.file("VANTRA.INI"), "--extension",
                                          AVMPROF_MODULE_PATH, scripts + script, subform, "", "profile.vsf"});
    };
    const auto listed = run("list_fields.lua", "Details");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // The lines show type 2 for text and 1 for number, and leave out an empty default or keyword
    // list. Four of the nine fields are not checked here.
    const std::string lines[] = {
        "9 fields\n",
        "City type=2 required=1 default=Berlin\n",
        "Amount type=1 required=0\n",
        "Colour type=2 required=0 keywords=Red|Green|Blue (new ones allowed)\n",
        "Size type=2 required=0 keywords=S|M\n",
        "Shape type=2 required=0 keywords=Round|Square|Oval\n",
    };
    // Each line is looked for on its own, so the order of the output is not checked; a miss prints
    // the line and the whole output.
    for (const std::string &line : lines) EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;

    const auto missing = run("list_fields.lua", "Nowhere");
    EXPECT_EQ(missing.exitCode, 0) << missing.err;
    // Here the whole output is compared: a subform that does not exist is listed as having no
    // fields, and the script ends normally.
    EXPECT_EQ(missing.out, "0 fields\n");

    const auto wrong = run("wrong_argument.lua", "Details");
    // The script catches its first errors itself and prints them to the standard output. The last
    // one is left uncaught, so it appears on the error output and the exit code is 1.
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.out.find("caught:\tfalse\t"), std::string::npos) << wrong.out;
    EXPECT_NE(wrong.out.find("Documentprofile.Fieldname: argument 1 must be an integer"), std::string::npos)
        << wrong.out;
    EXPECT_NE(wrong.out.find("binary chunk:\tnil\tattempt to load a binary chunk"), std::string::npos)
        << wrong.out;
    EXPECT_NE(wrong.err.find("wrong_argument.lua:8: Documentprofile.Keywordvalue takes 2 arguments, not 1"),
              std::string::npos)
        << wrong.err;
#endif
}

}  // namespace
}  // namespace avmprof_test
