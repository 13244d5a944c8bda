// Writing an old-format agent note: one-digit codes, the compiled formula, the query in both
// forms, the left-to-do object of an agent that works on changed documents, and "$Flags".
#include <cstring>
#include <string>

#include "vantra/vattach.h"
#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "zkagent/agent_write.h"
#include "zkconv/engine/engine.h"

namespace {

// A code written as the digit code - 1 when it lies in [1, highest], else "0".
uint32_t appendDigit(VHANDLE note, const char *name, int32_t code, int32_t highest) {
    const char digit = code >= 1 && code <= highest ? static_cast<char>('0' + code - 1) : '0';
    return ZKIAgentAppendText(note, VITEM_SUMMARY, name, &digit, 1);
}

// A text item from a NUL-terminated text through the conversion engine: line breaks become the
// stored form, and it is a summary item unless it passes the database's summary limit.
uint32_t appendConverted(SESSION *session, const DATABASE *database, VHANDLE note, const char *name,
                         const char *text) {
    const ZKIITEMTARGET target{nullptr, note, database->options.summaryLimit};
    return _DataConvert(session, &target, ZKTYPE_TEXT, 0, text,
                        CONVF_WRITE_ITEM | CONVF_NUL_TERMINATED, name, nullptr, ZKTYPE_TEXT, 0,
                        nullptr, nullptr);
}

uint32_t appendFormula(SESSION *session, VHANDLE note, const char *text) {
    VHANDLE formula = VNULLHANDLE;
    uint16_t length = 0;
    if (const uint32_t status = ZKIAgentCompile(session, text, &formula, &length);
        status != ZKSUCCESS)
        return status;
    const void *compiled = OSLockObject(formula);
    const VSTATUS status = VSFItemAppend(note, 0, "$Formula", 8, VTYPE_FORMULA, compiled, length);
    OSUnlockObject(formula);
    OSMemFree(formula);
    return VERR(status);
}

// The left-to-do object: an empty ID table with a zero time, followed by a zero TIMEDATE and the
// database's id, referred to by "$LeftToDo".
uint32_t appendLeftToDo(const DATABASE *database, VHANDLE note) {
    VHANDLE table = VNULLHANDLE;
    if (const VSTATUS status = IDCreateTable(sizeof(NOTEID), &table); status != VNOERROR)
        return VERR(status);
    const uint32_t tableSize = IDTableSize(table);
    const uint32_t size = tableSize + 2u * ODSLength(ODS_TIMEDATE);
    VSTATUS status = OSMemRealloc(table, size);
    if (status != VNOERROR) {
        IDDestroyTable(table);
        return VERR(status) == VERR_MEMORY ? ZKFAIL_OUT_OF_MEMORY : VERR(status);
    }
    auto *bytes = static_cast<unsigned char *>(OSLockObject(table));
    IDTableSetTime(bytes, TIMEDATE{});
    void *trailer = bytes + tableSize;
    const TIMEDATE zero{};
    ODSWriteMemory(&trailer, ODS_TIMEDATE, &zero, 1);
    ODSWriteMemory(&trailer, ODS_TIMEDATE, &database->dbInfo->dbId, 1);
    OSUnlockObject(table);
    uint32_t objectId = 0;
    status = VSFDbAllocObject(database->vantraHandle, size, VNOTE_CLASS_FILTER, &objectId);
    if (status == VNOERROR) {
        status = VSFDbWriteObject(database->vantraHandle, objectId, table, 0, size);
        if (status != VNOERROR) VSFDbFreeObject(database->vantraHandle, objectId);
    }
    IDDestroyTable(table);
    if (status != VNOERROR) return VERR(status);
    return ZKIAgentAppendObject(database->vantraHandle, note, VITEM_SUMMARY, ZKI_ITEM_LEFT_TO_DO,
                                ZKI_OBJECT_LEFT_TO_DO, objectId);
}

// "$Flags": M or Q and P for a query, then B (scheduled) or E (trigger 3).
std::string oldFlags(const AGENTSPEC *spec) {
    std::string letters;
    if (spec->query != nullptr) {
        letters += spec->codeText != nullptr ? 'M' : 'Q';
        letters += 'P';
    }
    if (spec->trigger == ZKI_AGENT_TRIGGER_SCHEDULED)
        letters += 'B';
    else if (spec->trigger == ZKI_AGENT_TRIGGER_OLD_E)
        letters += 'E';
    return letters;
}

uint32_t writeOldFormItems(SESSION *session, const DATABASE *database, VHANDLE note,
                           const AGENTSPEC *spec) {
    if (spec->trigger < ZKI_AGENT_TRIGGER_MANUAL || spec->trigger > ZKI_AGENT_TRIGGER_OLD_SELECT)
        return ZKFAIL_ILLEGAL_ENUM;
    uint32_t status = appendDigit(note, "$Type", spec->trigger, ZKI_AGENT_TRIGGER_OLD_SELECT);
    if (status == ZKSUCCESS)
        status = appendDigit(note, "$Operation", spec->formulaOperation, ZKI_AGENT_OP_CREATE);
    if (status == ZKSUCCESS)
        status = appendDigit(note, "$Scan", spec->search, ZKI_AGENT_SEARCH_LEFT_TO_DO);
    if (status == ZKSUCCESS && spec->trigger == ZKI_AGENT_TRIGGER_SCHEDULED) {
        // A scheduled agent without an interval type has no "$Period".
        if (spec->intervalType >= ZKI_AGENT_INTERVAL_HOURLY &&
            spec->intervalType <= ZKI_AGENT_INTERVAL_OLD_PERIOD)
            status =
                appendDigit(note, "$Period", spec->intervalType, ZKI_AGENT_INTERVAL_OLD_PERIOD);
        char machine[ZKMAXLEN_USER_NAME] = {};
        if (spec->schedule != nullptr && spec->schedule->runServer != nullptr)
            std::strncpy(machine, spec->schedule->runServer, sizeof machine - 1);
        else if (status == ZKSUCCESS)
            status = VERR(SECKFMGetUserName(machine));
        if (status == ZKSUCCESS)
            status = ZKIAgentAppendText(note, VITEM_SUMMARY, "$MachineName", machine,
                                        static_cast<uint32_t>(std::strlen(machine)));
    }
    if (status == ZKSUCCESS && spec->codeText != nullptr)
        status = appendFormula(session, note, spec->codeText);
    if (status == ZKSUCCESS && spec->comment != nullptr)
        status = appendConverted(session, database, note, "$Comment", spec->comment);
    if (status == ZKSUCCESS && spec->query != nullptr) {
        status = appendConverted(session, database, note, "$SimpleQuery", spec->query);
        if (status == ZKSUCCESS)
            status = appendConverted(session, database, note, "$Query",
                                     (std::string("(") + spec->query + ")").c_str());
        if (status == ZKSUCCESS && (spec->flags & ZKAGENTF_HIGHLIGHT) != 0)
            status = ZKIAgentAppendText(note, VITEM_SUMMARY, "$Highlight", "1", 1);
    }
    if (status == ZKSUCCESS && spec->search == ZKI_AGENT_SEARCH_LEFT_TO_DO)
        status = appendLeftToDo(database, note);
    if (status == ZKSUCCESS) {
        const std::string letters = oldFlags(spec);
        status = ZKIAgentAppendText(note, VITEM_SUMMARY, "$Flags", letters.data(),
                                    static_cast<uint32_t>(letters.size()));
    }
    return status;
}

}  // namespace

extern "C" {

uint32_t _ZKIAgentCreateR3Agent(SESSION *session, DATABASE *database, AGENTSPEC *spec,
                                NOTEID *newId) {
    return ZKIAgentWriteNote(session, database, spec, newId, writeOldFormItems, false);
}

}  // extern "C"
