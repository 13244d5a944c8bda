// Reading an agent note of either format into a spec kept in the database's DBINFO. Agent notes
// come from any database (replication brings notes written by anyone), so every record length is
// checked against the end of its value.
#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "zkagent/agent_spec.h"
#include "zkcomp/composite.h"
#include "zkconv/types/compiled_formula.h"
#include "zkmeta/design.h"
#include "zkmeta/locked_value.h"

namespace {

// "$Flags" holds its letters within these sizes: the kind check reads 31, the format 23.
constexpr uint16_t kFlagsSize = 32;
constexpr uint16_t kFormatFlags = 23;

// The text of a text item as a new NUL-terminated copy; null when absent, empty, of another type
// or out of memory (*outOfMemory set then).
char *copyTextItem(VHANDLE note, const char *name, bool *outOfMemory) {
    LockedValue value;
    if (!value.lock(note, name, VTYPE_TEXT) || value.length() == 0) return nullptr;
    auto *copy = static_cast<char *>(std::malloc(value.length() + 1));
    if (copy == nullptr) {
        *outOfMemory = true;
        return nullptr;
    }
    std::memcpy(copy, value.data(), value.length());
    copy[value.length()] = '\0';
    return copy;
}

// A copy of `length` bytes with a NUL after them; null when out of memory.
char *copyBytesAsText(const unsigned char *bytes, uint32_t length) {
    auto *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

bool holdsLetter(const char *text, char letter) {
    return std::strchr(text, letter) != nullptr;
}

// Up to size - 1 bytes of a text item and a NUL, read in place (nothing to allocate, so a
// failure means the item is absent or of another type); false then, with "" in `buffer`.
bool readText(VHANDLE note, const char *name, char *buffer, std::size_t size) {
    buffer[0] = '\0';
    LockedValue value;
    if (!value.lock(note, name, VTYPE_TEXT)) return false;
    const std::size_t length = value.length() < size ? value.length() : size - 1;
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return true;
}

// The first character of a one-digit item as a code (the digit plus 1); false when absent or
// empty.
bool readDigitCode(VHANDLE note, const char *name, int32_t *code) {
    char text[4];
    if (!readText(note, name, text, sizeof text) || text[0] == '\0') return false;
    *code = text[0] - '0' + 1;
    return true;
}

// The first action record of "$AssistAction": its signature and length, pointing at the record
// within the value. False when the item is absent, of another type or damaged.
struct ActionRecord {
    const unsigned char *record = nullptr;
    uint32_t available = 0;  // bytes from the record to the end of the value
    uint16_t signature = 0;
    uint32_t length = 0;
};

bool firstActionRecord(const LockedValue &value, ActionRecord *action) {
    const uint32_t header = ODSLength(ODS_AGENTACTIONHEADER);
    if (value.length() < header + 4) return false;
    action->record = value.data() + header;
    action->available = value.length() - header;
    ZKICDGetSigLen(action->record, &action->length, &action->signature);
    return action->length <= action->available;
}

// The flags of a formula action record at the head of "$AssistAction".
uint32_t formulaActionFlags(VHANDLE note, uint32_t *flags) {
    LockedValue value;
    ActionRecord action;
    if (!value.lock(note, ZKI_ITEM_ASSIST_ACTION, VTYPE_ACTION) ||
        !firstActionRecord(value, &action) || action.signature != VAGENT_ACTION_FORMULA ||
        action.length < ODSLength(ODS_AGENTFORMULAACTION))
        return ZKFAIL_INVALID_AGENT;
    VAGENTFORMULAACTION record{};
    const void *from = action.record;
    ODSReadMemory(&from, ODS_AGENTFORMULAACTION, &record, 1);
    *flags = record.flags;
    return ZKSUCCESS;
}

uint32_t loadOldAttributes(VHANDLE note, AGENTSPEC *spec) {
    spec->codeType = ZKI_AGENT_CODE_FORMULA;
    char highlight[4];
    if (readText(note, "$Highlight", highlight, sizeof highlight) && highlight[0] == '1')
        spec->flags |= ZKAGENTF_HIGHLIGHT;
    if (!readDigitCode(note, "$Type", &spec->trigger) ||
        !readDigitCode(note, "$Scan", &spec->search) ||
        !readDigitCode(note, "$Operation", &spec->formulaOperation))
        return ZKFAIL_INVALID_AGENT;
    if (!readDigitCode(note, "$Period", &spec->intervalType))
        spec->intervalType = ZKI_AGENT_INTERVAL_NONE;
    return ZKSUCCESS;
}

// A copy of a compiled formula item's value into the spec: ZKFAIL_NOT_FOUND when absent, empty
// or of another type, ZKFAIL_INVALID_AGENT when the formula does not fit its value.
uint32_t copyFormula(VHANDLE note, const char *name, AGENTSPEC *spec) {
    LockedValue value;
    if (!value.lock(note, name, VTYPE_FORMULA) || value.length() == 0) return ZKFAIL_NOT_FOUND;
    const uint32_t status =
        ZKIFormulaCopy(value.data(), value.length(), &spec->formula, &spec->formulaLength);
    return status == ZKFAIL_BAD_FORMAT ? ZKFAIL_INVALID_AGENT : status;
}

// The first entry of a text-list value; false when the list is damaged or empty.
bool firstListEntry(const LockedValue &value, const unsigned char **entry, uint16_t *length) {
    if (value.length() < 2) return false;
    const void *from = value.data();
    uint16_t count = 0;
    ODSReadMemory(&from, ODS_WORD, &count, 1);
    const uint32_t lengths = 2u + 2u * count;
    if (count == 0 || value.length() < lengths) return false;
    ODSReadMemory(&from, ODS_WORD, length, 1);
    if (value.length() - lengths < *length) return false;
    *entry = value.data() + lengths;
    return true;
}

uint32_t loadOldCode(VHANDLE note, AGENTSPEC *spec) {
    uint32_t copied = copyFormula(note, "$Formula", spec);
    if (copied == ZKFAIL_NOT_FOUND) copied = copyFormula(note, "$Formula2", spec);
    if (copied != ZKSUCCESS && copied != ZKFAIL_NOT_FOUND) return copied;
    // "$Query" is a text, or a text list whose first entry is the query.
    LockedValue query;
    const unsigned char *text = nullptr;
    uint32_t length = 0;
    if (query.lock(note, "$Query", VTYPE_TEXT)) {
        text = query.data();
        length = query.length();
    } else if (query.lock(note, "$Query", VTYPE_TEXT_LIST)) {
        uint16_t first = 0;
        if (firstListEntry(query, &text, &first)) length = first;
    }
    if (length == 0) return ZKSUCCESS;
    spec->query = copyBytesAsText(text, length);
    return spec->query != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

uint32_t loadNewAttributes(VHANDLE note, const char *flags, AGENTSPEC *spec) {
    if (holdsLetter(flags, 'q')) spec->flags |= ZKAGENTF_SEARCH_BAR;
    LockedValue value;
    if (value.lock(note, ZKI_ITEM_ASSIST_INFO, VTYPE_ASSISTANT_INFO)) {
        if (value.length() < ODSLength(ODS_AGENTINFO)) return ZKFAIL_INVALID_AGENT;
        VAGENTINFO info{};
        const void *from = value.data();
        ODSReadMemory(&from, ODS_AGENTINFO, &info, 1);
        spec->flags |= info.flags & ZKI_AGENT_FLAGS;
        if (const uint32_t status =
                ZKIAgentTranslateTrigger(ZKI_AGENT_TO_LIBRARY, &spec->trigger, &info.trigger);
            status != ZKSUCCESS)
            return status;
        if (spec->trigger == ZKI_AGENT_TRIGGER_NEW_MAIL) {
            spec->search = ZKI_AGENT_SEARCH_NEW_MAIL;
        } else if (const uint32_t status =
                       ZKIAgentTranslateSearch(ZKI_AGENT_TO_LIBRARY, &spec->search, &info.search);
                   status != ZKSUCCESS) {
            return status;
        }
        // A scheduled agent without an interval type is the old format's period.
        if (spec->trigger == ZKI_AGENT_TRIGGER_SCHEDULED && info.intervalType == 0) {
            spec->intervalType = ZKI_AGENT_INTERVAL_OLD_PERIOD;
        } else if (const uint32_t status = ZKIAgentTranslateInterval(
                       ZKI_AGENT_TO_LIBRARY, &spec->intervalType, &info.intervalType);
                   status != ZKSUCCESS) {
            return status;
        }
        if (info.intervalType != 0) {
            if (const uint32_t status = ZKIAgentConvertKVScheduleToZK(&info, &spec->schedule);
                status != ZKSUCCESS)
                return status;
            spec->schedule->intervalType = spec->intervalType;
            if ((info.flags & VAGENTINFO_CHOOSE_SERVER) != 0)
                spec->schedule->flags |= ZKAGTSCHEDF_CHOOSE_SERVER;
            if (char enabled[8]; readText(note, "$AssistFlags", enabled, sizeof enabled) &&
                                 !holdsLetter(enabled, 'E'))
                spec->schedule->flags |= ZKAGTSCHEDF_DISABLED;
        }
    }
    if (spec->codeType == ZKI_AGENT_CODE_FORMULA) {
        uint32_t actionFlags = 0;  // an unreadable record counts as modifying
        formulaActionFlags(note, &actionFlags);
        ZKIAgentTranslateFormulaOp(ZKI_AGENT_TO_LIBRARY, &spec->formulaOperation, &actionFlags);
    } else {
        spec->formulaOperation = ZKI_AGENT_OP_NONE;
    }
    return ZKSUCCESS;
}

uint32_t loadNewCode(VHANDLE note, AGENTSPEC *spec) {
    if (spec->codeType == ZKI_AGENT_CODE_OTHER) return ZKSUCCESS;
    if (LockedValue value; value.lock(note, ZKI_ITEM_ASSIST_ACTION, VTYPE_ACTION)) {
        ActionRecord action;
        if (!firstActionRecord(value, &action)) return ZKFAIL_INVALID_AGENT;
        if (action.signature == VAGENT_ACTION_FORMULA) {
            const uint32_t header = ODSLength(ODS_AGENTFORMULAACTION);
            if (action.length < header) return ZKFAIL_INVALID_AGENT;
            VAGENTFORMULAACTION record{};
            const void *from = action.record;
            ODSReadMemory(&from, ODS_AGENTFORMULAACTION, &record, 1);
            if (record.formulaLength > action.available - header) return ZKFAIL_INVALID_AGENT;
            if (record.formulaLength > 0) {
                const uint32_t status =
                    ZKIFormulaCopy(action.record + header, record.formulaLength, &spec->formula,
                                   &spec->formulaLength);
                if (status != ZKSUCCESS)
                    return status == ZKFAIL_OUT_OF_MEMORY ? status : ZKFAIL_INVALID_AGENT;
            }
        } else if (action.signature == VAGENT_ACTION_SCRIPT) {
            // u16 signature, u16 length, u32 flags, u32 script length, then the script.
            constexpr uint32_t header = 12;
            if (action.available < header) return ZKFAIL_INVALID_AGENT;
            const void *from = action.record + 8;
            uint32_t scriptLength = 0;
            ODSReadMemory(&from, ODS_DWORD, &scriptLength, 1);
            if (scriptLength > action.available - header) return ZKFAIL_INVALID_AGENT;
            if (scriptLength > 0) {
                spec->codeText = copyBytesAsText(action.record + header, scriptLength);
                if (spec->codeText == nullptr) return ZKFAIL_OUT_OF_MEMORY;
            }
        } else {
            return ZKFAIL_INVALID_AGENT;
        }
    }
    bool outOfMemory = false;
    spec->query = copyTextItem(note, "$SimpleQuery", &outOfMemory);
    return outOfMemory ? ZKFAIL_OUT_OF_MEMORY : ZKSUCCESS;
}

// The code type: a formula when "$Formula" exists, else "$AssistType".
uint32_t readCodeType(VHANDLE note, AGENTSPEC *spec) {
    if (VSFItemInfo(note, "$Formula", 8, nullptr, nullptr, nullptr, nullptr) == VNOERROR) {
        spec->codeType = ZKI_AGENT_CODE_FORMULA;
        return ZKSUCCESS;
    }
    LockedValue value;
    if (!value.lock(note, "$AssistType", VTYPE_NUMBER) || value.length() < 8)
        return ZKFAIL_INVALID_AGENT;
    // The canonical bytes of a number are its little-endian image.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | value.data()[i];
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return ZKIAgentTranslateCodeType(ZKI_AGENT_TO_LIBRARY, &spec->codeType, &number);
}

// Empty names are kept as none.
char *noneWhenEmpty(char *text) {
    if (text != nullptr && text[0] == '\0') {
        std::free(text);
        return nullptr;
    }
    return text;
}

// Reads the open agent note into the spec.
uint32_t readAgent(VHANDLE note, uint32_t kind, AGENTSPEC *spec) {
    char flags[kFlagsSize];
    if (!readText(note, "$Flags", flags, sizeof flags)) return ZKFAIL_INVALID_AGENT;
    if (holdsLetter(flags, 'X')) return ZKFAIL_INVALID_AGENT;
    if ((kind & ZKIDESIGN_PRIVATE) != 0) spec->flags |= ZKAGENTF_PERSONAL;
    flags[kFormatFlags] = '\0';
    spec->format = holdsLetter(flags, 'f') || holdsLetter(flags, 'O') ? ZKI_AGENT_FORMAT_NEW
                                                                      : ZKI_AGENT_FORMAT_OLD;
    uint32_t hidden = 0;
    if (const uint32_t status =
            ZKIDesignNoteGetNames(note, &spec->name, &spec->menu, &spec->cascade, &hidden);
        status != ZKSUCCESS)
        return ZKIRanOutOfMemory(status) ? status : ZKFAIL_INVALID_AGENT;
    spec->name = noneWhenEmpty(spec->name);
    spec->menu = noneWhenEmpty(spec->menu);
    spec->cascade = noneWhenEmpty(spec->cascade);
    if (hidden != 0) spec->flags |= ZKAGENTF_HIDDEN;
    bool outOfMemory = false;
    spec->comment = copyTextItem(note, "$Comment", &outOfMemory);
    if (outOfMemory) return ZKFAIL_OUT_OF_MEMORY;
    // An old-format agent is a formula agent (code type 1) whatever items it has: one made of a
    // full-text query alone has neither "$Formula" nor "$AssistType", and is still an agent.
    if (spec->format == ZKI_AGENT_FORMAT_OLD)
        spec->codeType = ZKI_AGENT_CODE_FORMULA;
    else if (const uint32_t status = readCodeType(note, spec); status != ZKSUCCESS)
        return status;
    uint32_t status = spec->format == ZKI_AGENT_FORMAT_OLD ? loadOldAttributes(note, spec)
                                                           : loadNewAttributes(note, flags, spec);
    if (status == ZKSUCCESS)
        status = spec->format == ZKI_AGENT_FORMAT_OLD ? loadOldCode(note, spec)
                                                      : loadNewCode(note, spec);
    if (status != ZKSUCCESS) return status;
    if (spec->schedule != nullptr) {
        spec->schedule->runServer = copyTextItem(note, "$MachineName", &outOfMemory);
        if (outOfMemory) return ZKFAIL_OUT_OF_MEMORY;
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKIAgentGetSpec(DATABASE *database, NOTEID noteId, AGENTSPEC **spec) {
    *spec = nullptr;
    if (auto *kept = reinterpret_cast<AGENTSPEC *>(
            ZKIDbInfoFindSpec(database->dbInfo, ZKI_SPEC_AGENT, noteId));
        kept != nullptr) {
        if (kept->head.deleted != 0) return ZKFAIL_INVALID_AGENT;
        *spec = kept;
        return ZKSUCCESS;
    }
    uint32_t kind = 0;
    VHANDLE note = 0;
    const uint32_t opened =
        noteId != 0 ? ZKIDesignNoteGetFlagsExt(database, noteId, &kind, &note) : ZKSUCCESS;
    // Running out of memory is told as such, not as a note that is no agent.
    if (ZKIRanOutOfMemory(opened)) return opened;
    if (noteId == 0 || opened != ZKSUCCESS || (kind & ZKIDESIGN_AGENT) == 0) {
        if (note != 0) VSFNoteClose(note);
        return ZKFAIL_INVALID_AGENT;
    }
    AGENTSPEC *read = ZKIAgentAllocSpec();
    uint32_t status = read != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
    if (status == ZKSUCCESS) {
        read->head.noteId = noteId;
        status = readAgent(note, kind, read);
    }
    VSFNoteClose(note);
    if (status != ZKSUCCESS) {
        ClearAgent(read);
        return status;
    }
    ZKIDbInfoAddSpec(database->dbInfo, ZKI_SPEC_AGENT, &read->head);
    *spec = read;
    return ZKSUCCESS;
}

}  // extern "C"
