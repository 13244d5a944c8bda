/*
 * Decides whether this process is the server working on a database of its own: the settings and
 * the path are tested first, and the ID in use is loaded only when they pass.
 */
#include "acl/server_self.h"

#include "acl/acl_model.h"
#include "identity/certificate.h"
#include "identity/id_in_use.h"
#include "runtime/path_text.h"
#include "store/db_path.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"

namespace vantra::acl {

namespace {

std::string setting(const char *name) {
    char value[VMAXPATH + 1] = {};
    // A failed lookup gives the same result as an empty value.
    if (!OSGetEnvironmentString(name, value, VMAXPATH)) return {};
    return value;
}

bool below(const std::string &path, const std::string &directory) {
    // With the directory "/data", "/data/a.vsf" passes, but "/data2/a.vsf" has '2' where '/' must
    // stand.
    return !directory.empty() && path.size() > directory.size() + 1 &&
           path.compare(0, directory.size(), directory) == 0 && path[directory.size()] == '/';
}

}  // namespace

bool serverActsAsItself(const std::string &databaseFile) {
    if (setting(identity::kServerKeyFileSetting).empty()) return false;
    const std::string serverName = setting("ServerName");
    // SQLite names the file as the system writes paths; the data directory is in the platform's.
    if (serverName.empty() || !below(platformPath(databaseFile), store::dataDirectoryPath()))
        return false;
    std::shared_ptr<const identity::OpenedId> id;
    if (identity::loadIdInUse(id) != VNOERROR || !id) return false;
    if (id->certificate().kind != VSEC_IDKIND_SERVER) return false;
    return sameName(matchKey(id->name()), matchKey(serverName));
}

}  // namespace vantra::acl
