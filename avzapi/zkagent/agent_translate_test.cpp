// The format a record asks for and the two-way code tables.
#include <gtest/gtest.h>

#include <functional>

#include "zkagent/agent_spec.h"

namespace {

// Checks which marks in a record ask for the new agent format, and that the code tables agree in
// both directions. The tests are driven by rows of cases, and the round trips feed the value just
// written back into the same function. Outputs are preset to values that the expected result
// cannot equal, so a translation that writes nothing is noticed. Values that translate one way
// only, unknown values and unknown directions are tested apart from the round trips.
TEST(AgentFormat, EveryNewFormatMarkChoosesTheNewFormat) {
    struct Case {
        const char *what;
        // Each case makes its change to a fresh default record, so the mark it names is what
        // decides the format.
        std::function<void(ZKAGENT &)> change;
        int32_t format;
    };
    // Several rows sit on either side of a limit: trigger 4 stays old while 5 is new, search 6
    // stays old while 7 is new, and interval type 4 stays old while 5 is new. Hidden and
    // highlighted show that a nonzero flag word alone is not enough.
    const Case cases[] = {
        {"the default record", [](ZKAGENT &) {}, ZKI_AGENT_FORMAT_OLD},
        {"trigger 4", [](ZKAGENT &a) { a.trigger = 4; }, ZKI_AGENT_FORMAT_OLD},
        {"search 6", [](ZKAGENT &a) { a.search = 6; }, ZKI_AGENT_FORMAT_OLD},
        {"interval type 4", [](ZKAGENT &a) { a.schedule.intervalType = 4; }, ZKI_AGENT_FORMAT_OLD},
        {"hidden and highlighted",
         [](ZKAGENT &a) { a.flags = ZKAGENTF_HIDDEN | ZKAGENTF_HIGHLIGHT; }, ZKI_AGENT_FORMAT_OLD},
        {"personal", [](ZKAGENT &a) { a.flags = ZKAGENTF_PERSONAL; }, ZKI_AGENT_FORMAT_NEW},
        {"search bar", [](ZKAGENT &a) { a.flags = ZKAGENTF_SEARCH_BAR; }, ZKI_AGENT_FORMAT_NEW},
        {"trigger 5", [](ZKAGENT &a) { a.trigger = 5; }, ZKI_AGENT_FORMAT_NEW},
        {"trigger 7", [](ZKAGENT &a) { a.trigger = 7; }, ZKI_AGENT_FORMAT_NEW},
        {"search 7", [](ZKAGENT &a) { a.search = 7; }, ZKI_AGENT_FORMAT_NEW},
        {"interval type 5", [](ZKAGENT &a) { a.schedule.intervalType = 5; }, ZKI_AGENT_FORMAT_NEW},
        {"no weekends", [](ZKAGENT &a) { a.schedule.flags = ZKAGTSCHEDF_NO_WEEKENDS; },
         ZKI_AGENT_FORMAT_NEW},
        {"disabled", [](ZKAGENT &a) { a.schedule.flags = ZKAGTSCHEDF_DISABLED; },
         ZKI_AGENT_FORMAT_NEW},
    };
    for (const Case &c : cases) {
        ZKAGENT agent = ZKAGENT_DEFAULT;
        c.change(agent);
        int32_t format = 0;
        EXPECT_EQ(ZKIAgentEvalFormat(&agent, &format), ZKSUCCESS);
        // The case's text is printed on failure, since the loop would otherwise not show which row
        // broke.
        EXPECT_EQ(format, c.format) << c.what;
    }
}

using Translate16 = uint32_t (*)(uint32_t, int32_t *, uint16_t *);

// One row of a round trip. The platform value is an int rather than a uint16_t so that -1 can mark
// a code without a value and never collide with a real one.
struct TableCase {
    const char *table;
    Translate16 translate;
    int32_t code;
    int platform;  // -1: the code has no platform value
};

// Covers the pairs that hold in both directions. Search 5 is absent because it is written as 0 and
// would come back as 0, which the check at the end of the loop would reject.
TEST(AgentCodeTables, LibraryCodesToPlatformValuesAndBack) {
    const TableCase cases[] = {
        {"trigger", ZKIAgentTranslateTrigger, 0, 0},
        {"trigger", ZKIAgentTranslateTrigger, 1, 4},
        {"trigger", ZKIAgentTranslateTrigger, 2, 1},
        {"trigger", ZKIAgentTranslateTrigger, 3, -1},
        {"trigger", ZKIAgentTranslateTrigger, 4, -1},
        {"trigger", ZKIAgentTranslateTrigger, 5, 3},
        {"trigger", ZKIAgentTranslateTrigger, 6, 5},
        {"trigger", ZKIAgentTranslateTrigger, 7, 2},
        {"search", ZKIAgentTranslateSearch, 0, 0},
        {"search", ZKIAgentTranslateSearch, 1, 1},
        {"search", ZKIAgentTranslateSearch, 2, 6},
        {"search", ZKIAgentTranslateSearch, 3, 5},
        {"search", ZKIAgentTranslateSearch, 4, 4},
        {"search", ZKIAgentTranslateSearch, 6, 3},
        {"search", ZKIAgentTranslateSearch, 7, 8},
        {"interval", ZKIAgentTranslateInterval, 0, 0},
        {"interval", ZKIAgentTranslateInterval, 1, 1},
        {"interval", ZKIAgentTranslateInterval, 2, 2},
        {"interval", ZKIAgentTranslateInterval, 3, 3},
        {"interval", ZKIAgentTranslateInterval, 4, -1},
        {"interval", ZKIAgentTranslateInterval, 5, 4},
        {"interval", ZKIAgentTranslateInterval, 8, -1},
    };
    for (const TableCase &c : cases) {
        int32_t code = c.code;
        // No row expects 0xEEEE, so it shows whether the output was written.
        uint16_t platform = 0xEEEE;
        const uint32_t status = c.translate(ZKI_AGENT_TO_PLATFORM, &code, &platform);
        // A failed translation must leave the output alone; ZKIAgentComputeAssistInfo depends on
        // this to keep its zeroed fields.
        if (c.platform < 0) {
            EXPECT_EQ(status, ZKFAIL_ILLEGAL_ENUM) << c.table << " " << c.code;
            EXPECT_EQ(platform, 0xEEEE);
            // There is no platform value to translate back.
            continue;
        }
        EXPECT_EQ(status, ZKSUCCESS) << c.table << " " << c.code;
        EXPECT_EQ(platform, c.platform) << c.table << " " << c.code;
        // No table holds -1, so the code left over from the first half cannot pass for a result.
        code = -1;
        EXPECT_EQ(c.translate(ZKI_AGENT_TO_LIBRARY, &code, &platform), ZKSUCCESS);
        EXPECT_EQ(code, c.code) << c.table << " back";
    }
}

TEST(AgentCodeTables, ValuesThatTranslateOneWayOnly) {
    // The new-mail search is written as no search; the platform's "new documents" reads as the
    // documents changed since the last run.
    int32_t code = 5;
    // Starts away from the expected 0, so the check proves that the function wrote it.
    uint16_t platform = 9;
    EXPECT_EQ(ZKIAgentTranslateSearch(ZKI_AGENT_TO_PLATFORM, &code, &platform), ZKSUCCESS);
    EXPECT_EQ(platform, 0);
    platform = 2;
    EXPECT_EQ(ZKIAgentTranslateSearch(ZKI_AGENT_TO_LIBRARY, &code, &platform), ZKSUCCESS);
    EXPECT_EQ(code, 6);
    // Platform values without a code are a damaged note; another direction does nothing.
    for (const Translate16 translate :
         {ZKIAgentTranslateTrigger, ZKIAgentTranslateSearch, ZKIAgentTranslateInterval}) {
        // 7 is on the platform side of none of the three tables: triggers end at 5, intervals at
        // 4, and searches go from 6 to 8.
        platform = 7;
        code = 99;
        EXPECT_EQ(translate(ZKI_AGENT_TO_LIBRARY, &code, &platform), ZKFAIL_BAD_FORMAT);
        // 3 is neither of the two directions.
        EXPECT_EQ(translate(3, &code, &platform), ZKSUCCESS);
        // 99 has to survive both the failed lookup and the call that does nothing.
        EXPECT_EQ(code, 99);
    }
}

TEST(AgentCodeTables, CodeTypesAndFormulaOperations) {
    const struct {
        int32_t code;
        double platform;
    } types[] = {{0, -1.0}, {1, 65412.0}, {2, 65413.0}};
    for (const auto &t : types) {
        int32_t code = t.code;
        double platform = 0;
        EXPECT_EQ(ZKIAgentTranslateCodeType(ZKI_AGENT_TO_PLATFORM, &code, &platform), ZKSUCCESS);
        EXPECT_EQ(platform, t.platform);
        // 9 is not a code type, so a matching result must come from the read.
        code = 9;
        EXPECT_EQ(ZKIAgentTranslateCodeType(ZKI_AGENT_TO_LIBRARY, &code, &platform), ZKSUCCESS);
        EXPECT_EQ(code, t.code);
    }
    int32_t code = 3;
    // 12 stands for no known type. The two failing writes below must leave it unchanged, because
    // it is then read back as an unlisted number.
    double number = 12.0;
    EXPECT_EQ(ZKIAgentTranslateCodeType(ZKI_AGENT_TO_PLATFORM, &code, &number),
              ZKFAIL_NOT_SUPPORTED);
    code = 4;
    EXPECT_EQ(ZKIAgentTranslateCodeType(ZKI_AGENT_TO_PLATFORM, &code, &number),
              ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKIAgentTranslateCodeType(ZKI_AGENT_TO_LIBRARY, &code, &number), ZKSUCCESS);
    EXPECT_EQ(code, 3);  // any other number is "other"

    // The last column differs from the first only for operation 0, which is written like modify
    // and so reads back as 1.
    const struct {
        int32_t code;
        uint32_t flags;
        int32_t back;
    } ops[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 2, 3}};
    for (const auto &o : ops) {
        int32_t op = o.code;
        // With all low bits set beforehand, the check fails if the function merely or-ed its bit
        // in instead of assigning the whole value.
        uint32_t flags = 0xFF;
        EXPECT_EQ(ZKIAgentTranslateFormulaOp(ZKI_AGENT_TO_PLATFORM, &op, &flags), ZKSUCCESS);
        EXPECT_EQ(flags, o.flags);
        EXPECT_EQ(ZKIAgentTranslateFormulaOp(ZKI_AGENT_TO_LIBRARY, &op, &flags), ZKSUCCESS);
        EXPECT_EQ(op, o.back);
    }
    uint32_t flags = 3;  // select wins over create
    EXPECT_EQ(ZKIAgentTranslateFormulaOp(ZKI_AGENT_TO_LIBRARY, &code, &flags), ZKSUCCESS);
    EXPECT_EQ(code, 2);
    // 4 is the first number past the create operation.
    code = 4;
    EXPECT_EQ(ZKIAgentTranslateFormulaOp(ZKI_AGENT_TO_PLATFORM, &code, &flags),
              ZKFAIL_ILLEGAL_ENUM);
}

}  // namespace
