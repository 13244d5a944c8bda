// Test fixture for agents: a database with documents and helpers that write agent notes in both
// layouts, read documents back and read the run data object.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_test_support.h"
#include "vantra/vantra.h"

namespace vantra::test {

// What an agent note holds.
struct AgentDesign {
    std::string title = "Agent";
    std::string formula;  // empty: no formula action
    // In the older layout this becomes the "$Operation" digit.
    uint32_t actionFlags = VAGENT_FORMULA_MODIFY;
    // Written in the current layout only; the older one gets a fixed "$Scan" of "0".
    uint16_t search = VAGENT_SEARCH_ALL;
    // A double because "$AssistType" is stored as a number item.
    double type = VAGENT_TYPE_FORMULA;
    // Takes precedence over `formula` when both are set, and is ignored in the older layout.
    bool script = false;       // a script action instead of a formula action
    bool runInfo = true;       // with a run-information object
    bool olderLayout = false;  // "$Formula", "$Operation", "$Scan"
};

// Gives each test its own open database and builds agent notes item by item, in the stored form,
// so that the code under test has to parse them. Helpers that return a value use EXPECT, since
// ASSERT can only leave a void function.
class AgentTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("agents.vsf");
    }
    // `db` is closed before the base class clears up after the database.
    void TearDown() override {
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    // Returns the compiled bytes, or an empty vector after recording a failure. The text length is
    // passed in 16 bits, so a formula must stay below 65536 bytes.
    static std::vector<uint8_t> compile(std::string_view text) {
        VHANDLE h = VNULLHANDLE;
        uint16_t length = 0;
        EXPECT_EQ(VSFFormulaCompile(nullptr, 0, text.data(), static_cast<uint16_t>(text.size()), &h,
                                    &length, nullptr, nullptr, nullptr, nullptr, nullptr),
                  VNOERROR)
            << text;
        // EXPECT carries on after a failed compile, so the null handle needs its own way out
        // before it is locked.
        if (h == VNULLHANDLE) return {};
        const auto *p = static_cast<const uint8_t *>(OSLockObject(h));
        std::vector<uint8_t> bytes(p, p + length);
        OSUnlockObject(h);
        OSMemFree(h);
        return bytes;
    }

    // Converts a host structure to its stored form. The buffer is sized by ODSLength and not
    // sizeof, because the host's padding may make the two differ.
    template <class T>
    static std::vector<uint8_t> canonical(uint16_t type, const T &host) {
        std::vector<uint8_t> out(ODSLength(type));
        void *cursor = out.data();
        EXPECT_EQ(ODSWriteMemory(&cursor, type, &host, 1), VNOERROR);
        return out;
    }

    // `value` excludes the type word, which goes in as `type`. A failed ASSERT leaves only this
    // helper; the calling test runs on with the failure recorded.
    static void append(VHANDLE note, std::string_view name, uint16_t type,
                       const std::vector<uint8_t> &value, uint16_t flags = VITEM_SUMMARY) {
        ASSERT_EQ(VSFItemAppend(note, flags, name.data(), static_cast<uint16_t>(name.size()), type,
                                value.data(), static_cast<uint32_t>(value.size())),
                  VNOERROR)
            << name;
    }

    // The run-information object as a new agent gets it: header, one entry; its item.
    void attachRunInfo(VHANDLE note) {
        VAGENTRUNINFOHEADER header{0, 1, 0};
        std::vector<uint8_t> bytes = canonical(ODS_AGENTRUNINFOHEADER, header);
        // The entry is left all zero. With it the object has 16 bytes, and the first run brings it
        // to 64 by adding its 48 bytes of run data.
        bytes.resize(bytes.size() + ODSLength(ODS_AGENTRUNINFOENTRY), 0);
        // Overwrites `runInfoObject`, so after several agents `runInfoBytes` reads the object of
        // the one created last.
        ASSERT_EQ(VSFDbAllocObject(db, static_cast<uint32_t>(bytes.size()), VNOTE_CLASS_DOCUMENT,
                                   &runInfoObject),
                  VNOERROR);
        VHANDLE block = VNULLHANDLE;
        ASSERT_EQ(OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &block), VNOERROR);
        std::memcpy(OSLockObject(block), bytes.data(), bytes.size());
        OSUnlockObject(block);
        ASSERT_EQ(
            VSFDbWriteObject(db, runInfoObject, block, 0, static_cast<uint32_t>(bytes.size())),
            VNOERROR);
        OSMemFree(block);

        VOBJECTDESCRIPTOR descriptor{VOBJECT_RUNINFO, runInfoObject};
        // Unlike in `append`, the value starts with its type word, low byte first, followed by the
        // descriptor.
        std::vector<uint8_t> value = {VTYPE_OBJECT & 0xFF, VTYPE_OBJECT >> 8};
        const std::vector<uint8_t> d = canonical(ODS_OBJECTDESCRIPTOR, descriptor);
        value.insert(value.end(), d.begin(), d.end());
        VHANDLE item = VNULLHANDLE;
        ASSERT_EQ(OSMemAlloc(0, static_cast<uint32_t>(value.size()), &item), VNOERROR);
        std::memcpy(OSLockObject(item), value.data(), value.size());
        OSUnlockObject(item);
        // The 14 is the length of "$AssistRunInfo" and must change with the name.
        ASSERT_EQ(VSFItemAppendObject(note, VITEM_SUMMARY, "$AssistRunInfo", 14, VBLOCKID{item, 0},
                                      static_cast<uint32_t>(value.size()), nullptr),
                  VNOERROR);
    }

    void writeCurrentLayout(VHANDLE note, const AgentDesign &design) {
        appendText(note, "$Flags", "f3");
        std::vector<uint8_t> number(8);
        std::memcpy(number.data(), &design.type, 8);  // little-endian hosts only
        append(note, "$AssistType", VTYPE_NUMBER, number);
        VAGENTINFO info{};
        info.trigger = 4;
        info.search = design.search;
        append(note, "$AssistInfo", VTYPE_ASSISTANT_INFO, canonical(ODS_AGENTINFO, info));

        // The action item is this header followed by at most one record; with neither script nor
        // formula the header stands alone.
        VAGENTACTIONHEADER header{VAGENT_HEADER_SIGNATURE, 2};
        std::vector<uint8_t> action = canonical(ODS_AGENTACTIONHEADER, header);
        if (design.script) {
            const std::string text = "Sub Initialize\nEnd Sub";
            // A 12-byte record head followed by the script text. The text has 22 characters, so
            // the total length byte is 34 and the text length byte 22. Both lengths are written as
            // a single byte, which limits the text to 243 characters.
            const uint8_t record[] = {0x85, 0xFF, static_cast<uint8_t>(12 + text.size()), 0, 0, 0,
                                      0,    0,    static_cast<uint8_t>(text.size()),      0, 0, 0};
            action.insert(action.end(), std::begin(record), std::end(record));
            action.insert(action.end(), text.begin(), text.end());
        } else if (!design.formula.empty()) {
            std::vector<uint8_t> formula = compile(design.formula);
            // Pads the formula to an even length before the lengths are taken, so both include the
            // pad byte: 15 bytes become 16, and the record length is 12 + 16 = 28.
            if (formula.size() % 2 != 0) formula.push_back(0);
            VAGENTFORMULAACTION record{
                VAGENT_ACTION_FORMULA, static_cast<uint16_t>(12 + formula.size()),
                design.actionFlags, static_cast<uint16_t>(formula.size()), 0};
            const std::vector<uint8_t> r = canonical(ODS_AGENTFORMULAACTION, record);
            action.insert(action.end(), r.begin(), r.end());
            action.insert(action.end(), formula.begin(), formula.end());
        }
        // The one item written here with VITEM_SIGN in place of the default summary flag.
        append(note, "$AssistAction", VTYPE_ACTION, action, VITEM_SIGN);
    }

    // Expresses a design in the older items. `search`, `type` and `script` have no effect here,
    // and the formula goes into an item of its own without a record head or padding.
    void writeOlderLayout(VHANDLE note, const AgentDesign &design) {
        appendText(note, "$Flags", "");
        appendText(note, "$Type", "0");
        // Select gives '1', create gives '2', and other values, modify among them, give '0'.
        const char operation = design.actionFlags == VAGENT_FORMULA_SELECT   ? '1'
                               : design.actionFlags == VAGENT_FORMULA_CREATE ? '2'
                                                                             : '0';
        appendText(note, "$Operation", std::string(1, operation));
        appendText(note, "$Scan", "0");
        if (!design.formula.empty())
            append(note, "$Formula", VTYPE_FORMULA, compile(design.formula), 0);
    }

    // Builds and stores an agent note and returns its ID. The class and all items, the
    // run-information item included, are set before the update, since the note is closed right
    // after it.
    NOTEID createAgent(const AgentDesign &design) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        const uint16_t agentClass = VNOTE_CLASS_FILTER;
        EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &agentClass), VNOERROR);
        appendText(note, "$TITLE", design.title);
        if (design.olderLayout)
            writeOlderLayout(note, design);
        else
            writeCurrentLayout(note, design);
        if (design.runInfo) attachRunInfo(note);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    // A stored document with text items.
    NOTEID createDocument(const std::vector<std::pair<std::string, std::string>> &items) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        for (const auto &[name, text] : items) appendText(note, name, text);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        // Asked for after the update, because a note that was not stored yet has the ID 0.
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    // The stored text of a document's item ("<none>" when absent, "<gone>" for no document).
    std::string storedText(NOTEID id, std::string_view item) {
        VHANDLE note = VNULLHANDLE;
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return "<gone>";
        std::string text = textOf(note, item);
        VSFNoteClose(note);
        return text;
    }

    // Counts documents by asking for everything modified since a wildcard time. The table also
    // lists deleted notes, marked by VNOTEID_DELETED, which must be left out: after one of 3
    // documents is deleted the result is 2. A failed query also gives 0.
    uint32_t documentCount() {
        VHANDLE table = VNULLHANDLE;
        TIMEDATE all{}, until{};
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        if (VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until) != VNOERROR)
            return 0;
        uint32_t live = 0;
        NOTEID id = 0;
        for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id))
            if ((id & VNOTEID_DELETED) == 0) ++live;
        IDDestroyTable(table);
        return live;
    }

    // The whole run-information object.
    std::vector<uint8_t> runInfoBytes() {
        VHANDLE block = VNULLHANDLE;
        EXPECT_EQ(VSFDbReadObject(db, runInfoObject, 0, VOBJECT_READ_ALL, &block), VNOERROR);
        if (block == VNULLHANDLE) return {};
        const auto *p = static_cast<const uint8_t *>(OSLockObject(block));
        // Copied before the block is unlocked and freed; its size stands for the length of the
        // object.
        std::vector<uint8_t> bytes(p, p + OSMemGetSize(block));
        OSUnlockObject(block);
        OSMemFree(block);
        return bytes;
    }

    // The 32-bit little-endian word at `offset`.
    static uint32_t u32At(const std::vector<uint8_t> &bytes, std::size_t offset) {
        // A word that would run past the end gives a conspicuous value, so a short object fails
        // the comparison instead of being read out of bounds.
        if (offset + 4 > bytes.size()) return 0xDEADBEEF;
        // Each byte is widened before the shift, as a promoted int would overflow for a top byte
        // of 128 or more. The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
        return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
               uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
    }

    VHANDLE db = VNULLHANDLE;
    uint32_t runInfoObject = 0;
};

// An open agent with a run context, closed on every path.
class AgentRunner {
  public:
    // `openStatus` keeps the first failure. If only the context cannot be created, `agent` is
    // still set and the destructor closes it.
    AgentRunner(VHANDLE db, NOTEID id) {
        openStatus = AgentOpen(db, id, &agent);
        if (openStatus == VNOERROR) openStatus = AgentCreateRunContext(agent, nullptr, 0, &context);
    }
    ~AgentRunner() {
        // Released in the reverse order of creation, the context before its agent.
        if (context != VNULLHANDLE) AgentDestroyRunContext(context);
        if (agent != VNULLHANDLE) AgentClose(agent);
    }
    AgentRunner(const AgentRunner &) = delete;
    AgentRunner &operator=(const AgentRunner &) = delete;

    VSTATUS run(VHANDLE selection = VNULLHANDLE) { return AgentRun(agent, context, selection, 0); }

    // The captured output ("<status>" when it cannot be queried).
    std::string output() {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t length = 0;
        const VSTATUS status = AgentQueryStdoutBuffer(context, &buffer, &length);
        if (status != VNOERROR) return "<" + std::to_string(status) + ">";
        // Built with the explicit length, so the terminating NUL is left out and NULs within the
        // output are kept. The buffer is unlocked but not freed, as it belongs to the run context.
        std::string text(static_cast<const char *>(OSLockObject(buffer)), length);
        OSUnlockObject(buffer);
        return text;
    }

    VSTATUS openStatus = VNOERROR;
    VHANDLE agent = VNULLHANDLE;
    VHANDLE context = VNULLHANDLE;
};

}  // namespace vantra::test
