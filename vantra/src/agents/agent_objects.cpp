/*
 * Holds the state behind an open agent and its run contexts, from construction to the release of
 * the handles they own. A run goes through `beginRun`, which claims the context and replaces the
 * selection table, then `write` calls that gather output, then `endRun`; the two queries hand out
 * the results. One mutex per context guards the mutable state, and no method calls another locking
 * one while holding it, as std::mutex is not recursive.
 */
#include "agents/agent_objects.h"

#include <cstring>

#include "agents/formula_run.h"
#include "vantra/vagent.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::agents {

Agent::Agent(VHANDLE db, AgentDefinition definition) : db_(db), definition_(std::move(definition)) {
    // Reads the member, since the parameter has been moved from.
    if (definition_.code == AgentCode::Formula)
        runFormula_ = selectingEveryDocument(definition_.formula);
}

Agent::~Agent() {
    if (db_ != VNULLHANDLE) VSFDbClose(db_);
}

RunContext::~RunContext() {
    if (buffer_ != VNULLHANDLE) OSMemFree(buffer_);
    if (selected_ != VNULLHANDLE) IDDestroyTable(selected_);
}

void RunContext::setDocumentContext(VHANDLE note) {
    std::lock_guard lock(mutex_);
    documentContext_ = note;
}

VHANDLE RunContext::documentContext() {
    std::lock_guard lock(mutex_);
    return documentContext_;
}

void RunContext::setRedirection(uint16_t redirection) {
    std::lock_guard lock(mutex_);
    redirection_ = redirection;
}

bool RunContext::beginRun(VSTATUS &status) {
    std::lock_guard lock(mutex_);
    status = VNOERROR;
    if (running_) {
        status = VERR_AGENT_BUSY;
        return false;
    }
    // The new table is made before the old one goes, so a failed create leaves the previous
    // selection and output readable and the context idle.
    VHANDLE fresh = VNULLHANDLE;
    status = IDCreateTable(4, &fresh);
    if (status != VNOERROR) return false;
    if (selected_ != VNULLHANDLE) IDDestroyTable(selected_);
    selected_ = fresh;
    output_.clear();
    bufferCurrent_ = false;
    running_ = true;
    return true;
}

void RunContext::endRun() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

void RunContext::setLastRun(const LastRun &run) {
    std::lock_guard lock(mutex_);
    lastRun_ = run;
}

RunContext::LastRun RunContext::lastRun() {
    std::lock_guard lock(mutex_);
    return lastRun_;
}

VHANDLE RunContext::selectedTable() {
    std::lock_guard lock(mutex_);
    return selected_;
}

VSTATUS RunContext::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (redirection_ != VAGENT_REDIRECT_MEMORY) return VNOERROR;  // dropped, as asked
    // `output_` grows only here, so it stays within the limit and the subtraction cannot wrap.
    // With 10 bytes left, an 11-byte text is refused whole.
    if (text.size() > VAGENT_OUTPUT_MAX - output_.size()) return VERR_AGENT_OUTPUT_FULL;
    output_.append(text);
    bufferCurrent_ = false;
    return VNOERROR;
}

VSTATUS RunContext::writeProc(void *writer, const char *text, uint32_t length) {
    if (writer == nullptr || (text == nullptr && length != 0)) return VERR_BAD_PARAM;
    return static_cast<RunContext *>(writer)->write(std::string_view(text, length));
}

VSTATUS RunContext::queryOutput(VHANDLE &buffer, uint32_t &length) {
    std::lock_guard lock(mutex_);
    if (redirection_ != VAGENT_REDIRECT_MEMORY) return VERR_AGENT_NOT_REDIRECTED;
    // The block stays the context's own: it is reused while the output is unchanged and freed by
    // the next rebuild or the destructor. For the output "abc" it takes 4 bytes with the NUL,
    // while `length` is 3.
    if (!bufferCurrent_) {
        VHANDLE fresh = VNULLHANDLE;
        const VSTATUS status = OSMemAlloc(0, static_cast<uint32_t>(output_.size() + 1), &fresh);
        if (status != VNOERROR) return status;
        auto *p = static_cast<char *>(OSLockObject(fresh));
        std::memcpy(p, output_.data(), output_.size());
        p[output_.size()] = '\0';
        OSUnlockObject(fresh);
        if (buffer_ != VNULLHANDLE) OSMemFree(buffer_);
        buffer_ = fresh;
        bufferCurrent_ = true;
    }
    buffer = buffer_;
    length = static_cast<uint32_t>(output_.size());
    return VNOERROR;
}

VSTATUS RunContext::querySelected(VHANDLE &table) {
    std::lock_guard lock(mutex_);
    // The caller gets a copy to destroy, since the next `beginRun` destroys `selected_`. Before a
    // first run the copy is empty.
    VSTATUS status = IDCreateTable(4, &table);
    if (status != VNOERROR || selected_ == VNULLHANDLE) return status;
    NOTEID id = 0;
    for (VBOOL more = IDScan(selected_, VTRUE, &id); more; more = IDScan(selected_, VFALSE, &id)) {
        status = IDInsert(table, id, nullptr);
        if (status != VNOERROR) {
            IDDestroyTable(table);
            table = VNULLHANDLE;
            return status;
        }
    }
    return VNOERROR;
}

}  // namespace vantra::agents
