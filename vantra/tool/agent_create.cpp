// vtool agent create and delete: formula agents from a text description, in the layout the
// platform's agent calls run (the "$Assist" items, a run-information object), signed by the ID
// in use when there is one.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent_actions.h"
#include "commands.h"
#include "design_text.h"
#include "identity/id_in_use.h"
#include "tool_common.h"
#include "vantra/vagent.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

using AgentBytes = std::vector<unsigned char>;

// Trigger codes of "$AssistInfo" and "$AssistTrigger".
constexpr uint16_t kTriggerNone = 0;
// Trigger codes have to stay single digits, because writeAgent stores '0' + code as the one
// character of "$AssistTrigger": 4 becomes "4" and 0 becomes "0".
constexpr uint16_t kTriggerManual = 4;

// One agent as agentsOf reads it from a description. The initial values apply when a key is left
// out, so an agent with only a name and a formula is run manually, searches all documents and
// modifies them. The stored forms go into the note, while hostTitle keeps the name as read, for
// messages on the console.
struct AgentDescription {
    std::string title;  // stored form
    std::string hostTitle;
    uint16_t trigger = kTriggerManual;
    uint16_t search = VAGENT_SEARCH_ALL;
    uint32_t action = VAGENT_FORMULA_MODIFY;
    std::string formula;  // stored form
    std::string comment;  // stored form
    // Line of the formula key in the description file. agentCreate puts it before the compiler's
    // own line and column, which count within the formula text.
    int formulaLine = 0;
};

// Converts a record in memory to its on-disk form. `type` must be the ODS code of exactly this
// Record, since both the buffer size and the conversion follow the code and nothing checks it
// against the template argument.
template <class Record>
AgentBytes agentCanonical(uint16_t type, const Record &record) {
    AgentBytes bytes(ODSLength(type));
    // ODSWriteMemory takes the address of the write pointer, so it gets a variable of its own
    // rather than bytes.data() directly.
    void *to = bytes.data();
    ODSWriteMemory(&to, type, &record, 1);
    return bytes;
}

// Gives the eight bytes of a number item, lowest byte first whatever the byte order of the host,
// by shifting the bit pattern instead of copying memory. For example 1.0 has the bits
// 0x3FF0000000000000 and gives six zero bytes, then F0 3F.
AgentBytes agentNumber(double number) {
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    AgentBytes bytes(8);
    for (unsigned char &byte : bytes) {
        byte = static_cast<unsigned char>(bits);
        bits >>= 8;
    }
    return bytes;
}

// The value of a word from a table; nothing for another word.
template <class Value, std::size_t N>
std::optional<Value> agentWord(const std::string &word,
                               const std::pair<const char *, Value> (&table)[N]) {
    // The comparison is exact and case-sensitive: "manual" is found, "Manual" is not and makes
    // agentsOf report the line.
    for (const auto &[name, value] : table)
        if (word == name) return value;
    return std::nullopt;
}

// The words of these three tables are repeated in the error messages of agentsOf, so a new word
// needs a change in both places.
const std::pair<const char *, uint16_t> kAgentTriggers[] = {{"manual", kTriggerManual},
                                                            {"none", kTriggerNone}};
const std::pair<const char *, uint16_t> kAgentSearches[] = {{"all", VAGENT_SEARCH_ALL},
                                                            {"modified", VAGENT_SEARCH_MODIFIED},
                                                            {"selected", VAGENT_SEARCH_SELECTED},
                                                            {"view", VAGENT_SEARCH_VIEW},
                                                            {"none", VAGENT_SEARCH_NONE}};
const std::pair<const char *, uint32_t> kAgentActions[] = {{"modify", VAGENT_FORMULA_MODIFY},
                                                           {"select", VAGENT_FORMULA_SELECT},
                                                           {"create", VAGENT_FORMULA_CREATE}};

// Reads all agents of one description file, or nothing at all: the first problem is printed with
// its place and ends the reading, so a caller never gets part of a file.
std::optional<std::vector<AgentDescription>> agentsOf(const char *path) {
    const auto elements = readDescription("agent", path, "agent");
    if (!elements) return std::nullopt;
    std::vector<AgentDescription> agents;
    for (const DescribedElement &element : *elements) {
        AgentDescription agent;
        agent.title = stored(element.name);
        agent.hostTitle = element.name;
        // Prints the problem and returns nullopt, which lets each check below leave the function
        // with a single `return fail(...)`.
        auto fail = [&](int line, const std::string &problem) {
            std::fprintf(stderr, "vtool agent: %s%s\n", descriptionPlace(path, line).c_str(),
                         problem.c_str());
            return std::nullopt;
        };
        if (element.name.empty()) return fail(element.line, "the agent has no name");
        std::set<std::string> keys;
        for (const DescriptionLine &line : element.lines) {
            // insert gives false in `second` for a key already seen in this agent. The set is made
            // anew for each element, so two agents may both have a formula, but one agent can't
            // silently replace its own.
            if (!keys.insert(line.key).second)
                return fail(line.line, "\"" + line.key + "\" is given twice");
            if (line.key == "trigger") {
                auto value = agentWord(line.value, kAgentTriggers);
                if (!value) return fail(line.line, "the trigger is manual or none");
                agent.trigger = *value;
            } else if (line.key == "search") {
                auto value = agentWord(line.value, kAgentSearches);
                if (!value)
                    return fail(line.line, "the search is all, modified, selected, view or none");
                agent.search = *value;
            } else if (line.key == "action") {
                auto value = agentWord(line.value, kAgentActions);
                if (!value) return fail(line.line, "the action is modify, select or create");
                agent.action = *value;
            } else if (line.key == "formula") {
                agent.formula = stored(line.value);
                agent.formulaLine = line.line;
            } else if (line.key == "comment") {
                agent.comment = stored(line.value);
            } else {
                return fail(line.line, "unknown key \"" + line.key +
                                           "\" (trigger, search, action, formula, comment)");
            }
        }
        // Reported at the agent's line, because formulaLine is still 0 when the key is missing.
        if (agent.formula.empty()) return fail(element.line, "the agent has no formula");
        agents.push_back(std::move(agent));
    }
    return agents;
}

// The compiled formula; its status and where it failed otherwise.
VSTATUS compileAgentFormula(const std::string &text, AgentBytes &compiled, uint16_t &line,
                            uint16_t &column) {
    // The compiler takes the length as 16 bits; without this check a text of 65536 bytes would be
    // passed with length 0. `line` and `column` stay as the caller set them here.
    if (text.size() > 0xFFFF) return VERR_FORMULA_TOO_COMPLEX;
    MemHandle formula;
    uint16_t length = 0, offset = 0, size = 0;
    VSTATUS compileError = VNOERROR;
    const VSTATUS st =
        VSFFormulaCompile(nullptr, 0, text.data(), static_cast<uint16_t>(text.size()),
                          &formula.handle, &length, &compileError, &line, &column, &offset, &size);
    // The compile error says what is wrong with the formula, so it is preferred over the general
    // status of the call, which is used only when no compile error was set.
    if (st != VNOERROR) return compileError != VNOERROR ? compileError : st;
    // The compiled bytes are copied out while the block is locked, so the result doesn't depend on
    // the handle after the function returns.
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(formula.handle));
    compiled.assign(bytes, bytes + length);
    OSUnlockObject(formula.handle);
    return VNOERROR;
}

// "$AssistAction": the action header, then the formula action with the formula (even length).
AgentBytes actionValue(uint32_t action, AgentBytes formula) {
    // `formula` is a copy, so the padding doesn't reach the caller's bytes. A formula of 13 bytes
    // becomes 14, and both lengths in the record below count the added zero byte.
    if (formula.size() % 2 != 0) formula.push_back(0);
    const VAGENTACTIONHEADER header{VAGENT_HEADER_SIGNATURE,
                                    static_cast<uint8_t>(ODSLength(ODS_AGENTACTIONHEADER))};
    AgentBytes value = agentCanonical(ODS_AGENTACTIONHEADER, header);
    // The first length covers the fixed part plus the formula, the later one the formula alone.
    // The padding must therefore be done before this record is filled.
    const VAGENTFORMULAACTION record{
        VAGENT_ACTION_FORMULA,
        static_cast<uint16_t>(ODSLength(ODS_AGENTFORMULAACTION) + formula.size()), action,
        static_cast<uint16_t>(formula.size()), 0};
    const AgentBytes fixed = agentCanonical(ODS_AGENTFORMULAACTION, record);
    value.insert(value.end(), fixed.begin(), fixed.end());
    value.insert(value.end(), formula.begin(), formula.end());
    return value;
}

// `name` must end with a null character; its length is passed without that character.
VSTATUS appendAgentItem(VHANDLE note, uint16_t flags, const char *name, uint16_t type,
                        const AgentBytes &value) {
    return VSFItemAppend(note, flags, name, static_cast<uint16_t>(std::strlen(name)), type,
                         value.data(), static_cast<uint32_t>(value.size()));
}

// The value is taken by the string's size, not up to a null character, so a text holding a zero
// byte is kept whole, as "$AssistFlags" needs.
VSTATUS appendAgentText(VHANDLE note, uint16_t flags, const char *name, const std::string &text) {
    return appendAgentItem(note, flags, name, VTYPE_TEXT, AgentBytes(text.begin(), text.end()));
}

// The run-information object (a header and one empty entry) and the item that names it.
VSTATUS appendRunInfo(VHANDLE db, VHANDLE note) {
    const AgentBytes header = agentCanonical(ODS_AGENTRUNINFOHEADER, VAGENTRUNINFOHEADER{0, 1, 0});
    const AgentBytes entry = agentCanonical(ODS_AGENTRUNINFOENTRY, VAGENTRUNINFOENTRY{});
    const auto size = static_cast<uint32_t>(header.size() + entry.size());
    uint32_t object = 0;
    // The object is allocated first because the item appended at the end has to carry its id.
    VSTATUS st = VSFDbAllocObject(db, size, VNOTE_CLASS_DOCUMENT, &object);
    if (st != VNOERROR) return st;
    MemHandle block;
    if ((st = OSMemAlloc(0, size, &block.handle)) == VNOERROR) {
        // Header and entry are placed directly behind each other in one block, whose size is
        // exactly their sum, and written to the object from offset 0 in one call.
        auto *to = static_cast<unsigned char *>(OSLockObject(block.handle));
        std::memcpy(to, header.data(), header.size());
        std::memcpy(to + header.size(), entry.data(), entry.size());
        OSUnlockObject(block.handle);
        st = VSFDbWriteObject(db, object, block.handle, 0, size);
    }
    if (st == VNOERROR)
        st = appendAgentItem(
            note, VITEM_SUMMARY, "$AssistRunInfo", VTYPE_OBJECT,
            agentCanonical(ODS_OBJECTDESCRIPTOR, VOBJECTDESCRIPTOR{VOBJECT_RUNINFO, object}));
    // If filling the object or appending the item fails, the object is released again, as no item
    // would name it.
    if (st != VNOERROR) VSFDbFreeObject(db, object);
    return st;
}

// Builds the agent's note and stores it. Each step runs only while `st` is VNOERROR, so the first
// failure skips the rest and is the status returned. The note reaches the database only with
// VSFNoteUpdate near the end; `id` is set only on success.
VSTATUS writeAgent(VHANDLE db, const AgentDescription &agent, const AgentBytes &formula,
                   NOTEID &id) {
    // VITEM_SIGN marks an item for the signature, so the flag must be given when the item is
    // appended, before VSFNoteSign runs.
    constexpr uint16_t kSignedSummary = VITEM_SIGN | VITEM_SUMMARY;
    // Value-initialised, so the fields other than trigger and search are written as zero.
    VAGENTINFO info{};
    info.trigger = agent.trigger;
    info.search = agent.search;
    const VAGENTQUERYHEADER query{VAGENT_HEADER_SIGNATURE,
                                  static_cast<uint8_t>(ODSLength(ODS_AGENTQUERYHEADER)), 0};
    // The creation time goes into "$AssistVersion" only; "$AssistLastRun" gets an empty TIMEDATE,
    // as the agent hasn't run yet.
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    NoteHandle note;
    const uint16_t agentClass = VNOTE_CLASS_FILTER;
    VSTATUS st = VSFNoteCreate(db, &note.handle);
    if (st == VNOERROR) st = VSFNoteSetInfo(note.handle, VNOTE_INFO_CLASS, &agentClass);
    if (st == VNOERROR) st = appendAgentText(note.handle, VITEM_SUMMARY, "$TITLE", agent.title);
    if (st == VNOERROR) st = appendAgentText(note.handle, VITEM_SUMMARY, "$Flags", "f3");
    if (st == VNOERROR && !agent.comment.empty())
        st = appendAgentText(note.handle, kSignedSummary, "$Comment", agent.comment);
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, kSignedSummary, "$AssistType", VTYPE_NUMBER,
                             agentNumber(VAGENT_TYPE_FORMULA));
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, kSignedSummary, "$AssistLastRun", VTYPE_TIME,
                             agentCanonical(ODS_TIMEDATE, TIMEDATE{}));
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, kSignedSummary, "$AssistDocCount", VTYPE_NUMBER,
                             agentNumber(0));
    // The count constructor gives a text of one zero byte. Passing the literal "\0" instead would
    // give an empty string.
    if (st == VNOERROR)
        st = appendAgentText(note.handle, kSignedSummary, "$AssistFlags", std::string(1, '\0'));
    // The same trigger is also in "$AssistInfo" in binary form; both come from agent.trigger and
    // must agree.
    if (st == VNOERROR)
        st = appendAgentText(note.handle, VITEM_SUMMARY, "$AssistTrigger",
                             std::string(1, static_cast<char>('0' + agent.trigger)));
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, VITEM_SIGN, "$AssistQuery", VTYPE_QUERY,
                             agentCanonical(ODS_AGENTQUERYHEADER, query));
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, VITEM_SIGN, "$AssistInfo", VTYPE_ASSISTANT_INFO,
                             agentCanonical(ODS_AGENTINFO, info));
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, VITEM_SIGN, "$AssistAction", VTYPE_ACTION,
                             actionValue(agent.action, formula));
    if (st == VNOERROR)
        st = appendAgentItem(note.handle, VITEM_SUMMARY, "$AssistVersion", VTYPE_TIME,
                             agentCanonical(ODS_TIMEDATE, now));
    // Appends an item of its own, so it belongs before the signing and the update.
    if (st == VNOERROR) st = appendRunInfo(db, note.handle);
    // Without an ID in use the agent is stored unsigned rather than refused. Signing comes after
    // the last item and before the update, so that the stored note includes the signature.
    if (st == VNOERROR && vantra::identity::idInUsePath()) st = VSFNoteSign(note.handle);
    if (st == VNOERROR) st = VSFNoteUpdate(note.handle, 0);
    // Read after the update, which is what gives a new note its id.
    if (st == VNOERROR) st = VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    return st;
}

// True when one of the title's names (parts between '|') is an agent of the database.
bool agentNameTaken(VHANDLE db, const std::string &title) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = title.find('|', start);
        // With no further bar the count is npos and substr takes the rest. "Clean up | tidy" gives
        // "Clean up" and then, once the spaces are cut, "tidy"; each is looked up by itself.
        std::string name = title.substr(start, bar == std::string::npos ? bar : bar - start);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        NOTEID id = 0;
        // Empty parts, as between the bars of "A||B", are skipped and not looked up.
        if (!name.empty() &&
            VIFFindDesignNote(db, name.c_str(), VNOTE_CLASS_FILTER, &id) == VNOERROR)
            return true;
        if (bar == std::string::npos) return false;
        start = bar + 1;
    }
}

}  // namespace

// args[0] is the database and each further argument a description file. The work runs in passes
// over all agents: read, compile, check names, write. Each agent keeps the path it came from for
// its error messages.
int agentCreate(const Args &args) {
    std::vector<std::pair<const char *, AgentDescription>> agents;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto described = agentsOf(args[i]);
        if (!described) return 1;
        for (AgentDescription &agent : *described) agents.emplace_back(args[i], std::move(agent));
    }
    // Every formula compiles and every name is free before anything is stored.
    std::vector<AgentBytes> formulas;
    for (const auto &[path, agent] : agents) {
        // Start at zero because compileAgentFormula can return without setting them, and the
        // message below prints them.
        uint16_t line = 0, column = 0;
        AgentBytes compiled;
        if (VSTATUS st = compileAgentFormula(agent.formula, compiled, line, column);
            st != VNOERROR) {
            const std::string where =
                descriptionPlace(path, agent.formulaLine) + "the formula of " + agent.hostTitle +
                " (its line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
            return reportFailure("agent", where.c_str(), st);
        }
        // Keeps the order of `agents`: formulas[i] belongs to agents[i] in the writing loop.
        formulas.push_back(std::move(compiled));
    }
    // Opened only after all descriptions were read and compiled, so a mistake in them ends the
    // command before the database is touched.
    DbHandle db;
    if (int rc = openDb("agent", args[0], db)) return rc;
    std::set<std::string> seen;
    for (const auto &[path, agent] : agents) {
        // The lookup finds agents already stored; `seen` finds a title given twice in the
        // descriptions, which the lookup can't, since none of them is written yet. `seen` compares
        // whole titles, not the parts between bars.
        if (agentNameTaken(db.handle, agent.title) || !seen.insert(agent.title).second) {
            std::fprintf(stderr, "vtool agent: %s has an agent \"%s\" already\n", args[0],
                         agent.hostTitle.c_str());
            return 1;
        }
    }
    // Agents are written one by one. A failure stops the loop, and those written before it stay in
    // the database, each already reported by its "created agent" line.
    for (std::size_t i = 0; i < agents.size(); ++i) {
        NOTEID id = 0;
        if (VSTATUS st = writeAgent(db.handle, agents[i].second, formulas[i], id); st != VNOERROR)
            return reportFailure("agent", agents[i].second.hostTitle.c_str(), st);
        std::printf("created agent %s (note %" PRIu32 ")\n", agents[i].second.hostTitle.c_str(),
                    id);
    }
    return 0;
}

// args[1] is tried as a name first and as a note id only when no agent has that name, so an agent
// titled "2118" is chosen before note 2118.
int agentDelete(const Args &args) {
    DbHandle db;
    if (int rc = openDb("agent", args[0], db)) return rc;
    NOTEID id = 0;
    VSTATUS st = VIFFindDesignNote(db.handle, stored(args[1]).c_str(), VNOTE_CLASS_FILTER, &id);
    if (VERR(st) == VERR_NOT_FOUND) {
        // If the argument isn't a number either, `st` still holds the not-found status and is
        // reported below.
        if (auto number = parseNumber(args[1], 0xFFFFFFFFu)) {
            id = *number;
            uint16_t noteClass = 0;
            NoteHandle note;
            st = VSFNoteOpen(db.handle, id, 0, &note.handle);
            if (st == VNOERROR) st = VSFNoteGetInfo(note.handle, VNOTE_INFO_CLASS, &noteClass);
            // The lookup by name is limited to agents, but a note id can belong to any note; this
            // check keeps a mistyped number from deleting a document or a view. It tests the class
            // bit, so other bits set beside it don't matter.
            if (st == VNOERROR && (noteClass & VNOTE_CLASS_FILTER) == 0) {
                std::fprintf(stderr, "vtool agent: note %s is no agent\n", args[1]);
                return 1;
            }
        }
    }
    if (st != VNOERROR) return reportFailure("agent", args[1], st);
    if ((st = VSFNoteDelete(db.handle, id, 0)) != VNOERROR)
        return reportFailure("agent", args[1], st);
    std::printf("deleted agent %s (note %" PRIu32 ")\n", args[1], id);
    return 0;
}

}  // namespace vtool
