/*
 * Turns an agent design note into an AgentDefinition: names, search, action flags, code and the ID
 * of its run information object. readAgentNote checks the note's class, reads the title, then lets
 * "$Flags" decide between the current layout, with its binary action records, and the older one,
 * with single-character settings. Item values are copied out of the note before they are examined,
 * and sizes stored inside them are checked against the bytes really present. Contradictory sizes
 * give VERR_AGENT_DAMAGED, while a missing code item merely leaves the agent without code.
 */
#include "agents/agent_note.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "vantra/vagent.h"
#include "vantra/vattach.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace vantra::agents {

namespace {

// Holds its own copy of the bytes, so it stays usable after the item's memory is unlocked and the
// note is closed.
struct Value {
    uint16_t type = 0;
    std::vector<uint8_t> bytes;  // after the type word
};

// The first item of that name, copied; false when the note has none.
bool readItem(VHANDLE note, std::string_view name, Value &out) {
    VBLOCKID value{};
    uint32_t length = 0;
    // The length counts the two-byte type word in front of the data, so anything under 2 cannot be
    // a value. On false, `out` may keep bytes of an earlier read; callers must test the result
    // before using it.
    if (VSFItemInfo(note, name.data(), static_cast<uint16_t>(name.size()), nullptr, &out.type,
                    &value, &length) != VNOERROR ||
        length < 2)
        return false;
    const auto *base = static_cast<const uint8_t *>(OSLockObject(value.pool));
    if (base == nullptr) return false;
    const uint8_t *data = base + value.offset + 2;
    out.bytes.assign(data, data + (length - 2));
    OSUnlockObject(value.pool);
    return true;
}

// Builds the number byte by byte, low byte first, so neither the host's byte order nor the
// alignment of `p` matters.
uint16_t word(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A compiled formula stored in `length` bytes: its own size word must fit.
bool validFormula(const uint8_t *p, std::size_t length) {
    if (length < 2) return false;
    const uint16_t size = word(p);
    // The size word counts itself, hence at least 2, and it may be smaller than the space given,
    // but not larger.
    return size >= 2 && size <= length;
}

VSTATUS readFormula(const uint8_t *p, std::size_t length, AgentDefinition &out) {
    if (!validFormula(p, length)) return VERR_AGENT_DAMAGED;
    // Copies as many bytes as the formula's own size word says: with 10 bytes stored and a size of
    // 8, the last 2 are dropped.
    out.formula.assign(p, p + word(p));
    out.code = AgentCode::Formula;
    return VNOERROR;
}

// "$AssistAction": the action header, then the first action record.
VSTATUS readAction(const Value &action, AgentDefinition &out) {
    const std::size_t headerSize = ODSLength(ODS_AGENTACTIONHEADER);
    if (action.bytes.size() < headerSize) return VERR_AGENT_DAMAGED;
    const void *cursor = action.bytes.data();
    VAGENTACTIONHEADER header{};
    ODSReadMemory(&cursor, ODS_AGENTACTIONHEADER, &header, 1);
    // The header states its own length, which may exceed the size known here; the record is looked
    // for after the stated length, so extra header bytes are skipped.
    if (header.length < headerSize || header.length > action.bytes.size())
        return VERR_AGENT_DAMAGED;
    const uint8_t *record = action.bytes.data() + header.length;
    const std::size_t available = action.bytes.size() - header.length;
    if (available == 0) return VNOERROR;  // no code record: an agent without code
    // Signature and record length take two bytes each and are read before the record's kind is
    // known.
    if (available < 4) return VERR_AGENT_DAMAGED;
    const uint16_t signature = word(record);
    const uint16_t recordLength = word(record + 2);
    const std::size_t fixed = ODSLength(ODS_AGENTFORMULAACTION);
    if (signature == VAGENT_ACTION_FORMULA) {
        // `recordLength` must cover the fixed part before that is subtracted from it below;
        // otherwise the difference would wrap round to a huge number and let any formula length
        // through.
        if (available < fixed || recordLength < fixed || recordLength > available)
            return VERR_AGENT_DAMAGED;
        // The reader gets the address of a pointer, so it is given a copy; `record` must still
        // mark the start when the formula behind the fixed part is located.
        const void *at = record;
        VAGENTFORMULAACTION formula{};
        ODSReadMemory(&at, ODS_AGENTFORMULAACTION, &formula, 1);
        if (formula.formulaLength > recordLength - fixed) return VERR_AGENT_DAMAGED;
        out.actionFlags = formula.flags;
        return readFormula(record + fixed, formula.formulaLength, out);
    }
    if (signature == VAGENT_ACTION_SCRIPT) {
        // Only the kind is noted for a script; the record's contents are not read.
        out.code = AgentCode::Script;
        return VNOERROR;
    }
    return VNOERROR;  // an action this platform does not run: no code
}

double numberOf(const Value &v) {
    // An item of another type or too short counts as 0 and is not an error.
    if (v.type != VTYPE_NUMBER || v.bytes.size() < 8) return 0;
    uint64_t bits = 0;
    // Starts with the last byte, as the number is stored low byte first: six zero bytes followed
    // by F0 3F give 3FF0000000000000 in hex, which is 1.0.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | v.bytes[static_cast<std::size_t>(i)];
    return std::bit_cast<double>(bits);
}

char firstCharacter(const Value &v) {
    return v.type == VTYPE_TEXT && !v.bytes.empty() ? static_cast<char>(v.bytes[0]) : '\0';
}

// The older layout: "$Scan" is the search, "$Operation" the action, "$Formula" the code.
VSTATUS readOlderLayout(VHANDLE note, AgentDefinition &out) {
    Value v;
    if (readItem(note, "$Operation", v)) {
        const char op = firstCharacter(v);
        // Any character other than '1' or '2', and an empty or non-text item, means modify.
        // Without the item the default flags stay.
        out.actionFlags = op == '1'   ? VAGENT_FORMULA_SELECT
                          : op == '2' ? VAGENT_FORMULA_CREATE
                                      : VAGENT_FORMULA_MODIFY;
    }
    out.search = VAGENT_SEARCH_NONE;
    if (readItem(note, "$Scan", v)) {
        static constexpr uint16_t kSearches[] = {VAGENT_SEARCH_ALL,  VAGENT_SEARCH_DATABASE,
                                                 VAGENT_SEARCH_VIEW, VAGENT_SEARCH_SELECTED,
                                                 VAGENT_SEARCH_NONE, VAGENT_SEARCH_MODIFIED};
        const char scan = firstCharacter(v);
        // The digit is the index into the table, so '3' gives VAGENT_SEARCH_SELECTED. The range
        // test keeps other characters from indexing outside it and leaves the search at none.
        if (scan >= '0' && scan <= '5') out.search = kSearches[scan - '0'];
    }
    // The second name is tried only when the first is missing or is no formula. A damaged
    // "$Formula" ends the read with an error and does not fall through.
    for (const char *name : {"$Formula", "$Formula2"}) {
        if (readItem(note, name, v) && v.type == VTYPE_FORMULA)
            return readFormula(v.bytes.data(), v.bytes.size(), out);
    }
    return VNOERROR;
}

VSTATUS readCurrentLayout(VHANDLE note, AgentDefinition &out) {
    Value v;
    if (readItem(note, "$AssistInfo", v) && v.type == VTYPE_ASSISTANT_INFO &&
        v.bytes.size() >= ODSLength(ODS_AGENTINFO)) {
        const void *cursor = v.bytes.data();
        VAGENTINFO info{};
        ODSReadMemory(&cursor, ODS_AGENTINFO, &info, 1);
        out.search = info.search;
    }
    if (readItem(note, "$AssistAction", v) && v.type == VTYPE_ACTION) {
        const VSTATUS status = readAction(v, out);
        if (status != VNOERROR) return status;
    }
    // Read after the action because it has the last word: a script agent that also carries a
    // formula record ends up as script, with the formula dropped.
    if (readItem(note, "$AssistType", v) && numberOf(v) == VAGENT_TYPE_SCRIPT) {
        out.code = AgentCode::Script;
        out.formula.clear();
    }
    return VNOERROR;
}

}  // namespace

std::vector<std::string> titleNames(uint16_t type, const uint8_t *value, std::size_t length) {
    std::vector<std::string> names;
    auto add = [&names](std::string_view s) {
        s = trimmed(s);
        // Pieces that are empty after trimming are skipped, so "Print | | (Run)" gives just
        // "Print" and "(Run)".
        if (!s.empty()) names.emplace_back(s);
    };
    if (type == VTYPE_TEXT) {
        std::string_view text(reinterpret_cast<const char *>(value), length);
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = text.find('|', start);
            // When no bar is left, npos is passed as the count, which takes everything to the end.
            add(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
    } else if (type == VTYPE_TEXT_LIST && length >= 2) {
        const std::size_t count = word(value);
        // A list holds a count word, one length word per entry, then the texts without separators.
        // With two entries of 3 and 4 bytes the texts start at 2 + 2 * 2 = 6 and at 9.
        std::size_t at = 2 + 2 * count;
        if (at > length) return names;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = word(value + 2 + 2 * i);
            // `at` never passes `length`, so the subtraction cannot wrap. An entry that runs over
            // the end stops the loop, and the names found before it are kept.
            if (entry > length - at) break;
            add(std::string_view(reinterpret_cast<const char *>(value + at), entry));
            at += entry;
        }
    }
    return names;
}

VSTATUS readAgentNote(VHANDLE note, AgentDefinition &out) {
    // Reset first, so that whatever the note does not state has its default and nothing remains
    // from an earlier agent.
    out = AgentDefinition{};
    uint16_t noteClass = 0;
    VSTATUS status = VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    if (status != VNOERROR) return status;
    // Tests a single bit, so a note with further class bits set is accepted too.
    if ((noteClass & VNOTE_CLASS_FILTER) == 0) return VERR_AGENT_NOT_AGENT;
    status = VSFNoteGetInfo(note, VNOTE_INFO_ID, &out.noteId);
    if (status != VNOERROR) return status;

    Value v;
    if (readItem(note, "$TITLE", v)) out.names = titleNames(v.type, v.bytes.data(), v.bytes.size());

    // The current layout marks "$Flags" with 'f' or 'O'; the older one has neither.
    const bool current =
        readItem(note, "$Flags", v) && v.type == VTYPE_TEXT &&
        std::string_view(reinterpret_cast<const char *>(v.bytes.data()), v.bytes.size())
                .find_first_of("fO") != std::string_view::npos;
    status = current ? readCurrentLayout(note, out) : readOlderLayout(note, out);
    if (status != VNOERROR) return status;

    if (readItem(note, "$AssistRunInfo", v) && v.type == VTYPE_OBJECT &&
        v.bytes.size() >= ODSLength(ODS_OBJECTDESCRIPTOR)) {
        const void *cursor = v.bytes.data();
        VOBJECTDESCRIPTOR descriptor{};
        ODSReadMemory(&cursor, ODS_OBJECTDESCRIPTOR, &descriptor, 1);
        // Run information is optional: without a fitting descriptor the object ID keeps its
        // default and the agent still opens.
        if (descriptor.objectType == VOBJECT_RUNINFO) out.runInfoObject = descriptor.objectId;
    }
    return VNOERROR;
}

}  // namespace vantra::agents
