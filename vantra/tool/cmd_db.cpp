// vtool db: create, copy and show databases (information, replica id, class).
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "store/stamps.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool db create PATH [--title TEXT] [--class CLASS] [--force]\n"
    "       vtool db copy SOURCE DESTINATION [--classes MASK]\n"
    "       vtool db info PATH\n"
    "       vtool db replica PATH [ID | new]\n"
    "       vtool db class PATH\n"
    "PATH is relative to the data directory (the settings variable Directory) or absolute.\n"
    "create   makes an empty database (\".vsf\") or template (\".vtf\"); CLASS is 0xFF00-0xFF0C\n"
    "         (default: by the extension); --force replaces a database no one has open.\n"
    "copy     copies the notes of SOURCE whose class is in MASK (default 0x7FFF: all) into\n"
    "         DESTINATION, creating it (with SOURCE's information and replica settings, so it\n"
    "         becomes a replica) when it does not exist.\n"
    "info     shows title, categories, template names, ids, class, times and size.\n"
    "replica  shows the replica id (16 hex digits), or sets it to ID or to a new one.\n"
    "class    shows the database class.\n";

int fail(const char *what, VSTATUS st) {
    return reportFailure("db", what, st);
}

std::optional<uint32_t> parseNumber(const char *text, uint32_t maximum) {
    if (text == nullptr || *text == '\0' || *text == '-') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > maximum) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::string replicaText(const TIMEDATE &id) {
    char text[17];
    std::snprintf(text, sizeof text, "%08" PRIX32 "%08" PRIX32, id.w[1], id.w[0]);
    return text;
}

std::optional<TIMEDATE> parseReplicaText(const char *text) {
    if (std::strlen(text) != 16) return std::nullopt;
    for (const char *p = text; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    TIMEDATE id{};
    id.w[1] = static_cast<uint32_t>(std::strtoul(std::string(text, 8).c_str(), nullptr, 16));
    id.w[0] = static_cast<uint32_t>(std::strtoul(text + 8, nullptr, 16));
    return id;
}

std::string stampText(const TIMEDATE &t) {
    char text[80];
    uint16_t length = 0;
    if (ConvertTIMEDATEToText(nullptr, nullptr, &t, text, sizeof text - 1, &length) != VNOERROR)
        return "?";
    return std::string(text, length);
}

// An open database handle, closed at the end of the scope.
class Db {
  public:
    ~Db() {
        if (handle != VNULLHANDLE) VSFDbClose(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

int create(const std::vector<char *> &args) {
    const char *path = nullptr;
    const char *title = nullptr;
    uint16_t dbClass = VDB_CLASS_BY_EXTENSION;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--force") == 0) {
            force = true;
        } else if (std::strcmp(args[i], "--title") == 0 && i + 1 < args.size()) {
            title = args[++i];
        } else if (std::strcmp(args[i], "--class") == 0 && i + 1 < args.size()) {
            auto value = parseNumber(args[++i], 0xFFFF);
            if (!value) {
                std::fprintf(stderr, "vtool db: \"%s\" is not a database class\n", args[i]);
                return 2;
            }
            dbClass = static_cast<uint16_t>(*value);
        } else if (path == nullptr && args[i][0] != '-') {
            path = args[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (path == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    VSTATUS st = VSFDbCreate(path, dbClass, force ? VTRUE : VFALSE);
    if (st != VNOERROR) return fail(path, st);
    if (title != nullptr) {
        Db db;
        char info[VDB_INFO_SIZE] = "";
        if ((st = VSFDbOpen(path, &db.handle)) == VNOERROR &&
            (st = VSFDbInfoModify(info, VDB_INFO_TITLE, title)) == VNOERROR)
            st = VSFDbInfoSet(db.handle, info);
        if (st != VNOERROR) return fail("setting the title", st);
    }
    std::printf("created %s\n", path);
    return 0;
}

int copy(const std::vector<char *> &args) {
    std::vector<const char *> paths;
    uint16_t classes = VNOTE_CLASS_ALL;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--classes") == 0 && i + 1 < args.size()) {
            auto value = parseNumber(args[++i], 0x7FFF);
            if (!value) {
                std::fprintf(stderr, "vtool db: \"%s\" is not a note class mask\n", args[i]);
                return 2;
            }
            classes = static_cast<uint16_t>(*value);
        } else if (args[i][0] != '-') {
            paths.push_back(args[i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Db source, destination;
    VSTATUS st = VSFDbOpen(paths[0], &source.handle);
    if (st != VNOERROR) return fail(paths[0], st);
    st = VSFDbOpen(paths[1], &destination.handle);
    if (VERR(st) == VERR_NOEXIST) {
        // A new destination becomes a replica: same information and replication settings.
        char info[VDB_INFO_SIZE] = "";
        DBREPLICAINFO replica{};
        if ((st = VSFDbCreate(paths[1], VDB_CLASS_BY_EXTENSION, VFALSE)) == VNOERROR &&
            (st = VSFDbOpen(paths[1], &destination.handle)) == VNOERROR &&
            (st = VSFDbInfoGet(source.handle, info)) == VNOERROR &&
            (st = VSFDbInfoSet(destination.handle, info)) == VNOERROR &&
            (st = VSFDbReplicaInfoGet(source.handle, &replica)) == VNOERROR)
            st = VSFDbReplicaInfoSet(destination.handle, &replica);
    }
    if (st != VNOERROR) return fail(paths[1], st);
    TIMEDATE all{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    if ((st = VSFDbCopy(source.handle, destination.handle, all, classes)) != VNOERROR)
        return fail("copying the notes", st);
    std::printf("copied %s to %s\n", paths[0], paths[1]);
    return 0;
}

int info(const char *path) {
    Db db;
    VSTATUS st = VSFDbOpen(path, &db.handle);
    if (st != VNOERROR) return fail(path, st);
    uint16_t mode = 0;
    VSFDbModeGet(db.handle, &mode);
    if (mode == VDB_MODE_DIRECTORY) {
        std::printf("%s is a directory\n", path);
        return 0;
    }
    char text[VDB_INFO_SIZE] = "";
    if ((st = VSFDbInfoGet(db.handle, text)) != VNOERROR) return fail(path, st);
    const char *labels[] = {"title", "categories", "template", "inherits"};
    for (uint16_t part = 0; part < 4; ++part) {
        char value[VDB_INFO_SIZE];
        VSFDbInfoParse(text, part, value, sizeof value);
        std::printf("%-11s %s\n", labels[part], value);
    }
    DBREPLICAINFO replica{};
    TIMEDATE dbId{}, data{}, design{};
    uint16_t dbClass = 0, build = 0;
    uint32_t allocated = 0, freeBytes = 0;
    if ((st = VSFDbReplicaInfoGet(db.handle, &replica)) != VNOERROR ||
        (st = VSFDbIDGet(db.handle, &dbId)) != VNOERROR ||
        (st = VSFDbClassGet(db.handle, &dbClass)) != VNOERROR ||
        (st = VSFDbModifiedTime(db.handle, &data, &design)) != VNOERROR ||
        (st = VSFDbSpaceUsage(db.handle, &allocated, &freeBytes)) != VNOERROR ||
        (st = VSFDbGetBuildVersion(db.handle, &build)) != VNOERROR)
        return fail(path, st);
    std::printf("%-11s %s (flags 0x%04X, cutoff %u days)\n", "replica id",
                replicaText(replica.id).c_str(), replica.flags, replica.cutoffInterval);
    std::printf("%-11s %s (created %s)\n", "database id", replicaText(dbId).c_str(),
                stampText(dbId).c_str());
    std::printf("%-11s 0x%04X\n", "class", dbClass);
    std::printf("%-11s %s\n", "data", stampText(data).c_str());
    std::printf("%-11s %s\n", "design", stampText(design).c_str());
    std::printf("%-11s %" PRIu32 " bytes, %" PRIu32 " free\n", "size", allocated, freeBytes);
    std::printf("%-11s %u\n", "build", build);
    return 0;
}

int replica(const std::vector<char *> &args) {
    if (args.empty() || args.size() > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Db db;
    VSTATUS st = VSFDbOpen(args[0], &db.handle);
    DBREPLICAINFO record{};
    if (st == VNOERROR) st = VSFDbReplicaInfoGet(db.handle, &record);
    if (st != VNOERROR) return fail(args[0], st);
    if (args.size() == 2) {
        std::optional<TIMEDATE> id = std::strcmp(args[1], "new") == 0
                                         ? std::optional(vantra::store::newReplicaId())
                                         : parseReplicaText(args[1]);
        if (!id) {
            std::fprintf(stderr, "vtool db: \"%s\" is not a replica id (16 hex digits)\n", args[1]);
            return 2;
        }
        record.id = *id;
        if ((st = VSFDbReplicaInfoSet(db.handle, &record)) != VNOERROR) return fail(args[0], st);
    }
    std::printf("%s\n", replicaText(record.id).c_str());
    return 0;
}

int showClass(const char *path) {
    Db db;
    uint16_t dbClass = 0;
    VSTATUS st = VSFDbOpen(path, &db.handle);
    if (st == VNOERROR) st = VSFDbClassGet(db.handle, &dbClass);
    if (st != VNOERROR) return fail(path, st);
    std::printf("0x%04X\n", dbClass);
    return 0;
}

}  // namespace

int cmdDb(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    PlatformSession session;
    if (!session.ok()) return 1;
    std::string action = argv[1];
    std::vector<char *> args(argv + 2, argv + argc);
    if (action == "create") return create(args);
    if (action == "copy") return copy(args);
    if (action == "replica") return replica(args);
    if (args.size() == 1 && action == "info") return info(args[0]);
    if (args.size() == 1 && action == "class") return showClass(args[0]);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace vtool
