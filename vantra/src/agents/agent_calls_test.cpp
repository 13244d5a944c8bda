// Opening agents, run contexts, output capture and native routines.
#include <gtest/gtest.h>

#include <string>

#include "agents/agent_test_support.h"

namespace vantra {
namespace {

using AgentCallsTest = test::AgentTest;

// A native routine that prints "0", the document context's Subject, and counts one document.
VSTATUS printSubject(void *context, VAGENTNATIVERUN *run) {
    *static_cast<int *>(context) += 1;
    // Stays an empty string when there is no document context, so the output is then just "0 done:
    // ".
    char subject[64] = "";
    if (run->documentContext != VNULLHANDLE)
        VSFItemGetText(run->documentContext, "Subject", subject, sizeof subject);
    const std::string line = std::string("0 done: ") + subject;
    VSTATUS status = run->write(run->writer, line.data(), static_cast<uint32_t>(line.size()));
    if (status != VNOERROR) return status;
    run->documentsProcessed = 1;
    return VNOERROR;
}

VSTATUS failWithOutput(void *, VAGENTNATIVERUN *run) {
    // The length is passed explicitly: "1 refused" is nine bytes without its NUL. The output is
    // written before the failure so the test can see that it survives.
    run->write(run->writer, "1 refused", 9);
    return VERR_NOTE_CONFLICT;
}

// Runs the same context again from inside its run.
VSTATUS reenter(void *context, VAGENTNATIVERUN *) {
    // Element 0 is the agent and element 1 its context. The inner call's status is returned and so
    // becomes the result of the outer run.
    const auto *handles = static_cast<const VHANDLE *>(context);
    return AgentRun(handles[0], handles[1], VNULLHANDLE, 0);
}

TEST_F(AgentCallsTest, ANativeRoutineRunsUnderTheAgentsNameWithItsOutputCaptured) {
    int calls = 0;
    ASSERT_EQ(AgentRegisterNative("tranprintsubject", printSubject, &calls), VNOERROR);
    // The title yields two names, "Print" and "(TranPrintSubject)". The routine is registered in
    // lower case without parentheses, so this run also proves that the lookup ignores both
    // differences and does not stop at the first name.
    const NOTEID id = createAgent({.title = "Print | (TranPrintSubject)", .script = true});
    test::AgentRunner agent(db, id);
    ASSERT_EQ(agent.openStatus, VNOERROR);
    ASSERT_EQ(AgentRedirectStdout(agent.context, VAGENT_REDIRECT_MEMORY), VNOERROR);
    EXPECT_EQ(agent.output(), "") << "empty before the first run";

    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    test::appendText(note, "Subject", "Quarterly report");
    ASSERT_EQ(AgentSetDocumentContext(agent.context, note), VNOERROR);
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(agent.output(), "0 done: Quarterly report");
    // This word of the run information holds the number of documents, here the 1 that printSubject
    // reported.
    EXPECT_EQ(u32At(runInfoBytes(), 16 + 8), 1u);

    // The buffer ends with a NUL and belongs to the context: the same handle until the next run.
    VHANDLE first = VNULLHANDLE, second = VNULLHANDLE;
    uint32_t length = 0;
    ASSERT_EQ(AgentQueryStdoutBuffer(agent.context, &first, &length), VNOERROR);
    // The reported length leaves out the NUL, so the byte at index `length` is the terminator
    // itself.
    EXPECT_EQ(static_cast<const char *>(OSLockObject(first))[length], '\0');
    OSUnlockObject(first);
    ASSERT_EQ(AgentQueryStdoutBuffer(agent.context, &second, &length), VNOERROR);
    // Asking twice without a run between must not make a second buffer.
    EXPECT_EQ(first, second);

    // Each run starts its output afresh.
    ASSERT_EQ(AgentSetDocumentContext(agent.context, VNULLHANDLE), VNOERROR);
    ASSERT_EQ(agent.run(), VNOERROR);
    // The missing subject shows that the document context was cleared, and the single line that
    // nothing of the first run's output was kept.
    EXPECT_EQ(agent.output(), "0 done: ");
    VSFNoteClose(note);

    // Unregistered: the same agent has no code any more.
    ASSERT_EQ(AgentRegisterNative("TranPrintSubject", nullptr, nullptr), VNOERROR);
    EXPECT_EQ(agent.run(), VERR_AGENT_NO_CODE);
}

TEST_F(AgentCallsTest, ARoutinesFailureIsTheRunsResultAndItsOutputIsKept) {
    ASSERT_EQ(AgentRegisterNative("FailingRoutine", failWithOutput, nullptr), VNOERROR);
    test::AgentRunner agent(db, createAgent({.title = "FailingRoutine", .script = true}));
    ASSERT_EQ(AgentRedirectStdout(agent.context, VAGENT_REDIRECT_MEMORY), VNOERROR);
    // The run passes on the routine's own status, not a general agent error.
    EXPECT_EQ(agent.run(), VERR_NOTE_CONFLICT);
    EXPECT_EQ(agent.output(), "1 refused");
    // The run information records the failure as well, in a different word from the document
    // count.
    EXPECT_EQ(u32At(runInfoBytes(), 16 + 16), VERR_NOTE_CONFLICT);
    AgentRegisterNative("FailingRoutine", nullptr, nullptr);
}

TEST_F(AgentCallsTest, OutputIsDroppedUnlessRedirected) {
    int calls = 0;
    ASSERT_EQ(AgentRegisterNative("QuietRoutine", printSubject, &calls), VNOERROR);
    test::AgentRunner agent(db, createAgent({.title = "QuietRoutine", .script = true}));
    EXPECT_EQ(agent.run(), VNOERROR);
    // The query itself fails here, and the helper shows that as the status in angle brackets. The
    // run still succeeds: a routine may write without anyone capturing it.
    EXPECT_EQ(agent.output(), "<" + std::to_string(VERR_AGENT_NOT_REDIRECTED) + ">");
    // 1 is neither of the two redirections the call accepts.
    EXPECT_EQ(AgentRedirectStdout(agent.context, 1), VERR_BAD_PARAM);
    // The registration holds the address of the local `calls`, so it is withdrawn before that
    // variable goes away.
    AgentRegisterNative("QuietRoutine", nullptr, nullptr);
}

TEST_F(AgentCallsTest, AnAgentWithoutRunnableCodeFailsClearly) {
    const struct {
        const char *what;
        // The cases differ in how the note lacks code: a script action, a script type without any
        // action, and a type without code. They share a title for which no routine is registered.
        test::AgentDesign design;
    } cases[] = {
        {"script agent, no routine", {.title = "NoSuchRoutine", .script = true}},
        {"script type, no action", {.title = "NoSuchRoutine", .type = VAGENT_TYPE_SCRIPT}},
        {"no code at all", {.title = "NoSuchRoutine", .type = VAGENT_TYPE_NONE}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::AgentRunner agent(db, createAgent(c.design));
        // Opening succeeds, since a missing code record is no damage; the lack of code shows only
        // when the agent runs.
        ASSERT_EQ(agent.openStatus, VNOERROR);
        EXPECT_EQ(agent.run(), VERR_AGENT_NO_CODE);
        EXPECT_EQ(u32At(runInfoBytes(), 16 + 8), 0xDEADBEEFu) << "no run, no run data";
    }
}

TEST_F(AgentCallsTest, OpenRefusesWhatIsNoRunnableAgent) {
    const NOTEID document = createDocument({{"Form", "Memo"}});
    VHANDLE agent = VNULLHANDLE;
    // A document lacks the filter class bit, so readAgentNote refuses it before looking at any
    // item.
    EXPECT_EQ(AgentOpen(db, document, &agent), VERR_AGENT_NOT_AGENT);
    EXPECT_EQ(AgentOpen(db, 0x7FFF0000u, &agent), VERR_NOTE_NOT_FOUND);
    // Neither failed call may leave a handle behind.
    EXPECT_EQ(agent, VNULLHANDLE);

    // An action record that claims more bytes than the item holds.
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    const uint16_t agentClass = VNOTE_CLASS_FILTER;
    VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &agentClass);
    // The 'f' selects the current layout; without it the older layout would be read and
    // "$AssistAction" never examined.
    test::appendText(note, "$Flags", "f3");
    append(note, "$AssistAction", VTYPE_ACTION,
           {0x81, 2, 0x84, 0xFF, 200, 0, 0, 0, 0, 0, 188, 0, 0, 0, 4, 0});
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID damaged = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &damaged);
    VSFNoteClose(note);
    // The note was stored without complaint, so the damage is found only when the agent is opened
    // and its action record is measured.
    EXPECT_EQ(AgentOpen(db, damaged, &agent), VERR_AGENT_DAMAGED);
}

TEST_F(AgentCallsTest, HandlesAndContextsAreChecked) {
    test::AgentRunner one(db, createAgent({.title = "One", .formula = "FIELD A := 1"}));
    test::AgentRunner two(db, createAgent({.title = "Two", .formula = "FIELD A := 2"}));
    // Both handles are good, but the context was made for the other agent.
    EXPECT_EQ(AgentRun(one.agent, two.context, VNULLHANDLE, 0), VERR_BAD_PARAM);
    EXPECT_EQ(AgentRun(one.agent, one.context, VNULLHANDLE, 1), VERR_BAD_PARAM);
    // `db` is a live handle of the wrong kind, so these calls test the type check and not just
    // unknown handles.
    EXPECT_EQ(AgentRun(db, one.context, VNULLHANDLE, 0), VERR_INVALID_HANDLE);
    EXPECT_EQ(AgentRun(one.agent, db, VNULLHANDLE, 0), VERR_INVALID_HANDLE);
    VHANDLE context = VNULLHANDLE;
    int reserved = 0;
    // The reserved pointer must be null, whatever it points to.
    EXPECT_EQ(AgentCreateRunContext(one.agent, &reserved, 0, &context), VERR_BAD_PARAM);
    EXPECT_EQ(AgentSetDocumentContext(one.context, db), VERR_INVALID_HANDLE);
    EXPECT_EQ(AgentRegisterNative("", printSubject, nullptr), VERR_BAD_PARAM);
    // Names of 256 characters are refused, as is the empty name above.
    EXPECT_EQ(AgentRegisterNative(std::string(256, 'x').c_str(), printSubject, nullptr),
              VERR_BAD_PARAM);

    // The agent keeps its own database handle: the caller's may close first.
    VHANDLE other = open("agents.vsf");
    VHANDLE agent = VNULLHANDLE;
    ASSERT_EQ(AgentOpen(other, createAgent({.title = "Three", .formula = "FIELD A := 3"}), &agent),
              VNOERROR);
    // Closed before the context is made and the agent run, so the run can succeed only through the
    // handle the agent opened for itself.
    VSFDbClose(other);
    ASSERT_EQ(AgentCreateRunContext(agent, nullptr, 0, &context), VNOERROR);
    EXPECT_EQ(AgentRun(agent, context, VNULLHANDLE, 0), VNOERROR);
    EXPECT_EQ(AgentDestroyRunContext(context), VNOERROR);
    EXPECT_EQ(AgentClose(agent), VNOERROR);
    // The first close removed the handle, so the second finds nothing.
    EXPECT_EQ(AgentClose(agent), VERR_INVALID_HANDLE);
}

TEST_F(AgentCallsTest, AContextRunsOneRunAtATime) {
    VHANDLE handles[2] = {};
    // The array is registered while still empty, because the agent and its context do not exist
    // yet. The routine reads it only when run, after both elements have been filled.
    ASSERT_EQ(AgentRegisterNative("Reenter", reenter, handles), VNOERROR);
    test::AgentRunner agent(db, createAgent({.title = "Reenter", .script = true}));
    handles[0] = agent.agent;
    handles[1] = agent.context;
    // The outer run did start; the busy status comes from the inner AgentRun, passed on by
    // reenter.
    EXPECT_EQ(agent.run(), VERR_AGENT_BUSY);
    EXPECT_EQ(agent.run(), VERR_AGENT_BUSY) << "the context is free again after each run";
    AgentRegisterNative("Reenter", nullptr, nullptr);
}

}  // namespace
}  // namespace vantra
