// vtool id: create certifier, server and user IDs and show an ID's public information.
// Passwords are never taken from the command line, where the process list and the shell's
// history would show them: they come from a password file (its first line; the file must be the
// user's own and closed to everyone else) or from an environment variable.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "identity/id_file.h"
#include "identity/id_in_use.h"
#include "identity/time_text.h"
#include "json_out.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

using vantra::identity::SecretBytes;

// Creates ID files through the platform's REG calls and prints what an existing one makes public.
// cmdId parses the options once and hands them, with an absolute path, to the subcommand's
// handler. The creating handlers check the names first, then settle the new password, then open
// the certifier where one is needed, so wrong usage or a bad certifier password is reported before
// the new file is touched. The helpers return an exit status that ends the command, but they say
// "go on" differently: openCertifier with 0, newPassword with -1.
const char kUsage[] =
    "usage: vtool id create-certifier ID-FILE --org NAME [--country CC] PASSWORD-OPTION\n"
    "       vtool id create-certifier ID-FILE --unit NAME --certifier CERT-ID PASSWORD-OPTION\n"
    "       vtool id create-server ID-FILE --name NAME --certifier CERT-ID [--unit OU]\n"
    "                                      [--register] PASSWORD-OPTION\n"
    "       vtool id create-user ID-FILE --name NAME --certifier CERT-ID [--unit OU]\n"
    "                                    [--short-name NAME] [--internet-address ADDRESS]\n"
    "                                    [--register] PASSWORD-OPTION\n"
    "       vtool id show ID-FILE [--certificate]\n"
    "\n"
    "create-certifier  an organisation certifier \"O=NAME[/C=CC]\" (certifies itself), or a\n"
    "                  unit certifier \"OU=NAME/...\" certified by CERT-ID\n"
    "create-server     a server ID \"CN=NAME[/OU=OU]/...\" certified by CERT-ID\n"
    "create-user       a user ID, likewise\n"
    "show              the ID's name, kind, certificate and public keys (no password needed);\n"
    "                  --certificate prints only its certificate chain as text, the form of\n"
    "                  the files in the data directory's \"certs\" folder\n"
    "\n"
    "The new ID's password (PASSWORD-OPTION): --password-file FILE (the file's first line), else\n"
    "the environment variable VANTRA_NEW_ID_PASSWORD, else --no-password must be given. The\n"
    "certifier's password: --certifier-password-file FILE, else VANTRA_CERTIFIER_PASSWORD,\n"
    "else none. A password file must belong to you and be closed to everyone else (mode 0600).\n"
    "Passwords are never given on the command line.\n"
    "--overwrite replaces an existing ID file (and, with --register, the address-book\n"
    "document); without it an existing file is left alone. --register also writes the server\n"
    "or person document into names.vsf of the data directory (needs the settings file).\n"
    "ID-FILE and CERT-ID are paths (relative to the working directory). The new file has mode\n"
    "0600 and is written atomically.\n";

int fail(const char *what, VSTATUS st) {
    return reportFailure("id", what, st);
}

int misuse(const char *message) {
    std::fprintf(stderr, "vtool id: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

// Options given as "--name value" or "--flag", and the positional arguments.
struct Arguments {
    // Keys include the leading dashes, as in "--org"; a repeated option keeps its last value.
    std::map<std::string, std::string> values;
    std::map<std::string, bool> flags;
    std::vector<std::string> positional;

    // The pointer belongs to the map, so it stays valid while this object lives unchanged. Null
    // means the option was not given.
    const char *value(const char *name) const {
        auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    }
    bool flag(const char *name) const { return flags.count(name) != 0; }
};

// parse takes the argument after one of these as its value. A new option must be added to this
// table or to the one below, or parse rejects it.
const char *const kValueOptions[] = {"--org",
                                     "--country",
                                     "--unit",
                                     "--name",
                                     "--certifier",
                                     "--short-name",
                                     "--internet-address",
                                     "--password-file",
                                     "--certifier-password-file"};
const char *const kFlagOptions[] = {"--no-password", "--overwrite", "--register", "--certificate"};

// Splits the arguments after the subcommand, argv[1], into options and positionals, in any order.
// On a mistake it fills error and returns nothing, which cmdId turns into the message and the
// usage text.
std::optional<Arguments> parse(int argc, char **argv, std::string &error) {
    Arguments args;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("--")) {
            args.positional.push_back(arg);
            continue;
        }
        bool known = false;
        for (const char *option : kFlagOptions)
            if (arg == option) known = args.flags[arg] = true;
        for (const char *option : kValueOptions) {
            if (arg != option) continue;
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as it is, even one that starts with dashes: "--unit
            // --overwrite" gives the unit the name "--overwrite" and sets no flag. arg is a copy,
            // so moving i on does not disturb the rest of this loop.
            args.values[arg] = argv[++i];
            known = true;
        }
        if (arg == "--password") {
            error = "passwords are not taken on the command line: use --password-file";
            return std::nullopt;
        }
        if (!known) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return args;
}

// A name option in the stored character set; nothing when the option is not given.
std::optional<std::string> storedValue(const Arguments &args, const char *option) {
    const char *value = args.value(option);
    if (value == nullptr) return std::nullopt;
    return stored(value);
}

// Turns an option that was not given into the null that the REG calls get for it. The pointer
// leads into the optional, which must outlive the call; the callers hold theirs in locals until
// the command ends.
const char *orNull(const std::optional<std::string> &text) {
    return text ? text->c_str() : nullptr;
}

// A password in secret memory: from the file option, else the environment variable. Without
// either, `present` is false.
struct Password {
    // Must end in a NUL, because c_str hands these bytes out as a C string; a password of 8
    // characters from the environment takes 9 bytes.
    SecretBytes text;
    bool present = false;
    const char *c_str() const {
        return present ? reinterpret_cast<const char *>(text.data()) : nullptr;
    }
};

// A file, when given, settles the matter: a failed read is returned and the variable is not tried
// instead. VNOERROR with present still false means that neither source was there.
VSTATUS readPassword(const char *file, const char *variable, Password &out) {
    if (file != nullptr) {
        out.present = true;
        return vantra::identity::readPasswordFile(absolutePath(file), out.text);
    }
    if (const char *value = std::getenv(variable)) {
        const size_t length = std::strlen(value);
        out.text = SecretBytes::copyOf(
            {reinterpret_cast<const unsigned char *>(value), length + 1});  // with the NUL
        out.present = true;
    }
    return VNOERROR;
}

// A certifier context, released at the end of the command.
class Certifier {
  public:
    ~Certifier() {
        if (handle != VNULLHANDLE) SECKFMFreeCertifierCtx(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

// Fills certifier and returns 0, or reports the failure and returns the exit status. The
// certifier's password is optional: without one the context is asked for with a null password
// structure.
int openCertifier(const Arguments &args, Certifier &certifier) {
    const char *file = args.value("--certifier");
    if (file == nullptr) return misuse("--certifier CERT-ID is required");
    Password password;
    if (VSTATUS st = readPassword(args.value("--certifier-password-file"),
                                  "VANTRA_CERTIFIER_PASSWORD", password);
        st != VNOERROR)
        return fail("cannot read the certifier's password file", st);
    VSECPASSWORD structure{};
    if (password.present) SECKFMCreatePassword(password.c_str(), &structure);
    char name[VSEC_NAME_SIZE] = "";
    const std::string path = absolutePath(file);
    const VSTATUS st =
        SECKFMGetCertifierCtx(path.c_str(), password.present ? &structure : nullptr, nullptr,
                              nullptr, name, &certifier.handle, nullptr, nullptr);
    std::memset(&structure, 0, sizeof structure);
    if (st != VNOERROR) return fail(("cannot open the certifier " + path).c_str(), st);
    return 0;
}

// The new ID's password; -1 to go on, else the exit status.
int newPassword(const Arguments &args, Password &password) {
    if (VSTATUS st =
            readPassword(args.value("--password-file"), "VANTRA_NEW_ID_PASSWORD", password);
        st != VNOERROR)
        return fail("cannot read the password file", st);
    // The two checks demand exactly one choice: a password from either source, or --no-password. A
    // variable left set in the environment therefore collides with --no-password, and giving
    // neither is refused instead of creating an ID without a password.
    if (password.present && args.flag("--no-password"))
        return misuse("--no-password and a password both given");
    if (!password.present && !args.flag("--no-password"))
        return misuse("give --password-file FILE, set VANTRA_NEW_ID_PASSWORD, or --no-password");
    // 0 would read as a successful end of the command, since the callers stop on anything from 0
    // up.
    return -1;
}

// --overwrite sets both overwrite bits whether or not --register is given; asking for the
// address-book document is left to VREG_CREATE_ADDR. --overwrite with --register sets all four
// bits, neither of them just VREG_CREATE_IDFILE.
uint32_t flagsOf(const Arguments &args) {
    uint32_t flags = VREG_CREATE_IDFILE;
    if (args.flag("--overwrite")) flags |= VREG_OVERWRITE_IDFILE | VREG_OVERWRITE_ADDR;
    if (args.flag("--register")) flags |= VREG_CREATE_ADDR;
    return flags;
}

// Reads the name back from the file just written, so the line shows the full name in the ID rather
// than the options it was made from. That read is not checked, which is why name starts as an
// empty string.
int reportCreated(VSTATUS st, const std::string &path) {
    if (st != VNOERROR) return fail(("cannot create " + path).c_str(), st);
    char name[VSEC_NAME_SIZE] = "";
    REGGetIDInfo(path.c_str(), VREG_IDINFO_NAME, name, sizeof name);
    std::printf("created %s: %s\n", path.c_str(), shown(name).c_str());
    return 0;
}

// Makes an organisation certifier from --org or a unit certifier from --unit. Only the second
// opens a parent; for the first the certifier handle stays null, as an organisation certifies
// itself.
int createCertifier(const Arguments &args, const std::string &path) {
    const std::optional<std::string> org = storedValue(args, "--org");
    const std::optional<std::string> unit = storedValue(args, "--unit");
    const std::optional<std::string> country = storedValue(args, "--country");
    // Equal means that both or neither was given, and either case is refused. After this exactly
    // one of org and unit has a value, which the kind chosen below depends on.
    if (org.has_value() == unit.has_value()) return misuse("give either --org or --unit");
    Password password;
    if (int status = newPassword(args, password); status >= 0) return status;
    Certifier certifier;
    if (unit) {
        if (int status = openCertifier(args, certifier); status != 0) return status;
    }
    const VSTATUS st = REGNewCertifier(
        certifier.handle, org ? VSEC_IDKIND_ORGANISATION : VSEC_IDKIND_UNIT, nullptr,
        orNull(country), orNull(org), orNull(unit), password.c_str(), path.c_str(), nullptr,
        nullptr, nullptr, nullptr, nullptr, flagsOf(args), 0, 0, nullptr, nullptr);
    return reportCreated(st, path);
}

// One path for servers and users, which differ in the final call. --short-name and
// --internet-address reach only the user's call.
int createHolder(const Arguments &args, const std::string &path, bool server) {
    const std::optional<std::string> storedName = storedValue(args, "--name");
    if (!storedName) return misuse("--name NAME is required");
    const char *name = storedName->c_str();
    const std::optional<std::string> unit = storedValue(args, "--unit");
    const std::optional<std::string> shortName = storedValue(args, "--short-name");
    Password password;
    if (int status = newPassword(args, password); status >= 0) return status;
    // The session is started only for --register, which writes into names.vsf and needs the
    // settings file. It is declared before the certifier, so the certifier's context is freed
    // while the session object still exists. A failed start ends the command with 1 before any
    // file is created.
    std::unique_ptr<PlatformSession> session;
    if (args.flag("--register")) {
        session = std::make_unique<PlatformSession>();
        if (!session->ok()) return 1;
    }
    Certifier certifier;
    if (int status = openCertifier(args, certifier); status != 0) return status;
    const VSTATUS st =
        server ? REGNewServerExtended(certifier.handle, VREG_CLASS_FULL, nullptr, orNull(unit),
                                      name, password.c_str(), path.c_str(), nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, flagsOf(args), 0,
                                      nullptr, nullptr)
               : REGNewWorkstationExtended(
                     certifier.handle, VREG_CLASS_FULL, nullptr, orNull(unit), name,
                     orNull(shortName), args.value("--internet-address"), password.c_str(),
                     path.c_str(), nullptr, nullptr, VREG_MAIL_NONE, nullptr, nullptr, nullptr,
                     nullptr, nullptr, flagsOf(args), 0, nullptr, nullptr);
    return reportCreated(st, path);
}

const char *kindText(uint32_t kind) {
    switch (kind) {
        case VSEC_IDKIND_USER:
            return "user";
        case VSEC_IDKIND_ORGANISATION:
            return "organisation certifier";
        case VSEC_IDKIND_UNIT:
            return "unit certifier";
        case VSEC_IDKIND_SERVER:
            return "server";
    }
    return "unknown";
}

// Two lower-case digits a byte, with leading zeros kept: bytes 10 and 255 give "0aff". The buffer
// has room for the two digits and a NUL.
std::string hex(std::span<const unsigned char> bytes) {
    std::string text;
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// Combines two sources: the certificate chain read by readIdPublic, and the file's own properties
// fetched through REGGetIDInfo. Neither is given a password.
int show(const Arguments &args, const std::string &path) {
    vantra::identity::IdPublic pub;
    if (VSTATUS st = vantra::identity::readIdPublic(path, pub); st != VNOERROR)
        return fail(("cannot read " + path).c_str(), st);
    // Comes before the property lookups and prints the chain text alone, so that the output can go
    // straight into a file; --json does not affect it.
    if (args.flag("--certificate")) {
        std::printf("%s\n", shown(pub.chain.toText()).c_str());
        return 0;
    }
    // Set to 0 first because the statuses of the lookups are not looked at; a file that
    // readIdPublic cannot read has already ended the command.
    uint32_t version = 0, kind = 0, strength = 0, flags = 0;
    REGGetIDInfo(path.c_str(), VREG_IDINFO_VERSION, &version, sizeof version);
    REGGetIDInfo(path.c_str(), VREG_IDINFO_KIND, &kind, sizeof kind);
    REGGetIDInfo(path.c_str(), VREG_IDINFO_STRENGTH, &strength, sizeof strength);
    REGGetIDInfo(path.c_str(), VREG_IDINFO_FLAGS, &flags, sizeof flags);
    const vantra::identity::Certificate &cert = pub.chain.holder();
    const std::string issuer = cert.selfIssued() ? "itself" : shown(cert.issuer);
    std::string chain;
    // The separator goes before each name but the first: two certificates give "A < B", in the
    // order the chain holds them.
    for (const auto &c : pub.chain.certificates)
        chain += (chain.empty() ? "" : " < ") + shown(c.subject);
    if (jsonOutput()) {
        Json json;
        json.object()
            .field("name", shown(cert.subject))
            .field("kind", kindText(kind))
            .fieldInt("fileFormat", version)
            .fieldInt("keyStrength", strength)
            .key("password")
            .boolean((flags & VREG_IDFLAG_PASSWORD) != 0)
            .field("certifiedBy", issuer)
            .field("validFrom", vantra::identity::gmtText(cert.notBefore))
            .field("validTo", vantra::identity::gmtText(cert.notAfter))
            .field("signingKey", hex(cert.signKey))
            .field("encryptionKey", hex(cert.boxKey))
            .key("chain")
            .array();
        for (const auto &c : pub.chain.certificates) json.text(shown(c.subject));
        json.end().end().print();
        return 0;
    }
    std::printf("name:           %s\n", shown(cert.subject).c_str());
    std::printf("kind:           %s\n", kindText(kind));
    std::printf("file format:    %" PRIu32 "\n", version);
    std::printf("key strength:   %" PRIu32 " bits\n", strength);
    std::printf("password:       %s\n", (flags & VREG_IDFLAG_PASSWORD) ? "yes" : "no");
    std::printf("certified by:   %s\n", issuer.c_str());
    std::printf("valid:          %s to %s\n", vantra::identity::gmtText(cert.notBefore).c_str(),
                vantra::identity::gmtText(cert.notAfter).c_str());
    std::printf("signing key:    %s\n", hex(cert.signKey).c_str());
    std::printf("encryption key: %s\n", hex(cert.boxKey).c_str());
    std::printf("chain:          %s\n", chain.c_str());
    return 0;
}

}  // namespace

int cmdId(int argc, char **argv) {
    // Help that was asked for goes to stdout with status 0; a missing subcommand gets the same
    // text on stderr with 2.
    if (argc < 2 || wantsHelp(argc, argv)) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string error;
    const auto args = parse(argc, argv, error);
    if (!args) return misuse(error.c_str());
    // Checked before the subcommand is looked up, so a misspelt subcommand without a file is
    // answered with this message first.
    if (args->positional.size() != 1) return misuse("give exactly one ID-FILE");
    const std::string path = absolutePath(args->positional[0]);
    const std::string sub = argv[1];
    if (sub == "create-certifier") return createCertifier(*args, path);
    if (sub == "create-server") return createHolder(*args, path, true);
    if (sub == "create-user") return createHolder(*args, path, false);
    if (sub == "show") return show(*args, path);
    return misuse(("unknown subcommand " + sub).c_str());
}

}  // namespace vtool
