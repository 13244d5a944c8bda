/*
 * Runs an agent once: checks that it has code and a usable document context, claims the run
 * context, evaluates the formula or calls the native routine, then stores tally and status in the
 * run-information object, if there is one. Formula runs collect their documents first unless a
 * document context is set; native routines are handed the selection as it came. Both report
 * through an `Outcome`, so one closing sequence serves success and failure alike.
 */
#include "agents/agent_run.h"

#include <optional>

#include "agents/document_set.h"
#include "agents/formula_run.h"
#include "agents/native_registry.h"
#include "agents/run_info.h"
#include "vantra/vagent.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::agents {

namespace {

struct Outcome {
    VSTATUS status = VNOERROR;
    RunTally tally;
    std::optional<TIMEDATE> until;  // where the next "modified since" run starts
};

void runFormula(Agent &agent, RunContext &context, VHANDLE selection,
                const std::optional<VAGENTRUNDATA> &previous, Outcome &out) {
    const AgentDefinition &def = agent.definition();
    FormulaJob job;
    job.db = agent.db();
    job.formula = &agent.runFormula();
    job.actionFlags = def.actionFlags;
    job.documentContext = context.documentContext();
    job.selected = context.selectedTable();
    job.write = &RunContext::writeProc;
    job.writer = &context;
    DocumentSet documents;
    // A document context replaces the search: `selection` is ignored, `job.documents` is not set
    // and `out.until` stays empty.
    if (job.documentContext == VNULLHANDLE) {
        std::optional<TIMEDATE> since;
        if (previous && (previous->since.w[0] != 0 || previous->since.w[1] != 0))
            since = previous->since;
        out.status = collectDocuments(agent.db(), def.search, selection, since, documents);
        if (out.status != VNOERROR) return;
        out.until = documents.until;
        job.documents = &documents.ids;
    }
    out.status = runFormulaAgent(job, out.tally);
}

void runNative(const NativeRoutine &native, Agent &agent, RunContext &context, VHANDLE selection,
               Outcome &out) {
    VAGENTNATIVERUN run{};
    run.db = agent.db();
    run.agentNoteId = agent.definition().noteId;
    run.documentContext = context.documentContext();
    run.selection = selection;
    run.write = &RunContext::writeProc;
    run.writer = &context;
    out.status = native.routine(native.context, &run);
    out.tally.processed = run.documentsProcessed;
    out.tally.modified = run.documentsModified;
}

}  // namespace

VSTATUS runAgent(Agent &agent, RunContext &context, VHANDLE selection) {
    const AgentDefinition &def = agent.definition();
    std::optional<NativeRoutine> native;
    // Script agents and agents without code both depend on a native routine found by their names.
    if (def.code != AgentCode::Formula) {
        native = findNativeRoutine(def.names);
        if (!native) return VERR_AGENT_NO_CODE;
    }
    const VHANDLE documentContext = context.documentContext();
    if (documentContext != VNULLHANDLE) {
        uint16_t noteClass = 0;
        // The class is not used; the query only proves the handle before the context is claimed.
        const VSTATUS status = VSFNoteGetInfo(documentContext, VNOTE_INFO_CLASS, &noteClass);
        if (status != VNOERROR) return status;  // closed since it was set
    }

    VSTATUS status = VNOERROR;
    // From here to `endRun` there is no early return: one would leave the context marked running
    // and later runs refused as busy.
    if (!context.beginRun(status)) return status;
    TIMEDATE started{};
    OSCurrentTIMEDATE(&started);

    // The previous run's data says where a "modified since" search starts; an object that
    // cannot be read makes the search start from the beginning, and the write below reports it.
    std::optional<VAGENTRUNDATA> previous;
    if (def.runInfoObject != 0) readRunData(agent.db(), def.runInfoObject, previous);

    Outcome out;
    if (native)
        runNative(*native, agent, context, selection, out);
    else
        runFormula(agent, context, selection, previous, out);

    if (def.runInfoObject != 0) {
        VAGENTRUNDATA data{};
        data.started = started;
        data.documentsProcessed = out.tally.processed;
        data.documentsModified = out.tally.modified;
        data.status = out.status;
        // A successful search gives the next starting time. Without one, as with a document
        // context or a native routine, the previous time is carried over; with neither it stays
        // zero.
        if (out.until)
            data.since = *out.until;
        else if (previous)
            data.since = previous->since;
        const VSTATUS written = writeRunData(agent.db(), def.runInfoObject, data);
        // The run's own failure outranks a failure to store its data.
        if (out.status == VNOERROR) out.status = written;
    }
    // Recorded while the context is still claimed, so this result cannot overwrite that of a run
    // that follows.
    context.setLastRun({out.tally.processed, out.tally.modified, out.tally.failedNote});
    context.endRun();
    return out.status;
}

}  // namespace vantra::agents
