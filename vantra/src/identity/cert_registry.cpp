/*
 * Looks up certificate chains by holder name, in memory or in a folder of files, and stores them
 * in that folder. Both lookups pass their candidates through pick, which keeps one result and
 * reports a conflict when a different chain for the same name turns up. The folder lookup goes by
 * the holder inside each file, not by the file name that store() derives. Plain lookups do not
 * verify a chain; lookupVerified adds that step on top of any registry.
 */
#include "identity/cert_registry.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <new>

#include "identity/crypto_ready.h"
#include "identity/id_files_io.h"
#include "identity/id_names.h"
#include "runtime/runtime.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

constexpr const char *kExtension = ".vcert";
constexpr size_t kMaxCertificateFile = 64 * 1024;

// Keeps the one chain found for a name; a second, different one makes the answer ambiguous.
VSTATUS pick(const CertificateChain &candidate, std::string_view name, bool &found,
             std::vector<unsigned char> &foundBytes, CertificateChain &out) {
    // A chain for someone else is no error: VNOERROR lets the caller go on to its next candidate.
    if (candidate.empty() || !sameName(candidate.holder().subject, name)) return VNOERROR;
    std::vector<unsigned char> bytes = candidate.encode();
    // Encoded forms are compared, so the same chain held twice is accepted: A, A gives A, while A,
    // B is ambiguous.
    if (found) return bytes == foundBytes ? VNOERROR : VERR_ID_CERT_AMBIGUOUS;
    found = true;
    foundBytes = std::move(bytes);
    out = candidate;
    return VNOERROR;
}

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale.
std::string lowerAscii(std::string_view name) {
    std::string lower(name);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

VSTATUS MemoryCertificateRegistry::lookup(std::string_view name, CertificateChain &out) const {
    try {
        bool found = false;
        std::vector<unsigned char> foundBytes;
        // Collected apart from `out`, which stays untouched if a later chain makes the answer
        // ambiguous.
        CertificateChain result;
        for (const CertificateChain &chain : chains_)
            if (VSTATUS status = pick(chain, name, found, foundBytes, result); status != VNOERROR)
                return status;
        if (!found) return VERR_ID_CERT_NOT_FOUND;
        out = std::move(result);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

std::string FileCertificateRegistry::defaultDirectory() {
    const std::string data = dataDirectory();
    // Without a data directory the result stays empty instead of becoming "/certs" at the root;
    // store() refuses an empty directory.
    return data.empty() ? std::string() : data + "/certs";
}

VSTATUS FileCertificateRegistry::lookup(std::string_view name, CertificateChain &out) const {
    try {
        std::error_code error;
        // With the error code a folder that cannot be opened does not throw and simply holds no
        // certificates.
        std::filesystem::directory_iterator entries(directory_, error);
        if (error) return VERR_ID_CERT_NOT_FOUND;
        // Sorted, so the answer does not depend on the order the folder lists its files in.
        std::vector<std::filesystem::path> files;
        for (const auto &entry : entries)
            if (entry.path().extension() == kExtension) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        bool found = false;
        std::vector<unsigned char> foundBytes;
        CertificateChain result;
        for (const auto &file : files) {
            std::vector<unsigned char> bytes;
            // Files that cannot be read or parsed are skipped, so one bad file does not hide the
            // others.
            if (readSmallFile(file.string(), kMaxCertificateFile, VERR_ID_BAD_CERT, bytes) !=
                VNOERROR)
                continue;
            CertificateChain chain;
            const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
            if (CertificateChain::fromText(text, chain) != VNOERROR) continue;
            if (VSTATUS status = pick(chain, name, found, foundBytes, result); status != VNOERROR)
                return status;
        }
        if (!found) return VERR_ID_CERT_NOT_FOUND;
        out = std::move(result);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS FileCertificateRegistry::store(const CertificateChain &chain, bool overwrite) const {
    // libsodium has to be initialised before the hash below.
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (chain.empty() || directory_.empty()) return VERR_BAD_PARAM;
    try {
        std::error_code error;
        std::filesystem::create_directories(directory_, error);
        if (error) return VERR_IO;
        // Lower case first, so "CN=Ann/O=Org" and "cn=ann/o=org" lead to the same file.
        const std::string lower = lowerAscii(chain.holder().subject);
        // The hash turns a subject of any length, slashes included, into a plain file name: 16
        // bytes give 32 hex digits, and `hex` has 33 places for the closing NUL.
        unsigned char hash[16];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(lower.data()),
                           lower.size(), nullptr, 0);
        char hex[2 * sizeof hash + 1];
        sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
        const std::string text = chain.toText() + "\n";
        return writeFileAtomically(
            directory_ + "/" + hex + kExtension,
            {reinterpret_cast<const unsigned char *>(text.data()), text.size()}, 0644, overwrite);
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS lookupVerified(const CertificateRegistry &registry, std::string_view name,
                       const TrustedCertifier &trusted, const TIMEDATE &at, CertificateChain &out) {
    CertificateChain chain;
    if (VSTATUS status = registry.lookup(name, chain); status != VNOERROR) return status;
    // Checked for every registry, because a chain issued to another holder could still pass
    // verifyChain.
    if (!sameName(chain.holder().subject, name)) return VERR_ID_BAD_CERT;
    if (VSTATUS status = verifyChain(chain, trusted, at); status != VNOERROR) return status;
    // `out` is set only after all checks, so a failed call leaves it unchanged.
    out = std::move(chain);
    return VNOERROR;
}

}  // namespace vantra::identity
