// Engine values and argument vectors against the engine host's string services.
#include <cstring>

#include "engine_instance.h"
#include "ksxargs.h"
#include "ksxvalue.h"
#include <gtest/gtest.h>

namespace avmprof_test {
namespace {

using vantra::script::EngineInstance;

// The same three records are read once as a method call and once as a New message, which number
// their arguments differently.
TEST(Values, ArgumentNumbersOfMethodsAndNew) {
    EngineInstance host;
    KSsValue records[3]{};
    records[0].type = KSVT_SHORT;
    records[0].data.shortValue = 10;
    records[1].type = KSVT_SHORT;
    records[1].data.shortValue = 11;
    int16_t referenced = 12;
    records[2].type = KSVT_SHORT | KSVF_BYREF;
    records[2].data.reference = &referenced;

    KSADTMSGMETHOD call{records, 3, 0, 1};
    KSXArgs method(&call, FUNCTION, host.raw());
    EXPECT_EQ(method.getArg(1)->getShort(), 11);  // element 0 is the result
    EXPECT_EQ(method.getArg(2)->getShort(), 12);  // read where the record points
    // The result goes into element 0, replacing the 10 stored there; the New message below then
    // reads this 7 as its first argument.
    method.setRetVal(static_cast<int16_t>(7));
    EXPECT_EQ(records[0].data.shortValue, 7);

    // New has no result element, so argument 1 is records[0] and argument 3 is records[2], the one
    // held by reference.
    KSADTMSGCREATE create{3, 0, records};
    KSXArgs arguments(&create, host.raw());
    EXPECT_EQ(arguments.getArg(1)->getShort(), 7);
    EXPECT_EQ(arguments.getArg(3)->getShort(), 12);
}

// An empty type word takes the type of the value written, and one already set survives. The
// closing double shows the same for a fresh record of another type.
TEST(Values, SetKeepsAnExistingTypeWord) {
    EngineInstance host;
    const struct {
        uint16_t typeBefore;
        uint16_t typeAfter;
    } rows[] = {{0, KSVT_SHORT}, {KSVT_LONG, KSVT_LONG}};
    for (const auto &row : rows) {
        KSsValue record{};
        record.type = row.typeBefore;
        // Sets all bits of the long, so that the two bytes above the short can show whether set()
        // touched them.
        record.data.longValue = -1;
        KSXValue value;
        value.Init(&record, host.raw());
        value.set(static_cast<int16_t>(5));
        EXPECT_EQ(record.type, row.typeAfter);
        EXPECT_EQ(record.data.shortValue, 5);
        // Only 16 bits are written.
        int16_t upper = 0;
        std::memcpy(&upper, record.data.bytes + 2, sizeof upper);
        EXPECT_EQ(upper, -1);
    }
    KSsValue number{};
    KSXValue wrapper;
    wrapper.Init(&number, host.raw());
    wrapper.set(2.5);
    EXPECT_EQ(number.type, KSVT_DOUBLE);
    EXPECT_EQ(number.data.doubleValue, 2.5);
}

// Follows the count of live engine strings through replacement, the end of the call and the end of
// the wrapper, so that a missing or a doubled release shows up.
TEST(Values, StringsGoBackToTheEngine) {
    EngineInstance host;
    {
        KSsValue record{};
        KSXValue value;
        value.Init(&record, host.raw());
        value.set("first");
        void *first = record.data.text;
        value.set("second");
        // The addresses must differ because the engine still holds the first string after the
        // wrapper has freed it, so its memory cannot be used again yet.
        EXPECT_NE(record.data.text, first);
        EXPECT_EQ(host.readEngineString(static_cast<const KSCHAR *>(record.data.text)), "second");
        // The engine's hold on what was handed over ends with the call: the first string is gone
        // then, the second is still the wrapper's.
        host.releaseHandedOver();
        EXPECT_EQ(host.live().strings, 1u);
        EXPECT_TRUE(value.owned());
    }
    // The wrapper's destructor has given up the last hold on "second".
    EXPECT_EQ(host.live().strings, 0u);

    // A string argument held by reference, read as platform text twice.
    KSCHAR *argument = host.makeEngineString("Grüße");
    KSsValue byReference{};
    byReference.type = KSVT_STRING | KSVF_BYREF;
    byReference.data.reference = &argument;
    {
        KSXValue value;
        value.Init(&byReference, host.raw());
        EXPECT_STREQ(value.getPltString(), "Grüße");
        // The second read frees the first conversion and makes a new one from the same argument.
        EXPECT_STREQ(value.getPltString(), "Grüße");
    }
    host.releaseHandedOver();
    // The wrapper only converted the argument and never owned it, so the test that made the string
    // frees it.
    host.freeEngineString(argument);
    EXPECT_EQ(host.live().strings, 0u);
    EXPECT_EQ(host.misuses(), 0u);
}

// Numbers give -1 and texts give 1 when true, so the exact value is compared and not just whether
// it is zero. The row with KSVF_NOCONTENT holds a 5 and still has to give 0.
TEST(Values, TruthValues) {
    EngineInstance host;
    const struct {
        uint16_t type;
        int16_t shortValue;
        const char *text;
        int16_t truth;
    } rows[] = {
        {KSVT_SHORT, 5, nullptr, -1},    {KSVT_SHORT, 0, nullptr, 0},
        {KSVT_SHORT | KSVF_NOCONTENT, 5, nullptr, 0},
        {KSVT_STRING, 0, "true", 1},      {KSVT_STRING, 0, "TRUE", 1},
        {KSVT_STRING, 0, "-1", 1},        {KSVT_STRING, 0, "yes", 0},
        {KSVT_STRING, 0, "", 0},          {KSVT_STRING, 0, nullptr, 0},
    };
    for (const auto &row : rows) {
        KSsValue record{};
        record.type = row.type;
        // Texts are stored directly as platform text, without an engine string. The string row
        // with a null text takes the other branch, and its zeroed record leaves a null text
        // pointer.
        if (row.text != nullptr)
            record.data.text = const_cast<char *>(row.text);
        else
            record.data.shortValue = row.shortValue;
        EXPECT_EQ(KSXConvertKSValToBoolean(&record), row.truth)
            << (row.text != nullptr ? row.text : "number") << " " << row.shortValue;
    }
    EXPECT_EQ(KSXConvertKSValToBoolean(nullptr), 0);
}

}  // namespace
}  // namespace avmprof_test
