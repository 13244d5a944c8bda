// Writing a new-format agent note: the items the platform's agent run reads ("$AssistInfo",
// "$AssistAction", "$AssistRunInfo" and the rest) and the owner items of a personal agent; the
// note is signed by the ID in use once every item is in.
#include <cstring>
#include <string>
#include <vector>

#include "vantra/vattach.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "zkagent/agent_write.h"
#include "zkmeta/design.h"
#include "zksupp/users/users.h"

namespace {

// Items carrying both flags are covered by the note's signature and also land in the summary.
// Items below that pass only one of the two flags get only that property.
constexpr uint16_t kSignedSummary = VITEM_SIGN | VITEM_SUMMARY;

// An agent without a schedule counts as not enabled here. A schedule that carries the disabled
// flag gives the same answer, though ZKIAgentSetR4Flags still writes its S.
bool scheduledAndEnabled(const AGENTSPEC *spec) {
    return spec->schedule != nullptr && (spec->schedule->flags & ZKAGTSCHEDF_DISABLED) == 0;
}

uint32_t appendValue(VHANDLE note, uint16_t flags, const char *name, uint16_t type,
                     const void *value, uint32_t length) {
    // The name goes in by counted length, without its NUL, and the platform status is reduced by
    // VERR so that callers can compare it with ZKSUCCESS.
    return VERR(VSFItemAppend(note, flags, name, static_cast<uint16_t>(std::strlen(name)), type,
                              value, length));
}

uint32_t appendNumber(VHANDLE note, const char *name, double number) {
    // The number is stored low byte first whatever the machine's own byte order, because the bytes
    // are taken by shifting. For 1.0 the bits are 0x3FF0000000000000, so the item holds six zero
    // bytes, then F0, then 3F.
    unsigned char canonical[8];
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    for (unsigned char &byte : canonical) {
        byte = static_cast<unsigned char>(bits);
        bits >>= 8;
    }
    return appendValue(note, kSignedSummary, name, VTYPE_NUMBER, canonical, sizeof canonical);
}

// A record of canonical structure `type` as an item value.
template <class Record>
std::vector<unsigned char> canonicalOf(uint16_t type, const Record &record) {
    // The vector gets exactly the canonical length, which can differ from sizeof(Record) because
    // of padding. The write goes through the separate pointer `to`, so the vector itself stays the
    // way to reach the start of the value.
    std::vector<unsigned char> bytes(ODSLength(type));
    void *to = bytes.data();
    ODSWriteMemory(&to, type, &record, 1);
    return bytes;
}

uint32_t writeItems(SESSION *session, const DATABASE *database, VHANDLE note,
                    const AGENTSPEC *spec) {
    // Each step runs only while status is still ZKSUCCESS, so the first failure skips everything
    // after it and is what the caller gets. Items appended before the failure stay on the note.
    uint32_t status = ZKSUCCESS;
    if (spec->comment != nullptr)
        status = ZKIAgentAppendText(note, kSignedSummary, "$Comment", spec->comment,
                                    static_cast<uint32_t>(std::strlen(spec->comment)));
    if (status == ZKSUCCESS) status = ZKIAgentSetR4Flags(note, spec);
    // Agents that are neither scheduled nor started by new mail must not get here:
    // ZKIAgentSetExecMachine would fall back to the current user's name and tie them to it.
    if (status == ZKSUCCESS &&
        (spec->schedule != nullptr || spec->trigger == ZKI_AGENT_TRIGGER_NEW_MAIL))
        status = ZKIAgentSetExecMachine(note, spec);
    if (status == ZKSUCCESS) {
        // The translation works in place on a copy, since the spec is const and must keep the
        // library's own code.
        int32_t code = spec->codeType;
        double type = 0;
        status = ZKIAgentTranslateCodeType(ZKI_AGENT_TO_PLATFORM, &code, &type);
        if (status == ZKSUCCESS) status = appendNumber(note, "$AssistType", type);
    }
    if (status == ZKSUCCESS) {
        // A zero time stands in the item because the agent has not run yet; the document count
        // below starts at 0 for the same reason.
        const auto zero = canonicalOf(ODS_TIMEDATE, TIMEDATE{});
        status = appendValue(note, kSignedSummary, "$AssistLastRun", VTYPE_TIME, zero.data(),
                             static_cast<uint32_t>(zero.size()));
    }
    if (status == ZKSUCCESS) status = appendNumber(note, "$AssistDocCount", 0);
    if (status == ZKSUCCESS) status = ZKIAgentSetAssistFlags(note, spec);
    if (status == ZKSUCCESS) {
        int32_t code = spec->trigger;
        uint16_t trigger = 0;
        status = ZKIAgentTranslateTrigger(ZKI_AGENT_TO_PLATFORM, &code, &trigger);
        // The modulo keeps the character between '0' and '9', as the item is one character long: a
        // trigger of 3 gives "3", and 12 would give "2". The digit is used only if the translation
        // succeeded.
        const char digit = static_cast<char>('0' + trigger % 10);
        if (status == ZKSUCCESS)
            status = ZKIAgentAppendText(note, VITEM_SUMMARY, "$AssistTrigger", &digit, 1);
    }
    if (status == ZKSUCCESS) {
        // The query item holds nothing but its header, and the header states its own canonical
        // length. It is signed but not a summary item.
        const VAGENTQUERYHEADER header{VAGENT_HEADER_SIGNATURE,
                                       static_cast<uint8_t>(ODSLength(ODS_AGENTQUERYHEADER)), 0};
        const auto bytes = canonicalOf(ODS_AGENTQUERYHEADER, header);
        status = appendValue(note, VITEM_SIGN, "$AssistQuery", VTYPE_QUERY, bytes.data(),
                             static_cast<uint32_t>(bytes.size()));
    }
    // The query is kept as typed, where reading takes it from.
    if (status == ZKSUCCESS && spec->query != nullptr)
        status = ZKIAgentAppendText(note, VITEM_SUMMARY, "$SimpleQuery", spec->query,
                                    static_cast<uint32_t>(std::strlen(spec->query)));
    if (status == ZKSUCCESS) {
        // The info starts zeroed, so whatever ZKIAgentComputeAssistInfo leaves alone is written as
        // zero.
        VAGENTINFO info{};
        ZKIAgentComputeAssistInfo(spec, &info);
        const auto bytes = canonicalOf(ODS_AGENTINFO, info);
        status = appendValue(note, VITEM_SIGN, ZKI_ITEM_ASSIST_INFO, VTYPE_ASSISTANT_INFO,
                             bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Compiling comes before the run object is allocated, so a formula that does not compile ends
    // the work with no object yet taken from the database.
    if (status == ZKSUCCESS) status = _ZKIAgentSetCodeObject(session, note, spec);
    if (status == ZKSUCCESS) status = ZKIAgentSetR4RunInfo(database->vantraHandle, note, spec);
    // Only a personal agent gets owner items, made from the name of the ID in use.
    if (status == ZKSUCCESS && (spec->flags & ZKAGENTF_PERSONAL) != 0) {
        char user[VSEC_NAME_SIZE] = {};
        status = VERR(SECKFMGetUserName(user));
        if (status == ZKSUCCESS) status = ZKIDesignNoteSetOwnership(note, user);
    }
    return status;
}

}  // namespace

extern "C" {

uint32_t ZKIAgentSetR4Flags(VHANDLE note, const AGENTSPEC *spec) {
    // Every new-format agent starts with "f3" and the letters follow in a fixed order. A personal
    // agent with a schedule and a formula gets "f3VS". S depends only on a schedule being present,
    // even a disabled one.
    std::string letters = "f3";
    if ((spec->flags & ZKAGENTF_PERSONAL) != 0) letters += 'V';
    if (spec->codeType == ZKI_AGENT_CODE_SCRIPT) letters += 'L';
    if (spec->schedule != nullptr) letters += 'S';
    if (spec->trigger == ZKI_AGENT_TRIGGER_NO_SEARCH) letters += 'I';
    return VERR(VSFItemSetText(note, "$Flags", letters.c_str(), 65535));
}

// Picks the machine in order of precedence: the mail server for a new-mail agent even if it also
// has a schedule, then the schedule's run server in canonical form, then the current user's name.
uint32_t ZKIAgentSetExecMachine(VHANDLE note, const AGENTSPEC *spec) {
    char machine[ZKMAXLEN_USER_NAME] = {};
    if (spec->trigger == ZKI_AGENT_TRIGGER_NEW_MAIL) {
        OSGetEnvironmentString("MailServer", machine, 255);
    } else if (spec->schedule != nullptr && spec->schedule->runServer != nullptr) {
        if (const uint32_t status = ZKIUserConvertName(
                ZKUSERCONVERT_CANONICALIZE, spec->schedule->runServer, nullptr, machine, nullptr);
            status != ZKSUCCESS)
            return status;
    } else if (const VSTATUS status = SECKFMGetUserName(machine); status != VNOERROR) {
        return VERR(status);
    }
    // The buffer starts zeroed, so a setting that yields nothing leaves it empty. The item is then
    // left out and the call still succeeds.
    if (machine[0] == '\0') return ZKSUCCESS;
    return ZKIAgentAppendText(note, kSignedSummary, "$MachineName", machine,
                              static_cast<uint32_t>(std::strlen(machine)));
}

uint32_t ZKIAgentSetAssistFlags(VHANDLE note, const AGENTSPEC *spec) {
    // E marks an agent that can start without being picked by hand from the list: an enabled
    // schedule, the no-search trigger or new mail. A hidden personal agent with an enabled
    // schedule gets "HPE".
    std::string letters;
    if ((spec->flags & ZKAGENTF_HIDDEN) != 0) letters += 'H';
    if ((spec->flags & ZKAGENTF_PERSONAL) != 0) letters += 'P';
    if (scheduledAndEnabled(spec) || spec->trigger == ZKI_AGENT_TRIGGER_NO_SEARCH ||
        spec->trigger == ZKI_AGENT_TRIGGER_NEW_MAIL)
        letters += 'E';
    // Without a letter the item is one zero byte.
    if (letters.empty()) return ZKIAgentAppendText(note, kSignedSummary, "$AssistFlags", "", 1);
    return ZKIAgentAppendText(note, kSignedSummary, "$AssistFlags", letters.data(),
                              static_cast<uint32_t>(letters.size()));
}

// Builds the action in one buffer, header first and then at most one formula record with its code.
// The item is appended only at the end, so a failed compile or an unsupported code type adds
// nothing to the note.
uint32_t _ZKIAgentSetCodeObject(SESSION *session, VHANDLE note, const AGENTSPEC *spec) {
    const uint16_t headerLength = ODSLength(ODS_AGENTACTIONHEADER);
    const VAGENTACTIONHEADER header{VAGENT_HEADER_SIGNATURE, static_cast<uint8_t>(headerLength)};
    std::vector<unsigned char> value = canonicalOf(ODS_AGENTACTIONHEADER, header);
    switch (spec->codeType) {
        case ZKI_AGENT_CODE_NONE:
            break;
        case ZKI_AGENT_CODE_FORMULA: {
            // An agent of a query alone has no formula: the action holds its header only.
            if (spec->codeText == nullptr) break;
            VHANDLE formula = VNULLHANDLE;
            uint16_t length = 0;
            if (const uint32_t status = ZKIAgentCompile(session, spec->codeText, &formula, &length);
                status != ZKSUCCESS)
                return status;
            // Compiled code is padded to an even length, and both lengths in the record count the
            // padding. Code of 7 bytes gives even = 8 and a record length of recordLength + 8.
            const uint16_t even = static_cast<uint16_t>((length + 1u) & ~1u);
            int32_t operation = spec->formulaOperation;
            uint32_t flags = 0;
            ZKIAgentTranslateFormulaOp(ZKI_AGENT_TO_PLATFORM, &operation, &flags);
            const uint16_t recordLength = ODSLength(ODS_AGENTFORMULAACTION);
            const VAGENTFORMULAACTION action{
                VAGENT_ACTION_FORMULA, static_cast<uint16_t>(recordLength + even), flags, even, 0};
            const auto record = canonicalOf(ODS_AGENTFORMULAACTION, action);
            value.insert(value.end(), record.begin(), record.end());
            // The bytes are copied while the block is locked, and the block is then freed here,
            // because the handle from ZKIAgentCompile belongs to this function.
            const auto *compiled = static_cast<const unsigned char *>(OSLockObject(formula));
            value.insert(value.end(), compiled, compiled + length);
            OSUnlockObject(formula);
            OSMemFree(formula);
            // Adds the zero byte that the record's lengths already promise when the code has an
            // odd length.
            value.resize(value.size() + (even - length), 0);
            break;
        }
        case ZKI_AGENT_CODE_SCRIPT:
        case ZKI_AGENT_CODE_OTHER:
            return ZKFAIL_NOT_SUPPORTED;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    return appendValue(note, VITEM_SIGN, ZKI_ITEM_ASSIST_ACTION, VTYPE_ACTION, value.data(),
                       static_cast<uint32_t>(value.size()));
}

// Allocates the run-info object, refers to it from the note and then fills it with a header and
// one zeroed entry.
uint32_t ZKIAgentSetR4RunInfo(VHANDLE db, VHANDLE note, const AGENTSPEC *spec) {
    const uint32_t headerLength = ODSLength(ODS_AGENTRUNINFOHEADER);
    const uint32_t size = headerLength + ODSLength(ODS_AGENTRUNINFOENTRY);
    // The object of a personal agent is allocated with the private filter class, that of a shared
    // agent with the document class.
    const uint16_t objectClass = (spec->flags & ZKAGENTF_PERSONAL) != 0
                                     ? VNOTE_CLASS_FILTER | VNOTE_CLASS_PRIVATE
                                     : VNOTE_CLASS_DOCUMENT;
    uint32_t objectId = 0;
    if (const VSTATUS status = VSFDbAllocObject(db, size, objectClass, &objectId);
        status != VNOERROR)
        return VERR(status);
    // ZKIAgentAppendObject frees the object when the item cannot be written.
    if (const uint32_t status = ZKIAgentAppendObject(
            db, note, VITEM_SUMMARY, ZKI_ITEM_ASSIST_RUN_INFO, ZKI_OBJECT_RUN_INFO, objectId);
        status != ZKSUCCESS)
        return status;
    VHANDLE block = VNULLHANDLE;
    VSTATUS status = OSMemAlloc(0, size, &block);
    if (status == VNOERROR) {
        // Both writes share `to`, which the first one moves on, so the entry lands right behind
        // the header and the two fill `size` exactly.
        void *to = OSLockObject(block);
        const VAGENTRUNINFOHEADER header{0, 1, 0};
        const VAGENTRUNINFOENTRY entry{};
        ODSWriteMemory(&to, ODS_AGENTRUNINFOHEADER, &header, 1);
        ODSWriteMemory(&to, ODS_AGENTRUNINFOENTRY, &entry, 1);
        OSUnlockObject(block);
        status = VSFDbWriteObject(db, objectId, block, 0, size);
        OSMemFree(block);
    }
    return VERR(status);
}

uint32_t _ZKIAgentCreateR4Agent(SESSION *session, DATABASE *database, AGENTSPEC *spec,
                                NOTEID *newId) {
    // writeItems is passed as a callback, so ZKIAgentWriteNote decides when the items are added.
    // The old-format writer passes false as the last argument.
    return ZKIAgentWriteNote(session, database, spec, newId, writeItems, true);
}

}  // extern "C"
