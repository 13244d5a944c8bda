// Registration through the C calls: certifiers, servers and users, their ID files and their
// address-book documents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "identity/cert_registry.h"
#include "identity/identity_test_support.h"
#include "runtime/path_text.h"
#include "identity/signing.h"
#include "vantra/vantra.h"

namespace vantra::identity {
namespace {

using vantra::test::readFile;
using vantra::test::ScopedEnv;

// Makes the ID file alone; tests that want an address-book document add VREG_CREATE_ADDR
// themselves.
constexpr uint32_t kCreate = VREG_CREATE_IDFILE;

// Needs no certifier context, because an organisation certifies itself. The name is fixed, so each
// file made here holds "O=Acme" unless a country is given.
VSTATUS newOrganisation(const char *file, const char *password, uint32_t flags = kCreate,
                        const char *country = nullptr) {
    return REGNewCertifier(VNULLHANDLE, VSEC_IDKIND_ORGANISATION, nullptr, country, "Acme", nullptr,
                           password, file, nullptr, nullptr, nullptr, nullptr, nullptr, flags, 0, 0,
                           nullptr, nullptr);
}

// Passes an empty registration server where newOrganisation passes null, so both ways of leaving
// it out are exercised. The file gets no password and is later opened with a null one.
VSTATUS newUnit(VHANDLE ctx, const char *unit, const char *file) {
    return REGNewCertifier(ctx, VSEC_IDKIND_UNIT, "", nullptr, nullptr, unit, nullptr, file,
                           nullptr, nullptr, nullptr, nullptr, nullptr, kCreate, 0, 0, nullptr,
                           nullptr);
}

// The fixed location and domain are the values the address-book checks look for.
VSTATUS newServer(VHANDLE ctx, const char *name, const char *file, uint32_t flags = kCreate,
                  const char *registrationServer = nullptr, uint16_t clientClass = 1) {
    return REGNewServerExtended(ctx, clientClass, registrationServer, nullptr, name, nullptr, file,
                                "Rack 4", nullptr, "AcmeDomain", "TCP", nullptr, nullptr, nullptr,
                                flags, 0, nullptr, nullptr);
}

// `minPassword` is the shortest password the call may accept; the default of 0 also lets a user
// have none.
VSTATUS newUser(VHANDLE ctx, const char *name, const char *file, const char *password,
                uint32_t flags = kCreate, uint16_t mail = VREG_MAIL_PLATFORM,
                const char *location = "Berlin", uint16_t minPassword = 0) {
    return REGNewWorkstationExtended(ctx, 1, nullptr, nullptr, name, "ann", "ann@acme.example",
                                     password, file, location, "first user", mail, "CN=Hub/O=Acme",
                                     "mail/ann.vsf", nullptr, nullptr, nullptr, flags, minPassword,
                                     nullptr, nullptr);
}

// Opens a context that the caller must release with SECKFMFreeCertifierCtx. The checks are EXPECT_
// ones because gtest's ASSERT_ macros return without a value and so cannot be used in a function
// that returns a handle.
VHANDLE openCertifier(const char *file, const char *password, std::string *name = nullptr) {
    VSECPASSWORD pw;
    EXPECT_EQ(SECKFMCreatePassword(password, &pw), VNOERROR);
    // Preset to a name no certifier here has, so a call that succeeds without filling it is
    // noticed by the tests that compare the name.
    char certifier[VSEC_NAME_SIZE] = "x";
    VHANDLE ctx = VNULLHANDLE;
    VBOOL hierarchical = VFALSE;
    uint16_t version = 0;
    EXPECT_EQ(SECKFMGetCertifierCtx(file, &pw, nullptr, nullptr, certifier, &ctx, &hierarchical,
                                    &version),
              VNOERROR)
        << file;
    EXPECT_TRUE(hierarchical);
    EXPECT_EQ(version, 1);
    if (name != nullptr) *name = certifier;
    return ctx;
}

uint32_t info(const char *file, uint16_t kind) {
    // An unlikely starting value, so a call that reports success but writes nothing fails the
    // caller's comparison.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(REGGetIDInfo(file, kind, &value, sizeof value), VNOERROR) << file << " " << kind;
    return value;
}

std::string infoName(const char *file) {
    char name[VSEC_NAME_SIZE] = "";
    EXPECT_EQ(REGGetIDInfo(file, VREG_IDINFO_NAME, name, sizeof name), VNOERROR);
    return name;
}

// The text items of every document in the address book whose form is `form`.
std::vector<std::map<std::string, std::string>> addressDocuments(const std::string &form) {
    // An address book that cannot be opened gives the same empty result as one without matching
    // documents; a test that cares about the difference has to look for the file itself.
    std::vector<std::map<std::string, std::string>> found;
    VHANDLE db = VNULLHANDLE;
    if (VSFDbOpen("names.vsf", &db) != VNOERROR) return found;
    TIMEDATE all;
    // Serves as the "modified since" time, so that documents are listed whatever their age.
    TimeConstant(2, &all);
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until;
    if (VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until) == VNOERROR) {
        NOTEID id = 0;
        // The first scan starts the table and the later ones go on from `id`. A `continue` in the
        // body still runs the loop's step, so skipped notes do not restart the scan.
        for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
            VHANDLE note = VNULLHANDLE;
            // The table can also list deleted notes, marked by a bit in the ID; they are passed
            // over before any attempt to open them.
            if ((id & VNOTEID_DELETED) != 0 || VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;
            std::map<std::string, std::string> items;
            for (const char *name :
                 {"Form", "ServerName", "FullName", "Certificate", "Domain", "Location", "Comment",
                  "ShortName", "MailSystem", "MailServer", "InternetAddress"}) {
                // Reused for each item, which is why the text is copied into the map with its
                // length straight away.
                static char buffer[8192];
                const uint16_t length = VSFItemGetText(note, name, buffer, sizeof buffer);
                // Empty or absent items get no entry, so a test that reads one with at() fails
                // with an exception instead of comparing an empty text.
                if (length > 0) items[name] = std::string(buffer, length);
            }
            // The index operator adds an empty "Form" when there was none, so such a note simply
            // does not match.
            if (items["Form"] == form) found.push_back(items);
            VSFNoteClose(note);
        }
        IDDestroyTable(table);
    }
    VSFDbClose(db);
    return found;
}

// Runs each test on a platform that calls itself Hub/Acme and has a set clock, which lets expiry
// dates and log lines be compared exactly. Stopping the platform is left to the base fixture.
class RegistrationTest : public test::PlatformFixture {
  protected:
    // Replaces the base SetUp, which would start the platform without a server name. `now` is read
    // after the start, so it comes from the running platform's clock.
    void SetUp() override {
        start("ServerName=Hub/Acme\n");
        OSCurrentTIMEDATE(&now);
    }
    // The C calls are given bare file names; this is where those files are found in the data
    // directory.
    std::string path(const std::string &name) const { return data + "/" + name; }
    bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }

    TIMEDATE now{};
    // Members are constructed before SetUp runs and destroyed after TearDown, so the clock and
    // zone are in place for the platform's whole life.
    ScopedEnv clock{"VANTRA_CLOCK", "2026-03-15T10:00:00Z"};
    ScopedEnv zone{"VANTRA_TZ", "UTC0"};
};

TEST_F(RegistrationTest, CertifiersServersAndUsersAreRegisteredAndDescribeThemselves) {
    ASSERT_EQ(newOrganisation("acme.id", "org-pass"), VNOERROR);
    struct stat st {};
    ASSERT_EQ(::stat(path("acme.id").c_str(), &st), 0);
#if !defined(_WIN32)  // Windows files take their directory's rights; there are no mode bits
    // The file holds the private keys, so only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif

    VSECPASSWORD wrong;
    ASSERT_EQ(SECKFMCreatePassword("org-pas", &wrong), VNOERROR);
    // The name and the handle start with leftover values, so the checks below prove that a refused
    // password clears both instead of leaving them alone.
    char name[VSEC_NAME_SIZE] = "old";
    VHANDLE ctx = 99;
    EXPECT_EQ(
        SECKFMGetCertifierCtx("acme.id", &wrong, nullptr, nullptr, name, &ctx, nullptr, nullptr),
        VERR_ID_BAD_PASSWORD);
    EXPECT_EQ(ctx, VNULLHANDLE);
    EXPECT_STREQ(name, "");

    std::string certifierName;
    const VHANDLE org = openCertifier("acme.id", "org-pass", &certifierName);
    EXPECT_EQ(certifierName, "O=Acme");
    ASSERT_EQ(newUnit(org, "Sales", "sales.id"), VNOERROR);
    const VHANDLE sales = openCertifier("sales.id", nullptr, &certifierName);
    EXPECT_EQ(certifierName, "OU=Sales/O=Acme");
    // The registration server may be this server, named in any form.
    ASSERT_EQ(newServer(org, "Hub", "hub.id", kCreate | VREG_CREATE_ADDR, "CN=Hub/O=Acme"),
              VNOERROR);
    // Certified by the unit's context, not the organisation's, which puts OU=Sales into the name
    // and gives a chain of three certificates.
    ASSERT_EQ(newUser(sales, "Ann Lee", "ann.id", "user-pass", kCreate | VREG_CREATE_ADDR),
              VNOERROR);

    constexpr uint32_t hier = VREG_IDFLAG_HIERARCHICAL;
    // Day numbers of 15 March, 2, 10 and 30 years after the test's clock. From 2028 to 2036 is 8 *
    // 365 + 2 leap days = 2922 days, and from 2036 to 2056 is 20 * 365 + 5 = 7305.
    const uint32_t mar2028 = 2461846, mar2036 = 2464768, mar2056 = 2472073;
    struct Case {
        const char *file;
        const char *name;
        uint32_t kind, certified, flags, expiry;
    } const cases[] = {
        {"acme.id", "O=Acme", VSEC_IDKIND_ORGANISATION, 0,
         hier | VREG_IDFLAG_PASSWORD | VREG_IDFLAG_CERTIFIER, mar2056},
        {"sales.id", "OU=Sales/O=Acme", VSEC_IDKIND_UNIT, 1, hier | VREG_IDFLAG_CERTIFIER, mar2036},
        {"hub.id", "CN=Hub/O=Acme", VSEC_IDKIND_SERVER, 1, hier, mar2028},
        {"ann.id", "CN=Ann Lee/OU=Sales/O=Acme", VSEC_IDKIND_USER, 1, hier | VREG_IDFLAG_PASSWORD,
         mar2028},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(info(c.file, VREG_IDINFO_VERSION), 1u) << c.file;
        EXPECT_EQ(info(c.file, VREG_IDINFO_KIND), c.kind) << c.file;
        EXPECT_EQ(info(c.file, VREG_IDINFO_STRENGTH), 256u) << c.file;
        EXPECT_EQ(info(c.file, VREG_IDINFO_CERTIFIED), c.certified) << c.file;
        EXPECT_EQ(info(c.file, VREG_IDINFO_EXPIRY), c.expiry) << c.file;
        EXPECT_EQ(info(c.file, VREG_IDINFO_FLAGS), c.flags) << c.file;
        EXPECT_EQ(infoName(c.file), c.name);
    }
    // Eight bytes are too few for Ann's 27 with the terminator, and the two bytes of `word` are
    // too few for a 4-byte value.
    char small[8];
    uint16_t word = 0;
    EXPECT_EQ(REGGetIDInfo("ann.id", VREG_IDINFO_NAME, small, sizeof small), VERR_BUFFER_SMALL);
    EXPECT_EQ(REGGetIDInfo("ann.id", VREG_IDINFO_KIND, &word, sizeof word), VERR_BUFFER_SMALL);
    // Valid kinds run from 1 to 7, so 8 and 0 are the nearest values outside. The buffer would
    // hold a number, which leaves the kind as the reason for refusal.
    EXPECT_EQ(REGGetIDInfo("ann.id", 8, small, sizeof small), VERR_BAD_PARAM);
    EXPECT_EQ(REGGetIDInfo("ann.id", 0, small, sizeof small), VERR_BAD_PARAM);
    EXPECT_EQ(REGGetIDInfo("nobody.id", VREG_IDINFO_KIND, small, sizeof small), VERR_NOEXIST);

    // The address book holds the server and the person with their public certificates, which
    // verify against the organisation and carry the keys of the ID files.
    const auto servers = addressDocuments("Server");
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].at("ServerName"), "CN=Hub/O=Acme");
    EXPECT_EQ(servers[0].at("Domain"), "AcmeDomain");
    EXPECT_EQ(servers[0].at("Location"), "Rack 4");
    const auto people = addressDocuments("Person");
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].at("FullName"), "CN=Ann Lee/OU=Sales/O=Acme");
    EXPECT_EQ(people[0].at("ShortName"), "ann");
    EXPECT_EQ(people[0].at("MailServer"), "CN=Hub/O=Acme");

    IdPublic orgPublic;
    ASSERT_EQ(readIdPublic(path("acme.id"), orgPublic), VNOERROR);
    // The trusted root comes from the organisation's own file, not from Ann's chain, so the
    // verification below really shows that her chain leads to it.
    const TrustedCertifier trusted = chainRoot(orgPublic.chain);
    CertificateChain annChain;
    ASSERT_EQ(CertificateChain::fromText(people[0].at("Certificate"), annChain), VNOERROR);
    OpenedId ann;
    // The digest is made directly from the 9 bytes of the password, and it must open a file that
    // was created through the C call.
    ASSERT_EQ(openIdFile(path("ann.id"), passwordDigest("user-pass", 9), ann), VNOERROR);
    // One chain went through the address book as text, the other through the ID file; equal
    // encodings show that neither way changed it.
    EXPECT_EQ(annChain.encode(), ann.pub.chain.encode());
    Signature sig{};
    const auto message = test::bytesOf("approve");
    ASSERT_EQ(signBytes(ann, message, sig), VNOERROR);
    VerifiedHolder who;
    // Signed with the private key from the ID file and checked with the published certificate, so
    // it passes only when the two belong together.
    ASSERT_EQ(verifySignedBytes(message, sig, annChain, trusted, now, &who), VNOERROR);
    // The direct issuer is reported, not the organisation at the root.
    EXPECT_EQ(who.certifier, "OU=Sales/O=Acme");

    // The log records what a context certified.
    EXPECT_EQ(SECKFMFreeCertifierCtx(sales), VNOERROR);
    // A freed handle is recognised as invalid, so releasing it twice gives an error status.
    EXPECT_EQ(SECKFMFreeCertifierCtx(sales), VERR_INVALID_HANDLE);
    EXPECT_EQ(SECKFMFreeCertifierCtx(org), VNOERROR);
}

TEST_F(RegistrationTest, IdFilesAreCreatedExclusivelyUnlessOverwriteIsAsked) {
    ASSERT_EQ(newOrganisation("acme.id", nullptr), VNOERROR);
    const std::string first = readFile(path("acme.id"));
    EXPECT_EQ(newOrganisation("acme.id", "other"), VERR_EXISTS);
    // The refusal must leave the old file byte for byte; its keys could not be made again.
    EXPECT_EQ(readFile(path("acme.id")), first);
    ASSERT_EQ(newOrganisation("acme.id", "other", kCreate | VREG_OVERWRITE_IDFILE), VNOERROR);
    EXPECT_NE(readFile(path("acme.id")), first);
    const VHANDLE org = openCertifier("acme.id", "other");

    // A second server document of one name needs VREG_OVERWRITE_ADDR; without it nothing is made.
    ASSERT_EQ(newServer(org, "Hub", "hub.id", kCreate | VREG_CREATE_ADDR), VNOERROR);
    // Names are compared without regard to case, so "hub" collides with "Hub" even though the ID
    // file name is a new one.
    EXPECT_EQ(newServer(org, "hub", "hub2.id", kCreate | VREG_CREATE_ADDR), VERR_EXISTS);
    EXPECT_FALSE(exists("hub2.id"));
    ASSERT_EQ(newServer(org, "Hub", "hub2.id", kCreate | VREG_CREATE_ADDR | VREG_OVERWRITE_ADDR),
              VNOERROR);
    const auto servers = addressDocuments("Server");
    // Overwriting replaces the document: still one server, now with the certificate from hub2.id.
    ASSERT_EQ(servers.size(), 1u);
    IdPublic second;
    ASSERT_EQ(readIdPublic(path("hub2.id"), second), VNOERROR);
    EXPECT_EQ(servers[0].at("Certificate"), second.chain.toText());

    // Nothing but the ID files and the address book is left behind (no temporary files).
    std::set<std::string> files;
    // Collected into a set because a directory is listed in no particular order.
    for (const auto &entry : std::filesystem::directory_iterator(data))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"acme.id", "hub.id", "hub2.id", "names.vsf"}));
    SECKFMFreeCertifierCtx(org);
}

TEST_F(RegistrationTest, BadRequestsAreRefusedBeforeAnythingIsWritten) {
    ASSERT_EQ(newOrganisation("acme.id", nullptr), VNOERROR);
    const VHANDLE org = openCertifier("acme.id", nullptr);
    // One byte more than the longest location allowed.
    const std::string longText(VREG_LOCATION_MAX + 1, 'x');
    // The calls are stored and run later in the loop, so x.id can be looked for after each one.
    // Apart from the empty file name, each case names x.id as its target. The password case, for
    // example, offers 7 characters where 8 are required.
    struct Case {
        const char *what;
        std::function<VSTATUS()> call;
        VSTATUS status;
    } const cases[] = {
        {"no ID file flag", [] { return newOrganisation("x.id", nullptr, VREG_CREATE_ADDR); },
         VERR_BAD_PARAM},
        {"no ID file name", [] { return newOrganisation("", nullptr); }, VERR_BAD_PARAM},
        {"organisation with '/'",
         [] {
             // Called directly because newOrganisation fixes the name to "Acme".
             return REGNewCertifier(0, VSEC_IDKIND_ORGANISATION, nullptr, nullptr, "Ac/me", nullptr,
                                    nullptr, "x.id", nullptr, nullptr, nullptr, nullptr, nullptr,
                                    kCreate, 0, 0, nullptr, nullptr);
         },
         VERR_BAD_NAME},
        {"three-letter country", [] { return newOrganisation("x.id", nullptr, kCreate, "DEU"); },
         VERR_BAD_NAME},
        {"certifier kind 5",
         [] {
             return REGNewCertifier(0, 5, nullptr, nullptr, "Acme", nullptr, nullptr, "x.id",
                                    nullptr, nullptr, nullptr, nullptr, nullptr, kCreate, 0, 0,
                                    nullptr, nullptr);
         },
         VERR_BAD_PARAM},
        {"unit without certifier", [] { return newUnit(VNULLHANDLE, "Sales", "x.id"); },
         VERR_INVALID_HANDLE},
        {"server without certifier", [] { return newServer(VNULLHANDLE, "Hub", "x.id"); },
         VERR_INVALID_HANDLE},
        {"server name with a label", [&] { return newServer(org, "Hub/OU=Evil", "x.id"); },
         VERR_BAD_NAME},
        {"another registration server",
         [&] { return newServer(org, "Hub", "x.id", kCreate, "Other/Acme"); }, VERR_DB_NO_SERVER},
        {"client class 2", [&] { return newServer(org, "Hub", "x.id", kCreate, nullptr, 2); },
         VERR_BAD_PARAM},
        {"short password",
         [&] { return newUser(org, "Ann", "x.id", "1234567", kCreate, 0, "Berlin", 8); },
         VERR_ID_PASSWORD_SHORT},
        {"no password but a minimum",
         [&] { return newUser(org, "Ann", "x.id", nullptr, kCreate, 0, "Berlin", 1); },
         VERR_ID_PASSWORD_SHORT},
        {"location too long",
         [&] { return newUser(org, "Ann", "x.id", "pw", kCreate, 0, longText.c_str()); },
         VERR_BAD_PARAM},
        {"mail system 3", [&] { return newUser(org, "Ann", "x.id", "pw", kCreate, 3); },
         VERR_BAD_PARAM},
        {"unit with '/'",
         [&] {
             // newUser has no unit argument, so the full call is needed to pass "A/B".
             return REGNewWorkstationExtended(
                 org, 1, nullptr, "A/B", "Ann", nullptr, nullptr, nullptr, "x.id", nullptr, nullptr,
                 99, nullptr, nullptr, nullptr, nullptr, nullptr, kCreate, 0, nullptr, nullptr);
         },
         VERR_BAD_NAME},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), c.status) << c.what;
        EXPECT_FALSE(exists("x.id")) << c.what;
    }
    // The first case asked for an address-book document, yet not even an empty address book may
    // appear.
    EXPECT_FALSE(exists("names.vsf"));

    // Certifier contexts: only certifiers, only existing files, only future expiry dates.
    ASSERT_EQ(newServer(org, "Hub", "hub.id"), VNOERROR);
    vantra::test::writeFile(path("junk.id"), "not an ID file");
    VHANDLE ctx = VNULLHANDLE;
    // A sound ID file, but a server's, and servers cannot certify.
    EXPECT_EQ(
        SECKFMGetCertifierCtx("hub.id", nullptr, nullptr, nullptr, nullptr, &ctx, nullptr, nullptr),
        VERR_ID_NOT_CERTIFIER);
    EXPECT_EQ(SECKFMGetCertifierCtx("none.id", nullptr, nullptr, nullptr, nullptr, &ctx, nullptr,
                                    nullptr),
              VERR_NOEXIST);
    EXPECT_EQ(SECKFMGetCertifierCtx("junk.id", nullptr, nullptr, nullptr, nullptr, &ctx, nullptr,
                                    nullptr),
              VERR_ID_BAD_FILE);
    TIMEDATE past = now;
    // The fourth number counts days, so this is exactly one day before `now`.
    TimeDateAdjust(&past, 0, 0, 0, -1, 0, 0);
    EXPECT_EQ(
        SECKFMGetCertifierCtx("acme.id", nullptr, nullptr, &past, nullptr, &ctx, nullptr, nullptr),
        VERR_TIME_INVALID);
    // A wildcard names no moment, so it cannot count as lying in the future.
    TIMEDATE wildcard;
    TimeConstant(2, &wildcard);
    EXPECT_EQ(SECKFMGetCertifierCtx("acme.id", nullptr, nullptr, &wildcard, nullptr, &ctx, nullptr,
                                    nullptr),
              VERR_TIME_INVALID);
    // A password structure that SECKFMCreatePassword never filled is refused even though acme.id
    // has no password; a null pointer is the way to say there is none.
    VSECPASSWORD unfilled{};
    EXPECT_EQ(SECKFMGetCertifierCtx("acme.id", &unfilled, nullptr, nullptr, nullptr, &ctx, nullptr,
                                    nullptr),
              VERR_BAD_PARAM);
    // None of the six failed calls may have handed out a context.
    EXPECT_EQ(ctx, VNULLHANDLE);
    SECKFMFreeCertifierCtx(org);
}

TEST_F(RegistrationTest, AContextIssuesForItsOwnPeriodAndLogsWhatItCertified) {
    ASSERT_EQ(newOrganisation("acme.id", nullptr), VNOERROR);
    TIMEDATE expiry = now;
    // Thirty days from 2026-03-15 is 2026-04-14. This replaces the two years a server would
    // otherwise get.
    ASSERT_EQ(TimeDateAdjust(&expiry, 0, 0, 0, 30, 0, 0), VNOERROR);
    VHANDLE org = VNULLHANDLE;
    ASSERT_EQ(SECKFMGetCertifierCtx("acme.id", nullptr, "certify.log", &expiry, nullptr, &org,
                                    nullptr, nullptr),
              VNOERROR);
    ASSERT_EQ(newServer(org, "Hub", "hub.id"), VNOERROR);
    EXPECT_EQ(info("hub.id", VREG_IDINFO_EXPIRY), TimeExtractJulianDate(&expiry));
    // Read while the context is still open, so the entry has to be in the file as soon as the
    // registration returns.
    const std::string log = readFile(path("certify.log"));
    // The whole file is compared, so opening the context must not have logged a line of its own.
    EXPECT_EQ(log,
              "2026-03-15 10:00:00Z O=Acme certified server CN=Hub/O=Acme until "
              "2026-04-14 10:00:00Z (ID file " +
                  tidyPath(path("hub.id")) + ")\n");  // in the platform's form of paths
    SECKFMFreeCertifierCtx(org);
}

}  // namespace
}  // namespace vantra::identity
