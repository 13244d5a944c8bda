// A fuzzer for design notes read through the library. Seeds are a view, a form with every kind
// of field formula and a window title, and agents of both formats, as the library writes them;
// each input is a copy of one seed with one design item damaged (bytes flipped or set, size
// words made larger or smaller, the value cut or lengthened), stored as a new note and read
// by every design reader. A reader may refuse a note but must not read past its bytes (the
// address sanitizer build fails the test then) nor crash. The run is short and the same every
// time (a fixed seed); ARCHIVON_FUZZ_INPUTS=N runs N inputs and ARCHIVON_FUZZ_SEED=S another
// sequence, for longer runs by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zkagent/agent_spec.h"
#include "zkform/form_test_fixture.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::Bytes;

struct StoredItem {
    uint16_t flags;
    std::string name;
    uint16_t type;
    Bytes value;  // after the type word
};

struct Seed {
    uint16_t noteClass = 0;
    std::vector<StoredItem> items;
    std::vector<std::size_t> design;  // the items a mutation may damage
};

VSTATUS collectItem(uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                    uint32_t valueLength, void *context) {
    auto *items = static_cast<std::vector<StoredItem> *>(context);
    const auto *bytes = static_cast<const unsigned char *>(value);
    if (valueLength < 2) return VNOERROR;
    items->push_back({flags, std::string(name, nameLength),
                      static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)),
                      Bytes(bytes + 2, bytes + valueLength)});
    return VNOERROR;
}

uint32_t envNumber(const char *name, uint32_t fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10))
                                            : fallback;
}

class DesignNoteFuzz : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        uint32_t on = 1;
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    }

    Seed seedOf(NOTEID id, const std::vector<std::string> &designItems) const {
        Seed seed;
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &seed.noteClass);
        VSFItemScan(note, collectItem, &seed.items);
        VSFNoteClose(note);
        for (std::size_t i = 0; i < seed.items.size(); ++i)
            for (const std::string &name : designItems)
                if (seed.items[i].name == name) seed.design.push_back(i);
        EXPECT_FALSE(seed.design.empty()) << id;
        return seed;
    }

    NOTEID store(const Seed &seed) const {
        VHANDLE note = 0;
        if (VSFNoteCreate(db_, &note) != VNOERROR) return 0;
        VSTATUS status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &seed.noteClass);
        for (const StoredItem &item : seed.items)
            if (status == VNOERROR)
                status = VSFItemAppend(note, item.flags, item.name.c_str(),
                                       static_cast<uint16_t>(item.name.size()), item.type,
                                       item.value.data(), static_cast<uint32_t>(item.value.size()));
        NOTEID id = 0;
        if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
        if (status == VNOERROR) VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    // Every design reader on the note; only that nothing crashes or overreads counts.
    void readEverything(NOTEID id) const {
        ZKVIEW view{};
        ZKViewFetch(handle_, id, &view);
        ZKCOLUMN column{};
        uint32_t number = 0;
        for (uint32_t mode = ZKLIST_FIRST;
             ZKColumnList(handle_, id, mode, &number, &column) == ZKSUCCESS && number < 64;
             mode = ZKLIST_NEXT) {
        }
        ZKColumnFetch(handle_, id, 1, &column);
        ZKFORM form{};
        ZKFormFetch(handle_, id, &form);
        ZKFIELD field{};
        for (uint32_t mode = ZKLIST_FIRST, n = 0;
             ZKFieldList(handle_, id, mode, &field) == ZKSUCCESS && n < 64; mode = ZKLIST_NEXT, ++n) {
        }
        ZKFieldFetch(handle_, id, "Subject", &field);
        ZKAGENT agent{};
        ZKAgentFetch(handle_, id, &agent);
    }
};

// One damage to `value`, chosen by the generator.
void mutate(Bytes &value, std::mt19937 &random) {
    const auto pick = [&](std::size_t n) {
        return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const auto byte = [&] { return static_cast<unsigned char>(random()); };
    switch (random() % 6) {
        case 0:  // flip bits
            for (int i = 0; i < 4 && !value.empty(); ++i) value[pick(value.size())] ^= byte();
            break;
        case 1:  // a 16-bit word (a size or a length) made larger
        case 2: {  // or set to anything
            if (value.size() < 2) break;
            const std::size_t at = pick(value.size() - 1);
            uint16_t word = static_cast<uint16_t>(value[at] | (value[at + 1] << 8));
            word = random() % 2 == 0 ? static_cast<uint16_t>(word + 1 + random() % 64)
                                     : static_cast<uint16_t>(random());
            value[at] = static_cast<unsigned char>(word);
            value[at + 1] = static_cast<unsigned char>(word >> 8);
            break;
        }
        case 3:  // cut short
            value.resize(pick(value.size() + 1));
            break;
        case 4:  // bytes added at the end
            for (std::size_t i = random() % 16; i > 0; --i) value.push_back(byte());
            break;
        default:  // a span copied over another place
            if (value.size() >= 4) {
                const std::size_t from = pick(value.size()), to = pick(value.size());
                const std::size_t n = std::min(value.size() - from, value.size() - to) / 2;
                std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(from), n,
                            value.begin() + static_cast<std::ptrdiff_t>(to));
            }
    }
}

TEST_F(DesignNoteFuzz, DamagedDesignNotesAreReadWithoutOverreading) {
    ordersView();
    const NOTEID view = createView();
    FieldDef field{"Subject"};
    field.defaultFormula = "\"default\"";
    field.translation = "@Trim(Subject)";
    field.validation = "@If(Subject = \"\"; @Failure(\"empty\"); @Success)";
    FieldDef second{"Amount"};
    second.type = VTYPE_NUMBER;
    second.defaultFormula = "0";
    archivon_test::DesignNote formNote = archivon_test::formNote(
        {"Form"}, nullptr, {join({fieldRecord(field), paragraph(), fieldRecord(second)})});
    formNote.items.push_back({"$WindowTitle", VTYPE_FORMULA, compile("\"Order \" + Subject")});
    const NOTEID form = makeDesignNote(formNote);
    ZKAGENT oldAgent = ZKAGENT_DEFAULT;
    std::strcpy(oldAgent.name, "Old");
    oldAgent.codeText = const_cast<char *>("FIELD Seen := 1");
    ZKAGENT newAgent = oldAgent;
    std::strcpy(newAgent.name, "New");
    newAgent.trigger = ZKI_AGENT_TRIGGER_NO_SEARCH;
    newAgent.search = ZKI_AGENT_SEARCH_NONE;
    NOTEID oldId = 0, newId = 0;
    ASSERT_EQ(ZKAgentCreate(handle_, &oldAgent, &oldId), ZKSUCCESS);
    ASSERT_EQ(ZKAgentCreate(handle_, &newAgent, &newId), ZKSUCCESS);
    const std::vector<Seed> seeds = {
        seedOf(view, {"$ViewFormat", "$Formula", "$Collation"}),
        seedOf(form, {"$Body", "$WindowTitle", "$Info"}),
        seedOf(oldId, {"$Formula", "$Type", "$Scan"}),
        seedOf(newId, {"$AssistAction", "$AssistTrigger", "$AssistType"}),
    };
    if (HasFatalFailure()) return;
    for (const Seed &seed : seeds) readEverything(store(seed));  // the seeds read as they are

    std::mt19937 random(envNumber("ARCHIVON_FUZZ_SEED", 20261218));
    const uint32_t inputs = envNumber("ARCHIVON_FUZZ_INPUTS", 200);
    for (uint32_t n = 0; n < inputs; ++n) {
        Seed input = seeds[n % seeds.size()];
        const std::size_t damages = 1 + random() % 3;
        for (std::size_t d = 0; d < damages; ++d)
            mutate(input.items[input.design[random() % input.design.size()]].value, random);
        const NOTEID id = store(input);
        ASSERT_NE(id, 0u) << "input " << n;
        readEverything(id);
        VSFNoteDelete(db_, id, VNOTE_DELETE_NOSTUB);
    }
}

}  // namespace
}  // namespace zkapi_test
