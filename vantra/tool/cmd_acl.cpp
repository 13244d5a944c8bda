// vtool acl: show and change the access control list of a database.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "json_out.h"
#include "kmbcs/kmbcs_case.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

// Goes to stdout when help is asked for, and to stderr with exit code 2 after wrong arguments.
const char kUsage[] =
    "usage: vtool acl show PATH [--history]\n"
    "       vtool acl add PATH NAME LEVEL [--flags MASK] [--roles LIST]\n"
    "       vtool acl update PATH NAME [--name NEW] [--level LEVEL] [--flags MASK] [--roles LIST]\n"
    "       vtool acl delete PATH NAME\n"
    "       vtool acl role PATH ROLE [--delete]\n"
    "PATH is relative to the data directory (the settings variable Directory) or absolute.\n"
    "show     lists the administration server, the flag word, the named roles and every entry\n"
    "         (the default entry first); --history adds who changed what.\n"
    "add, update, delete change one entry and store the list at once; only a Manager of the\n"
    "         database may. Names are stored in canonical form.\n"
    "LEVEL    0-6 or noaccess, depositor, reader, author, editor, designer, manager.\n"
    "MASK     entry flags within 0x81FF (0x1 author cannot create, 0x2 server, 0x4 no delete,\n"
    "         0x8 private agents, 0x10 private views, 0x20 person, 0x40 group, 0x80 shared\n"
    "         folders, 0x100 script agents, 0x8000 administration server).\n"
    "role     names a new role ROLE (the first unnamed of the 80, at most 17 bytes, written as\n"
    "         the documents name it, usually in brackets: \"[Reviewer]\"); --delete takes the role\n"
    "         away, from every entry too. Only a Manager of the database may.\n"
    "LIST     role numbers 1-80 or role names, separated by commas; \"\" for none.\n";

// Indexed by the numeric access level, so the order is fixed: entry 4 is "editor". parseLevel
// reads this table and the JSON output writes from it; kLevelNames must keep the same order.
const char *const kLevelWords[] = {"noaccess", "depositor", "reader", "author",
                                   "editor",   "designer",  "manager"};
const char *const kLevelNames[] = {"No Access", "Depositor", "Reader", "Author",
                                   "Editor",    "Designer",  "Manager"};

// The order of the rows is the order in which flagsText prints the names.
const struct {
    uint16_t bit;
    const char *name;
} kFlagNames[] = {
    {ACL_FLAG_AUTHOR_NOCREATE, "author-no-create"},
    {ACL_FLAG_SERVER, "server"},
    {ACL_FLAG_NODELETE, "no-delete"},
    {ACL_FLAG_CREATE_PRAGENT, "private-agents"},
    {ACL_FLAG_CREATE_PRFOLDER, "private-views"},
    {ACL_FLAG_PERSON, "person"},
    {ACL_FLAG_GROUP, "group"},
    {ACL_FLAG_CREATE_FOLDER, "shared-folders"},
    {ACL_FLAG_CREATE_SCRIPT_AGENT, "script-agents"},
    {ACL_FLAG_ADMIN_SERVER, "admin-server"},
};

int fail(const char *what, VSTATUS st) {
    return reportFailure("acl", what, st);
}

// `value` must be given whenever `problem` is, as both are printed. The result is the exit code,
// so callers return it directly.
int usageError(const char *problem = nullptr, const char *value = nullptr) {
    if (problem != nullptr)
        std::fprintf(stderr, "vtool acl: %s \"%s\"\n", problem, value);
    else
        std::fputs("vtool acl: missing or wrong arguments; its usage:\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
}

// Words are tried first, in any letter case, then numbers up to the highest level: "Editor" and
// "4" both give 4, and "7" gives nothing.
std::optional<uint16_t> parseLevel(const char *text) {
    for (uint16_t level = 0; level <= ACL_LEVEL_HIGHEST; ++level)
        if (strcasecmp(text, kLevelWords[level]) == 0) return level;
    if (auto number = parseNumber(text, ACL_LEVEL_HIGHEST)) return static_cast<uint16_t>(*number);
    return std::nullopt;
}

// Owns the database handle and the ACL read from it.
struct Session {
    // Frees the list before closing its database, and skips whatever was not obtained, so a
    // half-opened session cleans up properly. Pass a session by reference: a copy would release
    // the same handles twice.
    ~Session() {
        if (acl != VNULLHANDLE) OSMemFree(acl);
        if (db != VNULLHANDLE) VSFDbClose(db);
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE acl = VNULLHANDLE;
};

// On failure the caller needs no cleanup, since the session releases what was opened.
VSTATUS openAcl(const char *path, Session &s) {
    VSTATUS st = VSFDbOpen(path, &s.db);
    return st == VNOERROR ? VSFDbReadACL(s.db, &s.acl) : st;
}

// Takes a zero-based index and returns host text. An empty result is what the callers take as an
// unnamed role.
std::string roleName(VHANDLE acl, int index) {
    char name[ACL_ROLE_NAME_SIZE] = "";
    ACLGetPrivName(acl, static_cast<uint16_t>(index), name);
    return shown(name);
}

// Role numbers or names, separated by commas.
std::optional<ACL_ROLES> parseRoles(VHANDLE acl, const char *text) {
    // Starts with no role set, so an empty list yields an empty set. That differs from nullopt,
    // which means that some item was neither a number nor a known name.
    ACL_ROLES roles{};
    std::string list = text;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t comma = list.find(',', start);
        // Without a further comma, npos is passed as the length and takes the rest of the text;
        // `start` then moves to the end and stops the loop.
        std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
        start = comma == std::string::npos ? list.size() : comma + 1;
        // Empty items are ignored, so "1,,3" means the same as "1,3".
        if (item.empty()) continue;
        int index = -1;
        // Numbers win over names, so a role named "5" cannot be picked by name here. Zero is no
        // role number and falls through to the name search.
        if (auto number = parseNumber(item.c_str(), ACL_ROLE_COUNT); number && *number > 0)
            index = static_cast<int>(*number) - 1;
        // Does nothing once `index` is set, and otherwise stops at the first matching name.
        // roleName returns host text, so both sides are brought to stored form before comparing.
        for (int i = 0; index < 0 && i < ACL_ROLE_COUNT; ++i) {
            std::string name = roleName(acl, i);
            if (!name.empty() && vantra::kmbcsEqualsNoCase(stored(name), stored(item))) index = i;
        }
        if (index < 0) return std::nullopt;
        // Role 10 has index 9, which is bit 1 of byte 1. The list "1,3" sets bits 0 and 2 of byte
        // 0, giving 0x05.
        roles.bits[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
    }
    return roles;
}

std::string flagsText(uint16_t flags) {
    // Holds "0x", four digits and the closing zero, seven bytes in all.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", flags);
    std::string out = text;
    std::string names;
    // 0x0024 becomes "0x0024 (no-delete person)". A bit missing from the table shows only in the
    // hexadecimal number.
    for (const auto &f : kFlagNames)
        if (flags & f.bit) names += (names.empty() ? "" : " ") + std::string(f.name);
    return names.empty() ? out : out + " (" + names + ")";
}

struct ShownEntry {
    std::string name;
    // Used as an index into kLevelWords and kLevelNames when the entry is printed.
    uint16_t level;
    uint16_t flags;
    std::vector<int> roles;  // 1-80
};

// The history lines of the list (host text).
VSTATUS historyOf(VHANDLE acl, std::vector<std::string> &lines) {
    VHANDLE block = VNULLHANDLE;
    uint16_t count = 0;
    if (VSTATUS st = ACLGetHistory(acl, &block, &count); st != VNOERROR) return st;
    // No block means no history, which is a success with `lines` left as it was.
    if (block == VNULLHANDLE) return VNOERROR;
    const char *p = static_cast<const char *>(OSLockObject(block));
    const uint32_t size = OSMemGetSize(block);
    uint32_t at = 0;
    for (uint16_t i = 0; i < count && at < size; ++i) {
        // The search for the closing zero is bounded by the block's size, and a line without one
        // ends the reading.
        const void *end = std::memchr(p + at, 0, size - at);
        if (end == nullptr) break;
        lines.push_back(shown(p + at));
        // Steps over the closing zero and the one byte after it. For a line "AB" at 0 the zero is
        // at 2, and the next line starts at 4.
        at = static_cast<uint32_t>(static_cast<const char *>(end) - p) + 2;
    }
    OSUnlockObject(block);
    OSMemFree(block);
    return VNOERROR;
}

void printJson(const std::string &server, uint32_t flags, VHANDLE acl,
               const std::vector<ShownEntry> &entries, const std::vector<std::string> *history) {
    // Each end() closes the innermost open array or object, so the calls must stay paired with
    // array() and object(). A null `history` leaves the key out, while an empty one gives an empty
    // array.
    Json json;
    json.object().field("administrationServer", server).fieldInt("flags", flags);
    json.key("roles").array();
    for (int i = 0; i < ACL_ROLE_COUNT; ++i)
        if (std::string name = roleName(acl, i); !name.empty())
            json.object().fieldInt("number", i + 1).field("name", name).end();
    json.end().key("entries").array();
    for (const ShownEntry &e : entries) {
        json.object()
            .field("name", e.name)
            .field("level", kLevelWords[e.level])
            .fieldInt("flags", e.flags)
            .key("roles")
            .array();
        for (int role : e.roles) json.integer(role);
        json.end().end();
    }
    json.end();
    if (history != nullptr) {
        json.key("history").array();
        for (const std::string &line : *history) json.text(line);
        json.end();
    }
    json.end().print();
}

int show(const char *path, bool history) {
    // Everything that can fail is read before the first line is printed, so a failure leaves no
    // partial listing on stdout.
    Session s;
    VSTATUS st = openAcl(path, s);
    if (st != VNOERROR) return fail(path, st);
    char server[ACL_NAME_SIZE] = "";
    uint32_t flags = 0;
    if ((st = ACLGetAdminServer(s.acl, server)) != VNOERROR ||
        (st = ACLGetFlags(s.acl, &flags)) != VNOERROR)
        return fail(path, st);
    std::vector<ShownEntry> entries;
    st = ACLEnumEntries(
        s.acl,
        [](void *context, const char *name, uint16_t level, const ACL_ROLES *roles,
           uint16_t entryFlags) -> VSTATUS {
            // The callback captures nothing and reaches the vector through `context`. It copies
            // the name and roles, because they are used after the enumeration is over.
            ShownEntry entry{shown(name), level, entryFlags, {}};
            // Bits count from 0 and shown role numbers from 1.
            for (int i = 0; i < ACL_ROLE_COUNT; ++i)
                if (ACL_ROLE_IS_SET(roles, i)) entry.roles.push_back(i + 1);
            static_cast<std::vector<ShownEntry> *>(context)->push_back(std::move(entry));
            return VNOERROR;
        },
        &entries);
    if (st != VNOERROR) return fail(path, st);
    std::vector<std::string> lines;
    if (history && (st = historyOf(s.acl, lines)) != VNOERROR) return fail(path, st);
    if (jsonOutput()) {
        printJson(shown(server), flags, s.acl, entries, history ? &lines : nullptr);
        return 0;
    }
    std::printf("administration server: %s\n", server[0] ? shown(server).c_str() : "(none)");
    std::printf("flags: 0x%08X\n", static_cast<unsigned>(flags));
    std::printf("roles:\n");
    for (int i = 0; i < ACL_ROLE_COUNT; ++i)
        if (std::string name = roleName(s.acl, i); !name.empty())
            std::printf("  %2d %s\n", i + 1, name.c_str());
    std::printf("entries:\n");
    for (const ShownEntry &e : entries) {
        std::string line = "  " + e.name + "  " + kLevelNames[e.level];
        if (e.flags != 0) line += "  flags " + flagsText(e.flags);
        if (!e.roles.empty()) {
            line += "  roles";
            for (int role : e.roles) line += " " + std::to_string(role);
        }
        std::printf("%s\n", line.c_str());
    }
    if (!history) return 0;
    std::printf("history:\n");
    for (const std::string &line : lines) std::printf("  %s\n", line.c_str());
    return 0;
}

// Reads --level, --flags, --roles and --name from args[from...].
struct Options {
    // An empty optional means the option was not given, which keeps "--level 0" or "--flags 0"
    // apart from no change at all.
    std::optional<uint16_t> level;
    std::optional<uint16_t> flags;
    // Kept as the raw argument, because role names can be resolved only once the access list is
    // open.
    std::optional<const char *> roles;
    std::optional<std::string> name;  // stored form
};

int readOptions(const std::vector<char *> &args, std::size_t from, bool allowNameAndLevel,
                Options &o) {
    // Options come in pairs, and the index moves twice per round. The result is 0, or the exit
    // code of a usage error already reported.
    for (std::size_t i = from; i < args.size(); ++i) {
        // Checked before the option's name, so an unknown word at the very end is reported as
        // lacking a value.
        if (i + 1 >= args.size()) return usageError("missing value after", args[i]);
        const char *option = args[i], *value = args[++i];
        if (std::strcmp(option, "--flags") == 0) {
            auto mask = parseNumber(value, 0xFFFF);
            // The number must fit sixteen bits and have no bit outside the mask: 0x24 passes,
            // 0x200 does not.
            if (!mask || (*mask & ~ACL_FLAGS_MASK) != 0)
                return usageError("not an entry flag mask:", value);
            o.flags = static_cast<uint16_t>(*mask);
        } else if (std::strcmp(option, "--roles") == 0) {
            o.roles = value;
        } else if (allowNameAndLevel && std::strcmp(option, "--level") == 0) {
            o.level = parseLevel(value);
            if (!o.level) return usageError("not an access level:", value);
        } else if (allowNameAndLevel && std::strcmp(option, "--name") == 0) {
            o.name = stored(value);
        } else {
            return usageError("unknown option", option);
        }
    }
    return 0;
}

int change(const std::string &action, const std::vector<char *> &args) {
    if (args.size() < 2) return usageError();
    const char *path = args[0];
    // Must outlive `name`, which points into it.
    const std::string storedName = stored(args[1]);
    const char *name = storedName.c_str();
    Options o;
    std::size_t from = 2;
    // Here the level is a required argument, so options start one place later. readOptions then
    // refuses --level and --name, which belong to update.
    if (action == "add") {
        if (args.size() < 3) return usageError();
        o.level = parseLevel(args[2]);
        if (!o.level) return usageError("not an access level:", args[2]);
        from = 3;
    }
    if (action == "delete" && args.size() != 2) return usageError();
    if (int rc = readOptions(args, from, action == "update", o); rc != 0) return rc;

    Session s;
    VSTATUS st = openAcl(path, s);
    if (st != VNOERROR) return fail(path, st);
    std::optional<ACL_ROLES> roles;
    // Resolved after opening, since names are looked up in this database's list. With update,
    // --roles "" gives an empty set and so takes all roles away.
    if (o.roles) {
        roles = parseRoles(s.acl, *o.roles);
        if (!roles) return usageError("not role numbers or names:", *o.roles);
    }
    if (action == "add") {
        st = ACLAddEntry(s.acl, name, *o.level, roles ? &*roles : nullptr, o.flags.value_or(0));
    } else if (action == "delete") {
        st = ACLDeleteEntry(s.acl, name);
    } else {
        // The mask is built from which options were given, not from their values: "--level 0" sets
        // ACL_UPDATE_LEVEL although the level is zero. The arguments for the other fields are only
        // fillers.
        uint16_t bits = (o.name ? ACL_UPDATE_NAME : 0) | (o.level ? ACL_UPDATE_LEVEL : 0) |
                        (roles ? ACL_UPDATE_ROLES : 0) | (o.flags ? ACL_UPDATE_FLAGS : 0);
        if (bits == 0) return usageError("nothing to change for", args[1]);
        st = ACLUpdateEntry(s.acl, name, bits, o.name ? o.name->c_str() : nullptr,
                            o.level.value_or(0), roles ? &*roles : nullptr, o.flags.value_or(0));
    }
    if (st != VNOERROR) return fail(args[1], st);
    // Until this call the change exists only in the list in memory, so an earlier return leaves
    // the database as it was.
    if ((st = VSFDbStoreACL(s.db, s.acl, 0, 1)) != VNOERROR) return fail(path, st);
    std::printf("%s: %s %s\n", path,
                action == "add"      ? "added"
                : action == "delete" ? "deleted"
                                     : "updated",
                args[1]);
    return 0;
}

// The index of the role named `name` (stored form), or -1.
int roleIndex(VHANDLE acl, const std::string &name) {
    // The names are compared in stored form without regard to case, so `name` must already be
    // converted.
    for (int i = 0; i < ACL_ROLE_COUNT; ++i) {
        const std::string known = roleName(acl, i);
        if (!known.empty() && vantra::kmbcsEqualsNoCase(stored(known), name)) return i;
    }
    return -1;
}

// Takes role `index` away from every entry that has it.
VSTATUS dropRoleFromEntries(VHANDLE acl, int index) {
    struct Holder {
        std::string name;
        ACL_ROLES roles;
    };
    // The entries are copied first and updated after the enumeration, so that the list is not
    // changed while it is being walked.
    std::vector<Holder> holders;
    VSTATUS st = ACLEnumEntries(
        acl,
        [](void *context, const char *name, uint16_t, const ACL_ROLES *roles, uint16_t) -> VSTATUS {
            if (roles != nullptr) static_cast<std::vector<Holder> *>(context)->push_back({name, *roles});
            return VNOERROR;
        },
        &holders);
    const auto byte = static_cast<std::size_t>(index / 8);
    const auto bit = static_cast<uint8_t>(1u << (index % 8));
    for (Holder &holder : holders) {
        // Catches a failed enumeration on the first round as well as a failed update on a later
        // one.
        if (st != VNOERROR) break;
        if ((holder.roles.bits[byte] & bit) == 0) continue;
        // For index 9 the byte is 1 and the mask 0x02; clearing that bit leaves the entry's other
        // roles alone.
        holder.roles.bits[byte] = static_cast<uint8_t>(holder.roles.bits[byte] & ~bit);
        st = ACLUpdateEntry(acl, holder.name.c_str(), ACL_UPDATE_ROLES, nullptr, 0, &holder.roles,
                            0);
    }
    return st;
}

int role(const std::vector<char *> &args) {
    const bool remove = args.size() == 3 && std::strcmp(args[2], "--delete") == 0;
    if (args.size() != 2 && !remove) return usageError();
    const char *path = args[0];
    const std::string name = stored(args[1]);
    // An empty name marks an unused role, so it cannot be the name of one.
    if (name.empty()) return usageError("not a role name:", args[1]);
    Session s;
    VSTATUS st = openAcl(path, s);
    if (st != VNOERROR) return fail(path, st);
    const int index = roleIndex(s.acl, name);
    if (remove) {
        if (index < 0) {
            std::fprintf(stderr, "vtool acl: %s has no role %s\n", path, args[1]);
            return 1;
        }
        // The role goes from the entries as well as losing its name. Otherwise a new role given
        // the same number later would at once belong to its former holders.
        if ((st = dropRoleFromEntries(s.acl, index)) != VNOERROR ||
            (st = ACLSetPrivName(s.acl, static_cast<uint16_t>(index), "")) != VNOERROR)
            return fail(args[1], st);
    } else {
        if (index >= 0) {
            std::fprintf(stderr, "vtool acl: %s has a role %s already\n", path, args[1]);
            return 1;
        }
        // Gaps are filled first: with roles 1 and 3 named, this stops at index 1, which is role 2.
        // Reaching ACL_ROLE_COUNT means that all are named.
        int free = 0;
        while (free < ACL_ROLE_COUNT && !roleName(s.acl, free).empty()) ++free;
        if (free == ACL_ROLE_COUNT) {
            std::fprintf(stderr, "vtool acl: %s has %d roles, as many as a list holds\n", path,
                         ACL_ROLE_COUNT);
            return 1;
        }
        if ((st = ACLSetPrivName(s.acl, static_cast<uint16_t>(free), name.c_str())) != VNOERROR)
            return fail(args[1], st);
    }
    if ((st = VSFDbStoreACL(s.db, s.acl, 0, 1)) != VNOERROR) return fail(path, st);
    std::printf("%s: %s role %s\n", path, remove ? "deleted" : "added", args[1]);
    return 0;
}

}  // namespace

int cmdAcl(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // argv[1] is the action and argv[2] the path, so past this check args[0] exists for every
    // action.
    if (argc < 3) return usageError();
    std::string action = argv[1];
    std::vector<char *> args(argv + 2, argv + argc);
    bool history = args.size() == 2 && std::strcmp(args[1], "--history") == 0;
    if (action == "show" && args.size() != 1 && !history) return usageError();
    if (action != "show" && action != "add" && action != "update" && action != "delete" &&
        action != "role")
        return usageError("unknown action", argv[1]);
    // Lives until this function returns, so the database sessions opened inside the actions are
    // closed before it ends.
    PlatformSession session;
    if (!session.ok()) return 1;
    if (action == "show") return show(args[0], history);
    if (action == "role") return role(args);
    return change(action, args);
}

}  // namespace vtool
