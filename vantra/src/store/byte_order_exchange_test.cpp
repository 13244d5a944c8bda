// A database written on one byte order reads the same on the other. Each run writes a database
// with items of every stored kind, a view with its stored index, a compiled formula, an ID table
// object, compound-document records and an ACL, and a description of all of it read back
// through the platform's calls. With ARCHIVON_BYTE_ORDER_DIR set, it leaves both in
// <dir>/<order>/ and reads the other order's database from <dir>/<other order>/ when it is
// there (scripts/test-s390x.sh runs the native side, the emulated big-endian side and the native
// side again); the description made here must equal the one made where the file was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formula/item_value.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vacl.h"
#include "vantra/vattach.h"
#include "vantra/vidtable.h"
#include "vantra/vods.h"
#include "views/index/index_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSubject = 2;
constexpr int kAmount = 3;
// The values document has Amount 12.5, which is above 5, so the text branch is taken and the
// result is "values large".
constexpr const char *kCalculation = "@If(Amount > 5; Subject + \" large\"; Amount * 2)";

// The result names the exchange directory and also goes into the attached file's text, so a
// description carries the order of the host that wrote the database.
const char *hostOrder() {
    return std::endian::native == std::endian::little ? "little" : "big";
}
const char *otherOrder() {
    return std::endian::native == std::endian::little ? "big" : "little";
}

// Bytes are shown in memory order, high digit first, so 0x2F becomes "2f". Anything printed this
// way must be in canonical form, or the two hosts would describe the same value differently.
std::string hex(const void *data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// Reads a field in the host's own order and moves `at` past it. The copy through memcpy is needed
// because packed fields need not be aligned. Printed as a number, the result looks the same on
// both hosts.
template <typename T>
T hostField(const unsigned char *&at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// Bytes as a value of `type` (type word first, canonical).
std::vector<unsigned char> canonicalValue(uint16_t type, std::initializer_list<uint32_t> words16,
                                          std::initializer_list<double> numbers) {
    // The buffer grows before each write, and the address is taken afresh because resizing may
    // move the data. For the range built in SetUp, counts 2 and 1 with four numbers give 2 + 4 +
    // 32 = 38 bytes.
    std::vector<unsigned char> out(2);
    itemvalue::writeU16(out.data(), type);
    for (uint32_t w : words16) {
        out.resize(out.size() + 2);
        itemvalue::writeU16(out.data() + out.size() - 2, static_cast<uint16_t>(w));
    }
    for (double d : numbers) {
        out.resize(out.size() + 8);
        itemvalue::writeDouble(out.data() + out.size() - 8, d);
    }
    return out;
}

std::vector<unsigned char> canonicalTime(uint16_t type, std::initializer_list<uint32_t> words16,
                                         std::initializer_list<TIMEDATE> times) {
    // Type and counts come from canonicalValue with no numbers, then each time adds eight bytes.
    // Counts 1 and 1 with three times give 2 + 4 + 24 = 30 bytes.
    std::vector<unsigned char> out = canonicalValue(type, words16, {});
    for (const TIMEDATE &t : times) {
        out.resize(out.size() + 8);
        itemvalue::writeTime(out.data() + out.size() - 8, t);
    }
    return out;
}

VSTATUS appendCanonical(VHANDLE note, const char *name, const std::vector<unsigned char> &value) {
    // VSFItemAppend takes the type apart from the value, so the leading type word is split off
    // here. The vector must hold at least those two bytes.
    return VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)),
                         itemvalue::readU16(value.data()), value.data() + 2,
                         static_cast<uint32_t>(value.size() - 2));
}

// Two text records through the platform's canonical writer, each followed by its text.
std::vector<unsigned char> compoundRecords() {
    std::vector<unsigned char> out;
    for (const char *text : {"Hello", "big-endian world"}) {
        // The record's length covers its header and its text. No padding follows a text of odd
        // length, so a reader has to step by this length alone.
        const auto length = static_cast<uint16_t>(ODSLength(ODS_CDTEXT) + std::strlen(text));
        const VCDTEXT record{0xFF85, length, 0x0A000001};
        out.resize(out.size() + length);
        // Taken after the resize, which may move the buffer. ODSWriteMemory advances the pointer
        // past the header, which is where the text is then copied.
        void *at = out.data() + out.size() - length;
        EXPECT_EQ(ODSWriteMemory(&at, ODS_CDTEXT, &record, 1), VNOERROR);
        std::memcpy(at, text, std::strlen(text));
    }
    return out;
}

// The value (type word first) of the item `name`.
std::vector<unsigned char> itemValue(VHANDLE note, const char *name) {
    // A missing item gives an empty vector, which is why callers test the size. The bytes are
    // copied out because the pointer is good only while the pool is locked.
    VBLOCKID item{}, value{};
    uint32_t length = 0;
    if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), &item, nullptr, &value,
                    &length) != VNOERROR)
        return {};
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    std::vector<unsigned char> out(bytes, bytes + length);
    OSUnlockObject(value.pool);
    return out;
}

// Writes all it reads into one text, so that two databases are compared by comparing strings. The
// parts return void because ASSERT macros require it; a failed one ends its own part early and the
// others still run.
class Describer {
  public:
    explicit Describer(VHANDLE db) : db_(db) {}

    // The order of the parts is fixed because the texts are compared as a whole, including those
    // saved by an earlier run.
    std::string all(NOTEID viewId, NOTEID valuesId) {
        notes();
        view(viewId);
        values(valuesId);
        acl();
        return out_.str();
    }

  private:
    // Every note and every item as stored: name, flags and canonical value.
    void notes() {
        std::vector<NOTEID> ids;
        auto collect = [](void *context, const VSEARCHMATCH *match, const void *) -> VSTATUS {
            static_cast<std::vector<NOTEID> *>(context)->push_back(match->id);
            return VNOERROR;
        };
        ASSERT_EQ(VSFSearch(db_, nullptr, nullptr, 0, 0xFFFF, nullptr, collect, &ids, nullptr),
                  VNOERROR);
        // Sorting makes the text independent of the order in which the search delivers the notes.
        std::sort(ids.begin(), ids.end());
        for (NOTEID id : ids) {
            VHANDLE note = VNULLHANDLE;
            ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
            out_ << "note " << id << "\n";
            // The context pointer comes back as void and is cast to std::ostringstream, so the
            // scan must be handed the address of an object of exactly that type, as `&out_` is.
            auto item = [](uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                           uint32_t valueLength, void *context) -> VSTATUS {
                *static_cast<std::ostringstream *>(context)
                    << "  " << std::string(name, nameLength) << " " << flags << " "
                    << hex(value, valueLength) << "\n";
                return VNOERROR;
            };
            EXPECT_EQ(VSFItemScan(note, item, &out_), VNOERROR);
            VSFNoteClose(note);
        }
    }

    // The view's rows from its stored index, and its entries through VIFReadEntries.
    void view(NOTEID viewId) {
        VHANDLE c = VNULLHANDLE;
        ASSERT_EQ(VIFOpenCollection(db_, db_, viewId, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                                    nullptr),
                  VNOERROR);
        // Part of the compared text: an index that had to be rebuilt instead of being read from
        // the database shows up as a difference.
        out_ << "view rebuilt " << test::statsOf(c).rebuilt << "\n";
        for (const std::string &row : test::describe(*test::snapshotOf(c), kSubject, kAmount))
            out_ << "  " << row << "\n";
        VCOLLECTIONPOSITION position{};
        VHANDLE buffer = VNULLHANDLE;
        uint32_t returned = 0;
        ASSERT_EQ(VIFReadEntries(c, &position, VNAV_NEXT, 1, VNAV_NEXT, 0xFFFFFFFF,
                                 VREAD_NOTEID | VREAD_INDENT | VREAD_SUMMARY_VALUES, &buffer,
                                 nullptr, nullptr, &returned, nullptr),
                  VNOERROR);
        // Each entry is a 32-bit note id, a 16-bit indent and a summary table, as requested by the
        // read flags. The table has its total size, a count, that many lengths, and then the
        // values one after another.
        const auto *at = static_cast<const unsigned char *>(OSLockObject(buffer));
        for (uint32_t i = 0; i < returned; ++i) {
            out_ << "  entry " << hostField<uint32_t>(at);
            out_ << " indent " << hostField<uint16_t>(at);
            // The total counts from here and includes its own field. Two values of 4 and 10 bytes
            // take 2 + 2 + 4 + 14 = 22 bytes. Jumping to the table's start plus the total reaches
            // the next entry whatever the values took.
            const unsigned char *table = at;
            const auto total = hostField<uint16_t>(at);
            const auto count = hostField<uint16_t>(at);
            std::vector<uint16_t> lengths;
            for (uint16_t k = 0; k < count; ++k) lengths.push_back(hostField<uint16_t>(at));
            for (uint16_t length : lengths) {
                out_ << " " << hex(at, length);
                at += length;
            }
            out_ << "\n";
            at = table + total;
        }
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        VIFCloseCollection(c);
    }

    // The values document read through the typed calls, the formula run, the ID table object
    // and the compound-document records taken apart.
    void values(NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        char text[256];
        // The call fills the buffer and returns the length while the string's arguments are
        // evaluated, so the text is in place when the constructor copies it.
        out_ << "subject " << std::string(text, VSFItemGetText(note, "Subject", text, sizeof text))
             << "\n";
        for (uint16_t i = 0; i < VSFItemGetTextListEntries(note, "Region"); ++i)
            out_ << "region "
                 << std::string(text, VSFItemGetTextListEntry(note, "Region", i, text, sizeof text))
                 << "\n";

        const std::vector<unsigned char> formula = itemValue(note, "$Calc");
        // There must be something after the type word, since the formula calls below are given the
        // bytes behind it.
        ASSERT_GT(formula.size(), 2u);
        VHANDLE compute = VNULLHANDLE, result = VNULLHANDLE;
        uint16_t resultLength = 0;
        ASSERT_EQ(VSFComputeStart(0, formula.data() + 2, &compute), VNOERROR);
        ASSERT_EQ(
            VSFComputeEvaluate(compute, note, &result, &resultLength, nullptr, nullptr, nullptr),
            VNOERROR);
        // The result is printed as raw bytes, so it has to be canonical on both hosts for the
        // descriptions to agree.
        out_ << "formula result " << hex(OSLockObject(result), resultLength) << "\n";
        OSUnlockObject(result);
        OSMemFree(result);
        VSFComputeStop(compute);
        VHANDLE source = VNULLHANDLE;
        uint16_t sourceLength = 0;
        // Turning the stored formula back into source checks the compiled code as a whole,
        // including the branch that the evaluation above does not take.
        ASSERT_EQ(VSFFormulaDecompile(formula.data() + 2, VFALSE, &source, &sourceLength),
                  VNOERROR);
        out_ << "formula text "
             << std::string(static_cast<char *>(OSLockObject(source)), sourceLength) << "\n";
        OSUnlockObject(source);
        OSMemFree(source);

        const std::vector<unsigned char> objectId = itemValue(note, "IdTableObject");
        // Two bytes of type word and eight of one number. The object id is kept as a double, which
        // holds each 32-bit value exactly.
        ASSERT_EQ(objectId.size(), 10u);
        VHANDLE table = VNULLHANDLE;
        ASSERT_EQ(VSFDbReadObject(db_, static_cast<uint32_t>(itemvalue::readDouble(&objectId[2])),
                                  0, VOBJECT_READ_ALL, &table),
                  VNOERROR);
        const void *block = OSLockObject(table);
        // Time and flags are read from the locked block, while IDScan below works on the handle,
        // so the block is unlocked in between.
        const TIMEDATE time = IDTableTime(block);
        out_ << "id table flags " << IDTableFlags(block) << " time " << time.w[0] << " "
             << time.w[1] << " ids";
        OSUnlockObject(table);
        NOTEID noteId = 0;
        // The first call passes VTRUE to start the scan, later ones pass VFALSE to go on from the
        // id last returned.
        for (VBOOL first = VTRUE; IDScan(table, first, &noteId); first = VFALSE)
            out_ << " " << noteId;
        out_ << "\n";
        OSMemFree(table);

        VBLOCKID file{};
        ASSERT_EQ(VSFItemInfo(note, "$FILE", 5, &file, nullptr, nullptr, nullptr), VNOERROR);
        // The file is unpacked into this object's own temporary directory, apart from the database
        // and from the file that was attached.
        const std::string extracted = scratch_.file("extracted");
        ASSERT_EQ(VSFNoteExtractFile(note, file, extracted.c_str(), nullptr), VNOERROR);
        out_ << "attachment " << test::readFile(extracted) << "\n";

        const std::vector<unsigned char> body = itemValue(note, "Body");
        // Skips the type word; the records start right behind it.
        const void *at = body.data() + 2;
        const void *end = body.data() + body.size();
        while (at < end) {
            VCDTEXT record{};
            // ODSReadMemory moves `at` to the record's text, so the start is kept to find the next
            // record. The text is the length less the header: for "Hello" that leaves 5
            // characters.
            const void *start = at;
            ASSERT_EQ(ODSReadMemory(&at, ODS_CDTEXT, &record, 1), VNOERROR);
            const auto *textAt = static_cast<const char *>(at);
            // std::hex stays in force on a stream until it is changed, so std::dec follows each
            // use. Without it, later numbers in the same text would come out in hex.
            out_ << "record " << std::hex << record.signature << " " << std::dec << record.length
                 << " font " << std::hex << record.fontId << std::dec << " "
                 << std::string(textAt, record.length - ODSLength(ODS_CDTEXT)) << "\n";
            at = static_cast<const char *>(start) + record.length;
        }
        VSFNoteClose(note);
    }

    void acl() {
        VHANDLE acl = VNULLHANDLE;
        ASSERT_EQ(VSFDbReadACL(db_, &acl), VNOERROR);
        // Entries are written in the order they are enumerated, without sorting, so a changed
        // order counts as a difference too.
        auto entry = [](void *context, const char *name, uint16_t level, const ACL_ROLES *roles,
                        uint16_t flags) -> VSTATUS {
            *static_cast<std::ostringstream *>(context)
                << "acl " << name << " " << level << " " << flags << " "
                << hex(roles, sizeof *roles) << "\n";
            return VNOERROR;
        };
        EXPECT_EQ(ACLEnumEntries(acl, entry, &out_), VNOERROR);
        OSMemFree(acl);
    }

    // Borrowed: the caller opens the database and closes it after the description is made.
    VHANDLE db_;
    std::ostringstream out_;
    test::TempDir scratch_;
};

// Adds the values document, an ACL entry and a stored index to the orders database. SetUp runs for
// both tests, so the reading test has a database of its own besides the one it copies in.
class ByteOrderExchange : public test::OrdersViewTest {
  protected:
    void SetUp() override {
        OrdersViewTest::SetUp();
        const char *shared = std::getenv("ARCHIVON_BYTE_ORDER_DIR");
        // A variable that is set but empty counts as not set, and `exchange` then stays empty.
        if (shared != nullptr && *shared != '\0') exchange = shared;
        values = test::createDocument(
            db, {test::text("Form", "Values"), test::texts("Region", {"North", "Süd"}),
                 test::text("Subject", "values"), test::number("Amount", 12.5)});
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, values, 0, &note), VNOERROR);
        // No word here reads the same with its bytes reversed, and the two words of each time
        // differ, so a swap of either kind changes the stored value.
        const TIMEDATE t1{{0x00123456, 0x0025A1B2}}, t2{{0x00000001, 0x8025A1B3}};
        ASSERT_EQ(
            appendCanonical(note, "Numbers",
                            canonicalValue(VTYPE_NUMBER_RANGE, {2, 1}, {-1.25, 3e10, 0.5, 1e-3})),
            VNOERROR);
        ASSERT_EQ(appendCanonical(note, "When", canonicalTime(VTYPE_TIME, {}, {t1})), VNOERROR);
        ASSERT_EQ(
            appendCanonical(note, "Times", canonicalTime(VTYPE_TIME_RANGE, {1, 1}, {t2, t1, t2})),
            VNOERROR);
        const std::vector<unsigned char> formula = test::compileFormula(kCalculation);
        // The compiled bytes come without a type word, so they go in directly and not through
        // appendCanonical.
        ASSERT_EQ(VSFItemAppend(note, 0, "$Calc", 5, VTYPE_FORMULA, formula.data(),
                                static_cast<uint32_t>(formula.size())),
                  VNOERROR);
        const std::string attached = dir.file("notes.txt");
        test::writeFile(attached, "attached on the " + std::string(hostOrder()) + "-endian host");
        ASSERT_EQ(VSFNoteAttachFile(note, "$FILE", 5, attached.c_str(), nullptr,
                                    0x0F00 | VATTACH_COMPRESS),
                  VNOERROR);
        const std::vector<unsigned char> body = compoundRecords();
        ASSERT_EQ(VSFItemAppend(note, 0, "Body", 4, VTYPE_COMPOSITE, body.data(),
                                static_cast<uint32_t>(body.size())),
                  VNOERROR);

        VHANDLE table = VNULLHANDLE;
        ASSERT_EQ(IDCreateTable(4, &table), VNOERROR);
        // Three ids of existing documents and one far above them, so the table has to span a wide
        // gap.
        for (NOTEID id : {ids["Alpha"], ids["multi"], ids["reply2"], NOTEID{0x7FFFFFF4}})
            ASSERT_EQ(IDInsert(table, id, nullptr), VNOERROR);
        void *block = OSLockObject(table);
        IDTableSetFlags(block, 0x0102);
        IDTableSetTime(block, t1);
        OSUnlockObject(table);
        uint32_t object = 0;
        // The object is allocated at the table's exact size and written from its handle, so the
        // table may be destroyed only after both calls. The id obtained here is the only link to
        // the object and goes into the note below.
        ASSERT_EQ(VSFDbAllocObject(db, IDTableSize(table), VNOTE_CLASS_DOCUMENT, &object),
                  VNOERROR);
        ASSERT_EQ(VSFDbWriteObject(db, object, table, 0, IDTableSize(table)), VNOERROR);
        IDDestroyTable(table);
        ASSERT_EQ(appendCanonical(note, "IdTableObject",
                                  canonicalValue(VTYPE_NUMBER, {}, {double(object)})),
                  VNOERROR);
        // Saves the items appended since the note was opened. Without this call the stored
        // document would lack them.
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);

        VHANDLE acl = VNULLHANDLE;
        ASSERT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
        ACL_ROLES roles{};
        // Bits are set in two separate elements, so a role block stored in another order would
        // show them in the wrong place.
        roles.bits[0] = 0x05;
        roles.bits[9] = 0x80;
        ASSERT_EQ(ACLAddEntry(acl, "CN=Ann Lee/O=Acme", 4, &roles, 0x0003), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 0), VNOERROR);
        OSMemFree(acl);

        // The view's index is built now and stored with the database.
        VHANDLE c = VNULLHANDLE;
        // This has to follow the last change to the documents. A later open would otherwise find
        // the stored index behind the notes and have work to do.
        ASSERT_EQ(
            VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr),
            VNOERROR);
        VIFCloseCollection(c);
    }

    std::string describe(const std::string &path) {
        // Opens its own handle, so the description comes from the stored database. `view` and
        // `values` are the fixture's ids, which the second test replaces before calling this.
        VHANDLE other = open(path);
        std::string text = Describer(other).all(view, values);
        VSFDbClose(other);
        return text;
    }

    // The database file with what SQLite has not yet moved into it.
    static void copyDatabase(const fs::path &from, const fs::path &to) {
        fs::create_directories(to.parent_path());
        for (const char *suffix : {"", "-wal"}) {
            // The old target goes first, even when there is no new file to copy: a "-wal" left by
            // an earlier run must not be paired with a newer database.
            fs::remove(to.string() + suffix);
            if (fs::exists(from.string() + suffix))
                fs::copy_file(from.string() + suffix, to.string() + suffix);
        }
    }

    std::string exchange;
    NOTEID values = 0;
};

TEST_F(ByteOrderExchange, WritesADatabaseThatReadsBackAsWritten) {
    // Closing the database written in SetUp makes the description read it back through a new
    // handle.
    ASSERT_EQ(VSFDbClose(db), VNOERROR);
    db = VNULLHANDLE;
    const std::string described = describe("orders.vsf");
    EXPECT_NE(described.find("view rebuilt 0"), std::string::npos) << "the stored index is used";
    // "values" and " large" are six characters each, hence 12. The two bytes before them are fixed
    // in the expected text, so both hosts must produce them in the same order.
    const std::string result = "formula result 0005" + hex("values large", 12) + "\n";
    EXPECT_NE(described.find(result), std::string::npos) << described;
    // A second reading must give the same text, so describing the database must not change what it
    // describes.
    EXPECT_EQ(describe("orders.vsf"), described);
    if (exchange.empty()) return;
    const fs::path here = fs::path(exchange) / hostOrder();
    copyDatabase(fs::path(data) / "orders.vsf", here / "orders.vsf");
    // Written after the database is copied, because the other test takes this file's presence as
    // the sign that there is something to read. The first line holds the ids that a reader needs
    // before it can describe the database.
    test::writeFile((here / "orders.txt").string(), "view " + std::to_string(view) + " values " +
                                                        std::to_string(values) + "\n" + described);
}

TEST_F(ByteOrderExchange, ReadsAndChangesADatabaseWrittenOnTheOtherOrder) {
    // The "-" only keeps the path well formed. With no exchange directory, the test below is
    // skipped before this path is looked up.
    const fs::path there = fs::path(exchange.empty() ? "-" : exchange) / otherOrder();
    if (exchange.empty() || !fs::exists(there / "orders.txt"))
        GTEST_SKIP() << "no database written on the other byte order";
    copyDatabase(there / "orders.vsf", fs::path(data) / "other.vsf");
    std::istringstream expected(test::readFile((there / "orders.txt").string()));
    std::string word;
    // Reads "view N values M" and overwrites the fixture's ids with those of the copied database,
    // where this run's own ids need not fit.
    expected >> word >> view >> word >> values;
    // Drops the newline after the ids. The rest is then taken character by character, spaces and
    // line breaks included, and must match exactly.
    expected.ignore(1);
    const std::string described((std::istreambuf_iterator<char>(expected)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(describe("other.vsf"), described);

    // A change made on this order joins the index stored by the other.
    VHANDLE other = open("other.vsf");
    // The new document falls under "North", which the stored index already holds, so the change
    // must be merged into an existing category.
    test::createDocument(other, {test::text("Form", "Order"), test::texts("Region", {"North"}),
                                 test::text("City", "Oslo"), test::text("Subject", "aardvark"),
                                 test::number("Amount", 1.5)});
    VHANDLE c = VNULLHANDLE;
    ASSERT_EQ(VIFOpenCollection(other, other, view, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                                nullptr),
              VNOERROR);
    EXPECT_FALSE(test::statsOf(c).rebuilt);
    // Only the new document may be evaluated. A higher count would mean the stored rows were not
    // taken over as they were.
    EXPECT_EQ(test::statsOf(c).evaluated, 1u);
    const std::vector<std::string> rows = test::describe(*test::snapshotOf(c), kSubject, kAmount);
    // The 36.5 has the new document's 1.5 counted in, so the other 35 must come from the index
    // written on the other host.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "C0 North 36.5"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "D2 aardvark"), rows.end());
    VIFCloseCollection(c);
    VSFDbClose(other);
}

}  // namespace
}  // namespace vantra
