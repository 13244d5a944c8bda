// vtool agent: create, list, run and delete a database's agents; show an agent's definition and
// its last run.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "agent_actions.h"
#include "agents/agent_note.h"
#include "agents/agent_objects.h"
#include "agents/run_info.h"
#include "commands.h"
#include "json_out.h"
#include "kmbcs/kmbcs_case.h"
#include "prologue.h"
#include "store/handles.h"
#include "tool_common.h"
#include "vantra/vagent.h"

namespace vtool {

namespace {

// Implements the agent actions of vtool: kActions ties each action word to a handler, and
// runActions calls the one that the command line names. list walks all that agentsOf reads from
// the database, while show and run pick one agent through findAgent, by name or by note id. run
// then opens that agent, gives it a run context, prints the output gathered there and ends with a
// summary. The handlers here return 0 for success and print a failure on stderr before they return
// another status. Names are kept in stored form and pass through shown on their way out.
const char kUsage[] =
    "usage: vtool agent create DB FILE...\n"
    "       vtool agent list DB\n"
    "       vtool agent show DB AGENT\n"
    "       vtool agent run DB AGENT [--on NOTE] [--only NOTE...]\n"
    "       vtool agent delete DB AGENT\n"
    "AGENT is an agent's name (any of its names, any case) or its note id.\n"
    "create  stores the formula agents that each FILE describes (\"-\": standard input):\n"
    "          agent: NAME          begins an agent (aliases after '|')\n"
    "          trigger: manual      run when asked (the default), or none (never)\n"
    "          search: all          the documents it runs on when run without one: all (the\n"
    "                               default), modified (since its last run), selected or\n"
    "                               view (those the caller hands it) or none\n"
    "          action: modify       what a run does with a document the formula changed:\n"
    "                               modify stores it (the default), create stores it as a new\n"
    "                               document, select remembers the selected documents\n"
    "          formula: FORMULA     the formula (required); further lines that begin with a\n"
    "                               blank continue it\n"
    "          comment: TEXT\n"
    "        Lines that begin with '#' are comments. The agent is signed by the ID in use when\n"
    "        the settings name one. When a formula does not compile, a name is taken or a file\n"
    "        is wrong, nothing is stored.\n"
    "list    the agents: note id, kind, search, names (--json: one JSON array).\n"
    "show    the agent's kind and search and the data of its last run (--json: one object).\n"
    "run     runs the agent on its search (restricted to the --only documents), or on the one\n"
    "        document --on (changed in memory only); prints what the agent wrote and a summary.\n"
    "delete  deletes the agent.\n"
    "NOTE is a note id or a universal id.\n";

// An agent as read from its note. It holds copies and no open note, so it stays usable after
// agentsOf has moved on to the next note.
struct Agent {
    NOTEID id = 0;
    vantra::agents::AgentDefinition definition;
};

// Joins the agent's names with " | " for output: names Nightly and N1 give "Nightly | N1", and an
// agent without names gives an empty text. The separator goes in only once there is text before
// it.
std::string namesText(const Agent &agent) {
    std::string text;
    for (const std::string &name : agent.definition.names)
        text += (text.empty() ? "" : " | ") + shown(name);
    return text;
}

// Codes other than Formula and Script come out as "none", so the result can be printed without a
// null check.
const char *kindText(vantra::agents::AgentCode code) {
    switch (code) {
        case vantra::agents::AgentCode::Formula:
            return "formula";
        case vantra::agents::AgentCode::Script:
            return "script";
        default:
            return "none";
    }
}

// The search code is the index into the table, so the order of the entries matters. Several codes
// share a word: 2 and 3 are both "modified", and 0, 7 and 8 are all "none". The table has nine
// entries, so 9 and above give "unknown" instead of reading past its end.
const char *searchText(uint16_t search) {
    static const char *const kSearches[] = {"none", "all", "modified", "modified", "selected",
                                            "view", "all", "none",     "none"};
    return search < std::size(kSearches) ? kSearches[search] : "unknown";
}

// The agents of the database that the ID in use may read.
std::vector<Agent> agentsOf(VHANDLE db) {
    // Stays empty when the table of notes cannot be had. list then shows no agents and findAgent
    // reports that there is none of that name.
    std::vector<Agent> agents;
    TIMEDATE all{}, until{};
    // The wildcard time sets no lower limit, so the table takes in notes of any age and not just
    // recent changes. until has to be supplied to the call but is not used afterwards.
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    MemHandle table;
    if (VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_FILTER, all, &table.handle, &until) != VNOERROR)
        return agents;
    NOTEID id = 0;
    // The first IDScan call passes VTRUE to start at the beginning of the table; the later ones
    // pass VFALSE to go on from there.
    for (VBOOL more = IDScan(table.handle, VTRUE, &id); more;
         more = IDScan(table.handle, VFALSE, &id)) {
        // The table also carries ids flagged as deleted. They have no note to open, so they are
        // passed over.
        if ((id & VNOTEID_DELETED) != 0) continue;
        // Declared inside the loop, so each note's handle goes out of scope before the next note
        // is opened.
        NoteHandle note;
        Agent agent{id, {}};
        // Notes that cannot be opened, or that readAgentNote does not accept as agents, are left
        // out without a message. One such note must not stop the listing of the others.
        if (VSFNoteOpen(db, id, 0, &note.handle) == VNOERROR &&
            vantra::agents::readAgentNote(note.handle, agent.definition) == VNOERROR)
            agents.push_back(std::move(agent));
    }
    return agents;
}

// The agent named (or numbered) `text`; a message when there is none.
std::optional<Agent> findAgent(VHANDLE db, const char *text) {
    // Names are compared in stored form, so the typed text is converted first. The same text is
    // also tried as a number: 2310 finds the agent whose note id is 2310 as well as one that is
    // named 2310.
    const std::string name = stored(text);
    const std::optional<uint32_t> number = parseNumber(text, 0xFFFFFFFFu);
    // The first match in table order wins, whether by id or by name. The return copies the agent,
    // because the vector being walked ends with this loop.
    for (Agent &agent : agentsOf(db)) {
        if (number && agent.id == *number) return agent;
        for (const std::string &candidate : agent.definition.names)
            if (vantra::kmbcsEqualsNoCase(candidate, name)) return agent;
    }
    std::fprintf(stderr, "vtool agent: no agent \"%s\"\n", text);
    return std::nullopt;
}

int list(const Args &args) {
    DbHandle db;
    if (int rc = openDb("agent", args[0], db)) return rc;
    Json json;
    json.array();
    if (!jsonOutput()) std::printf("%10s  %-7s  %-8s  %s\n", "NOTE", "KIND", "SEARCH", "NAMES");
    // Both output forms share this loop. The JSON array is opened before it and printed after it,
    // so an empty database still gives a valid empty array.
    for (const Agent &agent : agentsOf(db.handle)) {
        const char *kind = kindText(agent.definition.code);
        const char *search = searchText(agent.definition.search);
        if (jsonOutput())
            json.object()
                .fieldInt("noteId", agent.id)
                .field("kind", kind)
                .field("search", search)
                .field("names", namesText(agent))
                .end();
        else
            std::printf("%10" PRIu32 "  %-7s  %-8s  %s\n", agent.id, kind, search,
                        namesText(agent).c_str());
    }
    if (jsonOutput()) json.end().print();
    return 0;
}

int show(const Args &args) {
    DbHandle db;
    if (int rc = openDb("agent", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    const std::optional<Agent> agent = findAgent(db.handle, args[1]);
    if (!agent) return 1;
    // Stays empty in two cases: the definition names no run info object, or the object is there
    // but holds no run yet. The text output tells them apart, while JSON gives null for both.
    std::optional<VAGENTRUNDATA> run;
    if (agent->definition.runInfoObject != 0 &&
        (st = vantra::agents::readRunData(db.handle, agent->definition.runInfoObject, run)) !=
            VNOERROR)
        return reportFailure("agent", "reading the run data", st);
    if (jsonOutput()) {
        Json json;
        json.object()
            .fieldInt("noteId", agent->id)
            .field("names", namesText(*agent))
            .field("kind", kindText(agent->definition.code))
            .field("search", searchText(agent->definition.search))
            .key("lastRun");
        // The key lastRun was written just before, so exactly one value must follow: an object
        // with the run's data, or null.
        if (run)
            isoField(json.object(), "started", run->started)
                .fieldInt("documentsProcessed", run->documentsProcessed)
                .fieldInt("documentsModified", run->documentsModified)
                .fieldInt("status", run->status)
                .end();
        else
            json.null();
        json.end().print();
        return 0;
    }
    std::printf("names      %s\n", namesText(*agent).c_str());
    std::printf("note id    %" PRIu32 "\n", agent->id);
    std::printf("kind       %s\n", kindText(agent->definition.code));
    std::printf("search     %s\n", searchText(agent->definition.search));
    if (!run) {
        std::printf("last run   %s\n",
                    agent->definition.runInfoObject == 0 ? "(not recorded)" : "(none yet)");
        return 0;
    }
    std::printf("last run   %s\n", stampText(run->started).c_str());
    std::printf("processed  %" PRIu32 " documents\n", run->documentsProcessed);
    std::printf("modified   %" PRIu32 " documents\n", run->documentsModified);
    std::printf("status     0x%04" PRIX32 "\n", run->status);
    return 0;
}

// Owns the handles of one run and gives them back on each way out of run. The context goes before
// the agent because it was created from that agent. Members still null are skipped, so a return
// halfway through the setup is fine.
struct RunHandles {
    ~RunHandles() {
        if (context != VNULLHANDLE) AgentDestroyRunContext(context);
        if (agent != VNULLHANDLE) AgentClose(agent);
        if (selection != VNULLHANDLE) IDDestroyTable(selection);
    }
    VHANDLE agent = VNULLHANDLE;
    VHANDLE context = VNULLHANDLE;
    VHANDLE selection = VNULLHANDLE;
};

int run(const Args &args) {
    DbHandle db;
    if (int rc = openDb("agent", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    // Declared after db, so it is destroyed before db and its handles are released while the
    // database is still open.
    RunHandles h;
    NoteHandle on;
    // Arguments 0 and 1 are the database and the agent, so options start at 2.
    for (std::size_t i = 2; i < args.size(); ++i) {
        // Taken only when a note follows and no document is open yet. A second --on therefore
        // drops through to the usage error instead of replacing the first document.
        if (std::strcmp(args[i], "--on") == 0 && i + 1 < args.size() && on.handle == VNULLHANDLE) {
            NOTEID id = 0;
            if (int rc = resolveNote("agent", db.handle, args[++i], id)) return rc;
            if ((st = VSFNoteOpen(db.handle, id, 0, &on.handle)) != VNOERROR)
                return reportFailure("agent", args[i], st);
        } else if (std::strcmp(args[i], "--only") == 0 && i + 1 < args.size()) {
            // The table is made at the first --only and reused by later ones, so their notes add
            // up. Without --only the selection stays null and the agent runs on its whole search.
            if (h.selection == VNULLHANDLE &&
                (st = IDCreateTable(sizeof(NOTEID), &h.selection)) != VNOERROR)
                return reportFailure("agent", "making the selection", st);
            // Takes notes up to the next argument that begins with '-'. In "--only 12 16 --on 20"
            // the ids 12 and 16 are inserted, the loop stops at --on, and the outer loop handles
            // that next.
            while (i + 1 < args.size() && args[i + 1][0] != '-') {
                NOTEID id = 0;
                if (int rc = resolveNote("agent", db.handle, args[++i], id)) return rc;
                IDInsert(h.selection, id, nullptr);
            }
        } else {
            return usageError("agent", kUsage, std::string("unknown argument ") + args[i]);
        }
    }
    // Looked up after the options are read, so a mistyped option is reported before the agents are
    // searched.
    const std::optional<Agent> agent = findAgent(db.handle, args[1]);
    if (!agent) return 1;
    // Each step needs the one before it, and the chain stops at the first failure with its status
    // in st. Output is redirected to memory before the run so that it can be converted by shown
    // before it is printed. A document context is set only when --on gave one.
    if ((st = AgentOpen(db.handle, agent->id, &h.agent)) != VNOERROR ||
        (st = AgentCreateRunContext(h.agent, nullptr, 0, &h.context)) != VNOERROR ||
        (st = AgentRedirectStdout(h.context, VAGENT_REDIRECT_MEMORY)) != VNOERROR ||
        (on.handle != VNULLHANDLE &&
         (st = AgentSetDocumentContext(h.context, on.handle)) != VNOERROR))
        return reportFailure("agent", args[1], st);
    // Kept apart from st and judged only further down, so that what the agent wrote is printed
    // even when the run failed.
    const VSTATUS result = AgentRun(h.agent, h.context, h.selection, 0);
    VHANDLE buffer = VNULLHANDLE;
    uint32_t length = 0;
    // The length test keeps an empty buffer from being locked and leaves nothing to print for an
    // agent that wrote nothing.
    if (AgentQueryStdoutBuffer(h.context, &buffer, &length) == VNOERROR && length > 0) {
        const std::string output = shown({static_cast<const char *>(OSLockObject(buffer)), length});
        OSUnlockObject(buffer);
        // Written by length, not as a C string, so a zero byte in the output does not cut it
        // short.
        std::fwrite(output.data(), 1, output.size(), stdout);
        // Ends the agent's last line when it did not do so itself, so that the summary starts on a
        // line of its own.
        if (output.back() != '\n') std::fputc('\n', stdout);
    }
    if (result != VNOERROR) {
        // What the run did before it failed stays done: say where it stopped and how much.
        std::string where = "the run";
        // Reaches the context object behind the handle for counts that the status alone does not
        // carry. This works only while h still holds the context.
        if (auto context = vantra::store::findHandleAs<vantra::agents::RunContext>(h.context)) {
            const vantra::agents::RunContext::LastRun last = context->lastRun();
            // A failedNote of 0 means that no single document can be named, and the message then
            // speaks of the run as a whole.
            if (last.failedNote != 0)
                where = "the run on document " + std::to_string(last.failedNote);
            reportFailure("agent", where.c_str(), result);
            std::fprintf(stderr,
                         "vtool agent: before it stopped the run processed %" PRIu32
                         " document(s) and changed %" PRIu32 "; those changes stay\n",
                         last.processed, last.modified);
            return 1;
        }
        return reportFailure("agent", where.c_str(), result);
    }
    // The run data is written by the run: read it back for the summary.
    std::optional<VAGENTRUNDATA> data;
    // Only an agent with a run info object has counts to read. Without them the summary names the
    // agent alone, and the command still succeeds.
    if (agent->definition.runInfoObject != 0)
        vantra::agents::readRunData(db.handle, agent->definition.runInfoObject, data);
    if (data)
        std::printf("ran %s: %" PRIu32 " processed, %" PRIu32 " modified\n", args[1],
                    data->documentsProcessed, data->documentsModified);
    else
        std::printf("ran %s\n", args[1]);
    return 0;
}

// Each entry gives the word, the least and the greatest number of arguments after it, and the
// handler. The handlers index args without checking, so a minimum must cover every argument that
// its handler reads unasked, such as args[1] in show.
const Action kActions[] = {
    {"create", 2, kAnyCount, agentCreate},
    {"list", 1, 1, list},
    {"show", 2, 2, show},
    {"run", 2, kAnyCount, run},
    {"delete", 2, 2, agentDelete},
};

}  // namespace

int cmdAgent(int argc, char **argv) {
    return runActions("agent", kUsage, kActions, argc, argv);
}

}  // namespace vtool
