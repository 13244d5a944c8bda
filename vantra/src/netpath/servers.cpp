/*
 * Answers which server a name means, where its data directory is and which ports exist, working
 * from the platform settings. Names are first made canonical and then compared without regard to
 * case, so different spellings of one server meet. A directory lookup tests for this server first,
 * then expands a bare common name against the known servers and searches the configured list for
 * the result. The functions share no state of their own; what ties them together is the settings
 * they read.
 */
#include "netpath/servers.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vnames.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace vantra::netpath {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 0x7F can
               // be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A configured directory: relative values are taken from the settings file's directory.
std::string absoluteDirectory(std::string_view value) {
    return tidyPath(joinPath(directoryOf(settingsFilePath()), value));
}

}  // namespace

std::string canonicalServerName(std::string_view name) {
    std::string text(name);
    char canonical[VMAXPATH];
    uint16_t length = 0;
    if (DNCanonicalize(0, nullptr, text.c_str(), canonical, sizeof canonical, &length) != VNOERROR)
        return text;
    return std::string(canonical, length);
}

bool sameServer(std::string_view a, std::string_view b) {
    return equalsNoCase(canonicalServerName(a), canonicalServerName(b));
}

std::string thisServerName() {
    std::optional<std::string> name = getSetting("ServerName");
    // An unset and an empty name both give an empty result; callers test for that before
    // comparing, so a machine without a name matches no named server.
    if (!name || name->empty()) return {};
    return canonicalServerName(*name);
}

namespace {

// The common name of a canonical name ("CN=Srv1/O=Test" gives "Srv1"); a flat name is its own.
std::string_view commonNameOf(std::string_view canonical) {
    if (startsWithNoCase(canonical, "CN=")) canonical.remove_prefix(3);
    // Without a slash, find gives npos and substr keeps the whole rest, so "CN=Srv1" also gives
    // "Srv1".
    return canonical.substr(0, canonical.find('/'));
}

// "Srv1" is flat; "CN=Srv1" and "Srv1/Test" are not, and so are never looked up by common name.
bool isFlatName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('=') == std::string_view::npos;
}

}  // namespace

std::string resolvedServerName(std::string_view name) {
    std::string canonical = canonicalServerName(name);
    if (canonical.empty() || !isFlatName(canonical)) return canonical;
    std::vector<std::string> known;
    if (std::string own = thisServerName(); !own.empty()) known.push_back(std::move(own));
    // configuredServers leaves out this server and repeated entries, so no server is in the list
    // twice and taken for two that share a common name.
    for (ServerEntry &entry : configuredServers()) known.push_back(std::move(entry.name));
    const std::string *match = nullptr;
    for (const std::string &server : known) {
        if (equalsNoCase(server, canonical)) return server;  // a server whose own name is flat
        if (isFlatName(server) || !equalsNoCase(commonNameOf(server), canonical)) continue;
        // With CN=Srv1/O=A and CN=Srv1/O=B both known, "Srv1" stays "Srv1" rather than going to
        // whichever comes first.
        if (match != nullptr) return canonical;  // two servers share the common name
        match = &server;
    }
    return match != nullptr ? *match : canonical;
}

bool isThisServer(std::string_view name) {
    if (name.empty()) return true;
    std::string own = thisServerName();
    // When ServerName is not set, only the empty name means this server.
    return !own.empty() && equalsNoCase(own, resolvedServerName(name));
}

std::vector<ServerEntry> configuredServers() {
    std::vector<ServerEntry> servers;
    const std::string own = thisServerName();
    const std::string_view prefix = VNET_SERVER_SETTING_PREFIX;
    for (const auto &[name, value] : listSettings()) {
        // A setting that is the bare prefix names no server and is skipped.
        if (!startsWithNoCase(name, prefix) || name.size() == prefix.size()) continue;
        std::string_view directory = trimmed(value);
        if (directory.empty()) continue;
        ServerEntry entry;
        entry.name = canonicalServerName(trimmed(std::string_view(name).substr(prefix.size())));
        // Plain canonical names are compared here: resolvedServerName calls this function, so
        // using it or isThisServer would recurse without end.
        if (entry.name.empty() || (!own.empty() && equalsNoCase(entry.name, own))) continue;
        bool known = std::any_of(servers.begin(), servers.end(), [&](const ServerEntry &s) {
            return equalsNoCase(s.name, entry.name);
        });
        if (known) continue;
        entry.directory = absoluteDirectory(directory);
        servers.push_back(std::move(entry));
    }
    return servers;
}

std::vector<std::string> configuredPorts() {
    std::vector<std::string> ports;
    std::optional<std::string> setting = getSetting("Ports");
    if (!setting) return ports;
    std::string_view rest = *setting;
    while (true) {
        const std::size_t comma = rest.find(',');
        // At the last name comma is npos, so substr takes all that is left. "A, ,B" gives "A" and
        // "B"; the blank middle name is dropped.
        std::string_view port = trimmed(rest.substr(0, comma));
        if (!port.empty()) ports.emplace_back(port);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return ports;
}

VSTATUS checkPort(std::string_view port) {
    if (port.empty()) return VNOERROR;
    for (const std::string &known : configuredPorts())
        if (equalsNoCase(known, port)) return VNOERROR;
    return VERR_NS_NO_PORT;
}

VSTATUS serverDirectory(std::string_view server, std::string &directory) {
    // Cleared first, so a failed call leaves no directory from an earlier one behind.
    directory.clear();
    if (!platformInitialised()) return VERR_NOT_INITIALIZED;
    if (isThisServer(server)) {
        directory = dataDirectory();
        return directory.empty() ? VERR_NOT_INITIALIZED : VNOERROR;
    }
    // Resolved once before the loop, so "Srv1" finds the entry stored under its full name.
    const std::string wanted = resolvedServerName(server);
    for (const ServerEntry &entry : configuredServers()) {
        if (!equalsNoCase(entry.name, wanted)) continue;
        directory = entry.directory;
        return VNOERROR;
    }
    return VERR_DB_NO_SERVER;
}

}  // namespace vantra::netpath
