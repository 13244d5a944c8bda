/*
 * Decides which servers to replicate with, runs one two-way replication with a server and words
 * its result, and hands run requests over through a small file. The partner list comes from one
 * setting or, when that is empty, from the configured servers, and both sources pass the same
 * filter. A request is written under a temporary name and renamed into place, so a reader finds it
 * whole, and taking it deletes the file.
 */
#include "replication/replicator_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "addin/server_area.h"
#include "netpath/servers.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::replication {

namespace {

constexpr std::size_t kPartnersSettingMax = 4096;

std::string trimmedPartner(const std::string &text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Keeps the first spelling of a server and the order in which names arrive. An empty name, as
// between two separators in a row, is dropped here, so callers need not check for it.
void addPartner(std::vector<std::string> &partners, const std::string &name) {
    if (name.empty() || netpath::isThisServer(name)) return;
    for (const std::string &known : partners)
        if (netpath::sameServer(known, name)) return;
    partners.push_back(name);
}

// The text stays empty when the conversion to local time fails.
std::string replicatorRunTime() {
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    VTIME local{};
    local.gm = now;
    char stamp[32] = "";
    if (TimeGMToLocal(&local) == 0)
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d",
                      static_cast<int>(local.year), static_cast<int>(local.month),
                      static_cast<int>(local.day), static_cast<int>(local.hour),
                      static_cast<int>(local.minute), static_cast<int>(local.second));
    return stamp;
}

// "<data>/vserver/replicate.now"; empty when the platform is not started.
std::filesystem::path immediateRunFile() {
    const std::string tasks = addin::tasksDirectory();
    if (tasks.empty()) return {};
    return std::filesystem::path(tasks).parent_path() / "replicate.now";
}

}  // namespace

std::vector<std::string> replicationPartners() {
    std::vector<std::string> partners;
    // One byte longer than the length passed to the call, which leaves room for the terminator the
    // loop below stops at.
    std::vector<char> value(kPartnersSettingMax + 1, '\0');
    if (OSGetEnvironmentString("ReplicatorServers", value.data(),
                               static_cast<uint16_t>(kPartnersSettingMax)) &&
        value[0] != '\0') {
        std::string name;
        // The terminator counts as a separator too, so the last name is added before the loop
        // ends: "A; B," gives A, then B, then an empty piece that is dropped.
        for (const char *p = value.data();; ++p) {
            if (*p == ',' || *p == ';' || *p == '\0') {
                addPartner(partners, trimmedPartner(name));
                name.clear();
                if (*p == '\0') break;
            } else {
                name += *p;
            }
        }
        // A setting that holds text is final, even if it names this server alone and the list
        // comes out empty; the configured servers are not consulted then.
        return partners;
    }
    for (const netpath::ServerEntry &server : netpath::configuredServers())
        addPartner(partners, server.name);
    return partners;
}

// Withheld notes and failed databases do not count, so false does not mean that the run went well.
bool PartnerRun::moved() const {
    return stats.receivedAdded + stats.receivedUpdated + stats.receivedDeleted + stats.sentAdded +
               stats.sentUpdated + stats.sentDeleted !=
           0;
}

std::string PartnerRun::summary() const {
    char text[320];
    std::snprintf(text, sizeof text,
                  "received %u added, %u updated, %u deleted; sent %u added, %u updated, "
                  "%u deleted; %u databases, %u failed",
                  stats.receivedAdded, stats.receivedUpdated, stats.receivedDeleted,
                  stats.sentAdded, stats.sentUpdated, stats.sentDeleted, stats.databases,
                  stats.databasesFailed);
    std::string out = text;
    if (withheld.received + withheld.sent != 0)
        out += "; not taken: " + std::to_string(withheld.received) + " received, " +
               std::to_string(withheld.sent) + " sent";
    if (status != VNOERROR) {
        // The buffer stays empty for a status without a text, and the summary then ends in
        // "failed".
        char reason[256] = "";
        OSLoadString(0, status, reason, sizeof reason);
        out += std::string("; ") + (reason[0] != '\0' ? reason : "failed");
    }
    return out;
}

std::string PartnerRun::statusText(uint32_t runNumber) const {
    return "last run " + finished + " (run " + std::to_string(runNumber) + "): " + summary();
}

PartnerRun replicateWithPartner(const std::string &server) {
    PartnerRun run;
    run.status = replicateWithServer("", server, VREPL_RECEIVE | VREPL_SEND, {}, run.stats, false,
                                     &run.withheld);
    // Taken after the replication has returned, and after a failed one too, so the status line has
    // a time either way.
    run.finished = replicatorRunTime();
    return run;
}

std::string requestImmediateRun() {
    const std::filesystem::path file = immediateRunFile();
    if (file.empty() || addin::ensureAreaDirectory(addin::tasksDirectory()) != VNOERROR) return {};
    std::random_device random;
    // From "0" to "999999999" and so never empty, which leaves the empty string free to mean
    // failure.
    const std::string number = std::to_string(random() % 1000000000u);
    std::filesystem::path part = file;
    // The number in the name keeps two simultaneous requests from writing to one file, and staying
    // in the same directory lets the rename replace the target in one step.
    part += "." + number;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << number << "\n";
        // Flushing brings out a write error while the request can still be refused; the block then
        // closes the file before it is renamed.
        if (!out.flush()) return {};
    }
    std::error_code error;
    // A request still waiting is replaced, so of two requests made before a take only the later
    // number is ever returned.
    std::filesystem::rename(part, file, error);
    if (error) {
        std::filesystem::remove(part, error);
        return {};
    }
    return number;
}

std::string takeImmediateRun() {
    const std::filesystem::path file = immediateRunFile();
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error)) return {};
    std::string number;
    {
        std::ifstream in(file, std::ios::binary);
        std::getline(in, number);
    }
    std::filesystem::remove(file, error);
    // A request whose number cannot be read is still a request.
    return number.empty() ? std::string("?") : number;
}

}  // namespace vantra::replication
