/*
 * Exercises the error convention through a real session: statuses are reported, then read back by
 * fetching, through registered buffers and through a registered procedure. Library calls are
 * imitated by entering the call frame, which clears the last error, so several calls can follow
 * one another in one test. The message table is compared row by row with a copy kept here, and
 * describing a status is shown to leave the current error alone. Tests that register local
 * variables as receivers unregister them before returning, because the session keeps the pointers.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "zksess/callframe.h"
#include "zksess/library_fixture.h"
#include "zksupp/error.h"
#include "zksupp/errtable.h"

namespace {

using zkapi_test::LibraryTest;

class ErrorTest : public LibraryTest {
  protected:
    // An assertion that fails in SetUp makes the framework skip the test body, so no test runs
    // against a library that did not start.
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }

    // Starts a new call of the library, as the call frame does.
    static SESSION *enterCall() {
        SESSION *session = nullptr;
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(ZKIEnterCall(&session), ZKSUCCESS);
        return session;
    }
};

// What the registered procedure saw when it was called.
struct Delivery {
    // These three point at the same variables that were given to ZKErrorSetBuffer, which lets the
    // procedure look at them while it is running.
    ZKSTATUS *code;
    uint32_t *severity;
    char *text;
    std::vector<std::string> seen;  // one line per call of the procedure
};

// Serves as a second, distinct address for checking which procedure is handed back; no error is
// reported while it is registered.
uint32_t otherProcedure(ZKSTATUS, uint32_t, const char *, uint32_t) {
    return 0;
}

// The procedure receives just a 32-bit user value, so the record reaches it through this global.
// It must be set before an error can be delivered to checkDelivery.
Delivery *g_delivery = nullptr;

// Writes one line per delivery: the arguments before the bar, the registered buffers after it. The
// two halves agree only if the buffers were filled first.
uint32_t checkDelivery(ZKSTATUS code, uint32_t severity, const char *text, uint32_t userData) {
    // The buffer, the code and the severity are filled before the procedure is called.
    g_delivery->seen.push_back(std::to_string(userData) + " " + std::to_string(code) + " " +
                               std::to_string(severity) + " " + text + " | " +
                               std::to_string(*g_delivery->code) + " " +
                               std::to_string(*g_delivery->severity) + " " + g_delivery->text);
    return 0;
}

TEST_F(ErrorTest, FirstErrorOfACallWinsAndReachesEveryReceiver) {
    // Starting from non-zero values and a stale text makes the reset done by ZKErrorSetBuffer
    // visible.
    ZKSTATUS code = 1;
    uint32_t severity = 1;
    char text[ZKMAXLEN_ERROR] = "stale";
    ZKErrorSetBuffer(&code, &severity, text);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(severity, 0u);
    EXPECT_STREQ(text, "");
    Delivery delivery{&code, &severity, text, {}};
    g_delivery = &delivery;
    EXPECT_EQ(ZKErrorSetProcedure(checkDelivery, 77), nullptr);

    enterCall();
    EXPECT_EQ(ZKError(ZKFAIL_NOT_FOUND), ZKFAIL_NOT_FOUND);
    EXPECT_EQ(ZKError(ZKFAIL_OUT_OF_MEMORY), ZKFAIL_NOT_FOUND) << "a later error of the call";
    // Even success returns the earlier error, because ZKError tests for a recorded error before it
    // looks at the new status.
    EXPECT_EQ(ZKError(ZKSUCCESS), ZKFAIL_NOT_FOUND);
    // 2147483919 is 0x8000010F in decimal, that is 2147483648 + 271, the code of the "Cannot
    // locate requested information" row.
    const std::string expected =
        "77 2147483919 4 Cannot locate requested information | "
        "2147483919 4 Cannot locate requested information";
    // Three reports were made, yet a single line is expected: the later two return before anything
    // is delivered.
    ASSERT_EQ(delivery.seen, std::vector<std::string>{expected});

    ZKSTATUS fetched = 0;
    uint32_t fetchedSeverity = 0;
    char fetchedText[ZKMAXLEN_ERROR];
    EXPECT_EQ(ZKErrorFetch(&fetched, &fetchedSeverity, fetchedText), 35u);
    EXPECT_EQ(fetched, ZKFAIL_NOT_FOUND);
    EXPECT_EQ(fetchedSeverity, 4u);
    EXPECT_STREQ(fetchedText, "Cannot locate requested information");
    EXPECT_EQ(ZKErrorFetch(&fetched, nullptr, nullptr), 35u) << "fetching does not clear it";

    // The next call starts without an error.
    enterCall();
    EXPECT_EQ(ZKErrorFetch(&fetched, &fetchedSeverity, fetchedText), 0u);
    EXPECT_EQ(fetched, 0u);
    EXPECT_STREQ(fetchedText, "");
    // The registrations outlive the call in which they were made, so this new first error reaches
    // the same buffers and adds a second line to the record.
    EXPECT_EQ(ZKError(ZKFAIL_OUT_OF_MEMORY), ZKFAIL_OUT_OF_MEMORY);
    EXPECT_EQ(code, ZKFAIL_OUT_OF_MEMORY);
    EXPECT_EQ(severity, 8u);
    EXPECT_EQ(delivery.seen.size(), 2u);

    // Each registration returns the one before it, which shows the replacement order; the last one
    // leaves no procedure behind.
    EXPECT_EQ(ZKErrorSetProcedure(otherProcedure, 0), checkDelivery);
    EXPECT_EQ(ZKErrorSetProcedure(nullptr, 0), otherProcedure);
    // The buffers are locals of this test, so the session must let go of them before they
    // disappear.
    ZKErrorSetBuffer(nullptr, nullptr, nullptr);
    g_delivery = nullptr;
}

TEST_F(ErrorTest, PlatformStatusTakesThePlatformTextAndSeverityFive) {
    char platformText[ZKMAXLEN_ERROR];
    // The expected text is asked of the platform itself, so the test does not depend on the
    // wording of its messages.
    ASSERT_GT(OSLoadString(0, VERR_NOEXIST, platformText, sizeof platformText), 0);

    enterCall();
    // The upper bits of a platform status are not part of its error number.
    EXPECT_EQ(ZKError(0x4000u | VERR_NOEXIST), static_cast<uint32_t>(VERR_NOEXIST));
    ZKSTATUS code = 0;
    uint32_t severity = 0;
    char text[ZKMAXLEN_ERROR];
    ZKErrorFetch(&code, &severity, text);
    EXPECT_EQ(code, static_cast<uint32_t>(VERR_NOEXIST));
    EXPECT_EQ(severity, 5u);
    EXPECT_STREQ(text, platformText);
}

// For the rows that the table test skips before its severity check, the severity given here is not
// compared with anything.
struct MessageRow {
    uint32_t code;
    const char *text;
    uint32_t severity;
};

// The whole message table, row by row, with the severity each status is delivered with.
const MessageRow kMessageTable[] = {
    {0x00000000, "No Error", 0},
    {0xFFFFFFFF, "59", 0},
    {0x80000101, "Software error -- contact Kavel technical support", 10},
    {0x80000102, "An enumeration parameter value is invalid", 6},
    {0x80000103, "A parameter is NULL when a value is required", 6},
    {0x80000104, "A data value cannot fit in the supplied buffer", 4},
    {0x80000105, "Name is already in use", 4},
    {0x80000106, "Data is formatted incorrectly", 6},
    {0x80000107, "The last data value has been retrieved", 2},
    {0x80000108, "Requested data is unavailable", 2},
    {0x80000109, "Property value cannot be changed", 6},
    {0x8000010A, "An illegal conversion was attempted", 6},
    {0x8000010B, "Invalid property", 6},
    {0x8000010C, "Parameter combination performs no action", 6},
    {0x8000010D, "Formula error near ", 6},
    {0x8000010E, "An active result prevents the requested operation", 6},
    {0x8000010F, "Cannot locate requested information", 4},
    {0x80000110, "This operation is not supported", 4},
    {0x80000111, "A dynamic memory allocation/reallocation failed", 8},
    {0x80000112, "Object handle is invalid or out of thread context", 2},
    {0x80000201, "Program compiled with incompatible Zelkon API version", 8},
    {0x80000202, "Zelkon API requires Vantra v4.0 or later", 8},
    {0x80000203, "Zelkon API function called before ZKInit", 6},
    {0x80000204, "The VANTRA.INI file cannot be found on the search path", 8},
    {0x80000205, "Zelkon API function called before ZKInitThread", 4},
    {0x80000206, "Zelkon API termination failed", 8},
    {0x80000301, "Server AddIn program should terminate", 2},
    {0x80000401, "Operation requires a valid certifier", 6},
    {0x80000501, "Operation requires a true Vantra server", 4},
    {0x80000502, "Operation is only valid on the local machine", 4},
    {0x80000601, "No such database exists", 6},
    {0x80000801, "No such form exists in the database", 4},
    {0x80000802, "Strict binding is on, but no form is available", 6},
    {0x80000803, "Two Fields cannot have the same name within a Form", 4},
    {0x80000901, "No such View exists in the database", 4},
    {0x80000A01, "No such field exists in the form", 4},
    {0x80000A02, "Missing shared field definition in the database", 4},
    {0x80000A03, "Field name is invalid", 4},
    {0x80000B01, "No such column exists in the view", 4},
    {0x80000C01, "No such agent exists in the database", 4},
    {0x80000D01, "Invalid index", 6},
    {0x80000D02, "Operation requires a view-based index", 6},
    {0x80000D03, "Operation requires a hierarchical index", 6},
    {0x80000D04, "Missing or invalid index key column number", 6},
    {0x80000E01, "Invalid document handle or ID", 6},
    {0x80000E02, "Non data document requires docopen_design", 6},
    {0x80000F01, "No such item exists in the document", 4},
    {0x80001101, "No such file attachment exists in the document", 4},
    {0x80001201, "No mail recipient", 4},
    {0x80001301, "Invalid composite", 6},
    {0x80001302, "No such import/export format exists", 4},
    {0x80001303, "No such font exists in the document font table", 4},
    {0x80001601, "Invalid datetime value", 4},
    {0x80001901, "No such Folder exists in the database", 4},
    {0x80001A01, "No such Navigator exists in the database", 4},
    {0x80001B01, "No such Subform exists in the database", 4},
    {0x80001B02, "Subform body references another subform", 4},
    {0xFFFFFFFF, "", 0},
};

TEST_F(ErrorTest, EveryRowOfTheMessageTable) {
    // The loop below indexes both tables with one counter, so their sizes must match before it
    // starts.
    ASSERT_EQ(ZKI_ERROR_TABLE_ROWS, std::size(kMessageTable));
    // Describing statuses must leave the call's own error and the receivers alone.
    ZKSTATUS registered = 0;
    ZKErrorSetBuffer(&registered, nullptr, nullptr);
    enterCall();
    // Gives the call an error of its own, which the checks after the loop expect to find unchanged
    // in the session and in `registered`.
    ZKError(ZKFAIL_NOT_FOUND);
    for (std::size_t row = 0; row < ZKI_ERROR_TABLE_ROWS; ++row) {
        const MessageRow &expected = kMessageTable[row];
        SCOPED_TRACE(testing::Message() << "row " << row << " code " << std::hex << expected.code);
        EXPECT_EQ(ErrorStringTable[row].code, expected.code);
        EXPECT_STREQ(ErrorStringTable[row].text, expected.text);

        // Lookups find the first row of a code: the 0xFFFFFFFF rows both answer "59".
        char loaded[ZKMAXLEN_ERROR] = "untouched";
        const char *found = expected.code == 0xFFFFFFFF ? "59" : expected.text;
        // The return value is the length of the text, so a row with an empty text could not be
        // told from a missing one by it alone.
        EXPECT_EQ(VantraLoadString(expected.code, loaded, sizeof loaded), std::strlen(found));
        EXPECT_STREQ(loaded, found);

        // Library statuses are described with their severity; the formula error's text is
        // written by its reporter and has none of its own here.
        if ((expected.code & 0x80000000u) == 0 || expected.code == 0xFFFFFFFF ||
            expected.code == ZKFAIL_INVALID_FORMULA)
            continue;
        // 99 is not the severity of any row, so a severity that was never written would show up.
        uint32_t severity = 99;
        char text[ZKMAXLEN_ERROR];
        // Runs while an error is already recorded and a receiver registered, which is the state
        // ZKErrorGetInfo has to save, empty and restore.
        EXPECT_EQ(ZKErrorGetInfo(expected.code, &severity, text), std::strlen(expected.text));
        EXPECT_STREQ(text, expected.text);
        EXPECT_EQ(severity, expected.severity);
    }
    char untouched[8] = "keep";
    // No row has this code. The buffer must keep its content on a miss, which is why describe
    // empties the text before loading.
    EXPECT_EQ(VantraLoadString(0x80000120, untouched, sizeof untouched), 0u);
    EXPECT_STREQ(untouched, "keep");

    // Had any described status been delivered, it would have replaced this value.
    EXPECT_EQ(registered, ZKFAIL_NOT_FOUND);
    ZKSTATUS last = 0;
    char text[ZKMAXLEN_ERROR];
    ZKErrorFetch(&last, nullptr, text);
    EXPECT_EQ(last, ZKFAIL_NOT_FOUND);
    EXPECT_STREQ(text, "Cannot locate requested information");
    ZKErrorSetBuffer(nullptr, nullptr, nullptr);
}

// Without a session there is nowhere to read an error from; only the given outputs are written.
TEST_F(ErrorTest, FetchWithoutASessionWritesOnlyGivenOutputs) {
    // Sessions belong to threads, and a new thread that never initialized the library has none.
    // Joining at once keeps its checks within the test.
    std::thread([] {
        EXPECT_EQ(ZKErrorFetch(nullptr, nullptr, nullptr), 0u);
        ZKSTATUS code = 0;
        EXPECT_EQ(ZKErrorFetch(&code, nullptr, nullptr), 0u);
        EXPECT_EQ(code, ZKFAIL_NOT_INIT);
    }).join();
}

TEST_F(ErrorTest, FormulaErrorIsCutToTheMessageLimitAndNeverReplacesAnEarlierError) {
    SESSION *session = enterCall();
    // Longer than the room after the prefix, so the limit of the message decides the length and
    // not the errorLength of 400.
    const std::string formula(400, 'x');
    EXPECT_EQ(_VantraFormulaError(session, 0, formula.c_str(), 400), ZKFAIL_INVALID_FORMULA);
    char text[ZKMAXLEN_ERROR];
    // 19 characters of prefix, 234 of formula and two quotes give 255, which still leaves the last
    // byte of a 256-byte buffer for the NUL.
    EXPECT_EQ(ZKErrorFetch(nullptr, nullptr, text), 255u);
    EXPECT_EQ(std::string(text), "Formula error near '" + std::string(234, 'x') + "'");

    session = enterCall();
    // The length passed is 3 although the string has 7 characters, so the excerpt stops after
    // "@Le".
    EXPECT_EQ(_VantraFormulaError(session, 0, "@Left(x", 3), ZKFAIL_INVALID_FORMULA);
    ZKErrorFetch(nullptr, nullptr, text);
    EXPECT_STREQ(text, "Formula error near '@Le'");

    session = enterCall();
    ZKError(ZKFAIL_NOT_FOUND);
    // The result is the earlier error, and the message buffer still holds its text, because the
    // function returns before it starts to build its own.
    EXPECT_EQ(_VantraFormulaError(session, 0, "@Left(x", 7), ZKFAIL_NOT_FOUND);
    ZKErrorFetch(nullptr, nullptr, text);
    EXPECT_STREQ(text, "Cannot locate requested information");
}

}  // namespace
