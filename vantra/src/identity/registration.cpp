/*
 * Makes new identities and opens the certifier IDs that stand above them. openCertifierContext
 * turns a certifier's ID file into a context, which registerServer, registerUser and the unit
 * branch of registerCertifier look up by handle. A registration checks its parameters, settles the
 * name and refuses a path already in use, all before createIdFile does the costly work of issuing
 * the ID and writing its file. Servers and users share registerHolder, which also handles the
 * address-book entry. Steps already completed on disk are not rolled back when a later one fails.
 */
#include "identity/registration.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "identity/address_book.h"
#include "identity/id_files_io.h"
#include "identity/id_names.h"
#include "identity/issue_id.h"
#include "identity/time_text.h"
#include "runtime/runtime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {

namespace {

// Lets NULL and "" be handled alike, since a string_view may not be built from a null pointer. The
// view borrows the caller's characters and must not outlive them.
std::string_view text(const char *s) {
    return s != nullptr ? std::string_view(s) : std::string_view();
}

// NULL, "" or this server's own name mean this machine; there is no other server to reach.
VSTATUS checkRegistrationServer(const char *server) {
    if (text(server).empty()) return VNOERROR;
    // Both names are put into canonical form before they are compared. When the ServerName setting
    // is absent or is no valid name, every non-empty server is refused, because there is nothing
    // to match it with.
    const auto own = getSetting("ServerName");
    const auto given = canonicalName(server);
    const auto ownCanonical = own ? canonicalName(*own) : std::nullopt;
    if (given && ownCanonical && sameName(*given, *ownCanonical)) return VNOERROR;
    return VERR_DB_NO_SERVER;
}

// Runs before anything is written. Lengths are counted in bytes, not characters. With a
// minPasswordLength of 8, a 7-byte password gives VERR_ID_PASSWORD_SHORT; an empty or NULL
// password counts as 0 bytes and passes only when the minimum is 0.
VSTATUS checkCommon(const RegistrationCommon &c) {
    if ((c.flags & VREG_CREATE_IDFILE) == 0) return VERR_BAD_PARAM;  // nowhere to keep the keys
    if (text(c.idFile).empty()) return VERR_BAD_PARAM;
    const size_t password = text(c.password).size();
    if (password > kMaxPasswordBytes) return VERR_BAD_PARAM;
    if (text(c.location).size() > VREG_LOCATION_MAX || text(c.comment).size() > VREG_COMMENT_MAX)
        return VERR_BAD_PARAM;
    if (password < c.minPasswordLength) return VERR_ID_PASSWORD_SHORT;
    return checkRegistrationServer(c.registrationServer);
}

bool knownClientClass(uint16_t c) {
    return c == VREG_CLASS_LIMITED || c == VREG_CLASS_FULL || c == VREG_CLASS_DESKTOP;
}

// The ID file's path, refused early when it exists and may not be replaced (the key derivation
// that follows is costly); the final placement checks again.
VSTATUS idFilePath(const RegistrationCommon &c, std::string &path) {
    path = resolveIdPath(c.idFile);
    if (path.empty()) return VERR_NOT_INITIALIZED;
    // F_OK asks only whether the path exists. When access fails for another reason, such as a
    // directory that may not be searched, the file counts as absent here, so success is no promise
    // that the path can be written.
    if ((c.flags & VREG_OVERWRITE_IDFILE) == 0 && ::access(path.c_str(), F_OK) == 0)
        return VERR_EXISTS;
    return VNOERROR;
}

// Makes the ID and places its file.
VSTATUS createIdFile(uint16_t kind, const std::string &name, const CertifierContext *context,
                     const RegistrationCommon &c, const std::string &path, IdPublic &pub) {
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    NewIdRequest request;
    request.kind = kind;
    request.name = name;
    // Null for an organisation, which has no certifier above it. The pointer borrows from the
    // context, so the caller has to keep the context alive until this function returns.
    request.certifier = context != nullptr ? &context->certifier : nullptr;
    // An expiration set on the context wins over the default for this kind of ID.
    request.notAfter =
        context != nullptr && context->expiration ? *context->expiration : defaultExpiry(kind, now);
    // An empty password is digested like any other, so the digest alone would not tell that there
    // is none. This flag carries that fact.
    request.hasPassword = !text(c.password).empty();
    request.limits = c.limits;
    try {
        const std::string_view password = text(c.password);
        const SecretBytes digest = passwordDigest(password.data(), password.size());
        std::vector<unsigned char> bytes;
        // The file is written only after the ID has been issued, so a failure here leaves whatever
        // is at the path untouched.
        if (VSTATUS status = issueId(request, digest, pub, bytes); status != VNOERROR)
            return status;
        // Mode 0600 lets only the file's owner read and write it. The overwrite flag is passed on
        // because a file may have appeared at the path since idFilePath looked.
        return writeFileAtomically(path, bytes, 0600, (c.flags & VREG_OVERWRITE_IDFILE) != 0);
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

// Wording for the log line. A kind outside the three named cases reads as "user".
const char *kindName(uint16_t kind) {
    switch (kind) {
        case VSEC_IDKIND_ORGANISATION:
            return "organisation certifier";
        case VSEC_IDKIND_UNIT:
            return "unit certifier";
        case VSEC_IDKIND_SERVER:
            return "server";
        default:
            return "user";
    }
}

// One line per certificate issued through a context; names and times only, never a key.
void logIssued(const CertifierContext &context, const IdPublic &pub, const std::string &path) {
    // An empty path means that the context was opened without a log file.
    if (context.logPath.empty()) return;
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    // Kind, subject and end time are taken from the issued certificate and not from the request,
    // so the log shows what was really certified.
    const Certificate &cert = pub.chain.holder();
    appendLine(context.logPath, gmtText(now) + " " + context.certifier.name() + " certified " +
                                    kindName(cert.kind) + " " + cert.subject + " until " +
                                    gmtText(cert.notAfter) + " (ID file " + path + ")");
}

// The common tail of server and user registration.
VSTATUS registerHolder(const CertifierContext &context, uint16_t kind, const std::string &name,
                       AddressEntry &entry, const RegistrationCommon &c, IdPublic *pubOut) {
    // The caller fills entry with the fields of its own kind, and this function appends the common
    // ones. The order of steps matters: refusals that can be foreseen come first, then the ID
    // file, the log line and last the entry.
    std::string path;
    if (VSTATUS status = idFilePath(c, path); status != VNOERROR) return status;
    const bool withEntry = (c.flags & VREG_CREATE_ADDR) != 0;
    const bool overwriteEntry = (c.flags & VREG_OVERWRITE_ADDR) != 0;
    if (withEntry) {
        // Asked before the ID is made, so that a refused entry leaves no ID file behind.
        if (VSTATUS status = checkAddressEntry(entry, overwriteEntry); status != VNOERROR)
            return status;
    }
    IdPublic pub;
    if (VSTATUS status = createIdFile(kind, name, &context, c, path, pub); status != VNOERROR)
        return status;
    // Logged as soon as the file is in place, so a certificate is on record even when writing the
    // address entry fails afterwards.
    logIssued(context, pub, path);
    if (withEntry) {
        // The certificate text exists only once the ID has been issued, which is why these fields
        // are added here and not by the caller.
        entry.texts.emplace_back("Location", std::string(text(c.location)));
        entry.texts.emplace_back("Comment", std::string(text(c.comment)));
        entry.texts.emplace_back("Certificate", pub.chain.toText());
        // The ID file stays when this fails: it is the only copy of the new keys, and the
        // entry can be written again with VREG_OVERWRITE_ADDR.
        if (VSTATUS status = writeAddressEntry(entry, overwriteEntry); status != VNOERROR)
            return status;
    }
    // Moved out last, because the log line and the entry still read pub. On a failure *pubOut is
    // left alone, even when the ID file has already been placed.
    if (pubOut != nullptr) *pubOut = std::move(pub);
    return VNOERROR;
}

}  // namespace

// The cheap checks of parameters and times come first, then the public part, then the opening with
// the password digest. The result goes to out at the very end, so a failure leaves the caller's
// pointer as it was.
VSTATUS openCertifierContext(const char *idFile, const SecretBytes &passwordDigest,
                             const char *logFile, const TIMEDATE *expiration,
                             std::shared_ptr<CertifierContext> &out) {
    if (text(idFile).empty()) return VERR_BAD_PARAM;
    const std::string path = resolveIdPath(idFile);
    if (path.empty()) return VERR_NOT_INITIALIZED;
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    // This time becomes the end of validity of IDs issued through the context, so it must be
    // complete and lie after the present. A time equal to now is refused too.
    if (expiration != nullptr &&
        (!fullStamp(*expiration) || TimeDateCompare(expiration, &now) <= 0))
        return VERR_TIME_INVALID;
    // Stays empty when no log is wanted, which logIssued takes as its sign to write nothing.
    std::string logPath;
    if (!text(logFile).empty()) {
        logPath = resolveIdPath(logFile);
        if (logPath.empty()) return VERR_NOT_INITIALIZED;
    }
    // The public part first: a file that is no certifier is refused before the costly opening.
    IdPublic pub;
    if (VSTATUS status = readIdPublic(path, pub); status != VNOERROR) return status;
    if (!pub.chain.holder().isCertifier()) return VERR_ID_NOT_CERTIFIER;
    try {
        auto context = std::make_shared<CertifierContext>();
        if (VSTATUS status = openIdFile(path, passwordDigest, context->certifier);
            status != VNOERROR)
            return status;
        // Comes after the opening, so a file that does not open is reported as such and not as
        // expired.
        if (!context->certifier.certificate().validAt(now)) return VERR_ID_EXPIRED;
        if (expiration != nullptr) context->expiration = *expiration;
        context->logPath = std::move(logPath);
        out = std::move(context);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

// For an organisation the context stays null and certifierCtx is not looked at. A unit goes
// directly below its certifier: unit Sales under O=Acme becomes OU=Sales/O=Acme. No address-book
// entry is made for either kind, whatever the flags say.
VSTATUS registerCertifier(VHANDLE certifierCtx, const CertifierRegistration &what,
                          const RegistrationCommon &c, IdPublic *pubOut) {
    if (what.kind != VSEC_IDKIND_ORGANISATION && what.kind != VSEC_IDKIND_UNIT)
        return VERR_BAD_PARAM;
    if (VSTATUS status = checkCommon(c); status != VNOERROR) return status;
    std::shared_ptr<CertifierContext> context;
    std::string name;
    if (what.kind == VSEC_IDKIND_ORGANISATION) {
        // Must stay ahead of the std::string below, which may not be built from NULL. text makes
        // NULL an empty view, and validNamePart is relied on to refuse it.
        if (!validNamePart(text(what.organisation))) return VERR_BAD_NAME;
        name = "O=" + std::string(what.organisation);
        const std::string_view country = text(what.country);
        if (!country.empty()) {
            // Compares plain ASCII ranges, so the result does not hang on the locale as isalpha
            // would. Organisation Acme with country DE gives O=Acme/C=DE.
            const auto letter = [](char ch) {
                return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            };
            if (country.size() != 2 || !letter(country[0]) || !letter(country[1]))
                return VERR_BAD_NAME;
            name += "/C=" + std::string(country);
        }
    } else {
        // Holding the shared_ptr keeps the context alive until the call ends.
        context = findCertifierContext(certifierCtx);
        if (context == nullptr) return VERR_INVALID_HANDLE;
        if (!validNamePart(text(what.unit))) return VERR_BAD_NAME;
        name = "OU=" + std::string(what.unit) + "/" + context->certifier.name();
    }
    // The parts were checked singly, and this judges the whole name. From here on only the
    // canonical form is used.
    const auto canonical = canonicalName(name);
    if (!canonical) return VERR_BAD_NAME;
    // Makes sure that the name, once canonical, still lies below the certifier that is to sign it.
    if (context != nullptr && !isBelow(*canonical, context->certifier.name())) return VERR_BAD_NAME;
    std::string path;
    if (VSTATUS status = idFilePath(c, path); status != VNOERROR) return status;
    IdPublic pub;
    if (VSTATUS status = createIdFile(what.kind, *canonical, context.get(), c, path, pub);
        status != VNOERROR)
        return status;
    // The log belongs to a context, so a new organisation, which has none, is not logged.
    if (context != nullptr) logIssued(*context, pub, path);
    if (pubOut != nullptr) *pubOut = std::move(pub);
    return VNOERROR;
}

VSTATUS registerServer(VHANDLE certifierCtx, const ServerRegistration &what,
                       const RegistrationCommon &c, IdPublic *pubOut) {
    auto context = findCertifierContext(certifierCtx);
    if (context == nullptr) return VERR_INVALID_HANDLE;
    if (!knownClientClass(what.clientClass)) return VERR_BAD_PARAM;
    if (VSTATUS status = checkCommon(c); status != VNOERROR) return status;
    const auto name =
        nameBelow(text(what.serverName), text(what.orgUnit), context->certifier.name());
    if (!name) return VERR_BAD_NAME;
    // The entry and the ID get the same name, so the address book and the certificate agree.
    AddressEntry entry{"Server", "ServerName", *name, {}};
    // Details given as NULL are stored as empty texts and not left out.
    entry.texts = {{"Domain", std::string(text(what.domain))},
                   {"Network", std::string(text(what.network))},
                   {"Administrator", std::string(text(what.administrator))},
                   {"ServerTitle", std::string(text(what.serverTitle))},
                   {"NetAddress", std::string(text(what.netAddress))}};
    return registerHolder(*context, VSEC_IDKIND_SERVER, *name, entry, c, pubOut);
}

VSTATUS registerUser(VHANDLE certifierCtx, const UserRegistration &what,
                     const RegistrationCommon &c, IdPublic *pubOut) {
    auto context = findCertifierContext(certifierCtx);
    if (context == nullptr) return VERR_INVALID_HANDLE;
    if (!knownClientClass(what.clientClass)) return VERR_BAD_PARAM;
    const uint16_t mail = what.mailSystem;
    if (mail != VREG_MAIL_PLATFORM && mail != VREG_MAIL_INTERNET && mail != VREG_MAIL_OTHER &&
        mail != VREG_MAIL_NONE)
        return VERR_BAD_PARAM;
    if (VSTATUS status = checkCommon(c); status != VNOERROR) return status;
    const auto name = nameBelow(text(what.userName), text(what.orgUnit), context->certifier.name());
    if (!name) return VERR_BAD_NAME;
    // Without a mail system the mail server, file and address are blanked even when the caller
    // gave them. The internet address is kept, and MailSystem still records the chosen value as a
    // decimal number.
    const bool noMail = mail == VREG_MAIL_NONE;
    AddressEntry entry{"Person", "FullName", *name, {}};
    entry.texts = {{"ShortName", std::string(text(what.shortName))},
                   {"InternetAddress", std::string(text(what.internetAddress))},
                   {"MailSystem", std::to_string(mail)},
                   {"MailServer", noMail ? std::string() : std::string(text(what.mailServer))},
                   {"MailFile", noMail ? std::string() : std::string(text(what.mailFile))},
                   {"MailAddress", noMail ? std::string() : std::string(text(what.mailAddress))}};
    return registerHolder(*context, VSEC_IDKIND_USER, *name, entry, c, pubOut);
}

}  // namespace vantra::identity
