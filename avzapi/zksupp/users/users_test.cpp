// Users and certifiers: name conversion and the names the library gives out, the order in
// which registrations are refused, and registrations that reach the platform with every
// argument in its place (seen in the ID files and address-book documents they write).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "vantra/vantra.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "zksess/library_fixture.h"
#include "zksupp/users/users.h"

namespace {

using zkapi_test::LibraryTest;

// Each test starts with an initialised library whose data directory is the fixture's settings
// directory, so the ID files and the address book that a test makes are found there by plain name.
class Users : public LibraryTest {
  protected:
    void SetUp() override {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before _ZKInit runs.
        std::ofstream(settings_.path() + "/VANTRA.INI")
            << "Directory=" << settings_.path() << "\nServerName=CN=Home/O=Org\n";
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    }

    // For checks on the file system itself; library calls take the plain name.
    std::string file(const std::string &name) const { return settings_.path() + "/" + name; }

    // Returns void because ASSERT_EQ needs that. The property call takes the address of the
    // number, so the value is passed through the parameter.
    static void setNumber(uint32_t code, uint32_t value) {
        ASSERT_EQ(ZKSetProperty(code, &value), ZKSUCCESS);
    }

    // A registration record writing `idFile` with a password.
    static USERREG record(const char *orgUnit, const char *idFile, uint32_t flags) {
        // Everything not set below stays null or zero, so a test changes only the fields it is
        // about. The minimum password length is 0.
        USERREG reg{};
        reg.orgUnit = orgUnit;
        reg.password = "secret-1";
        reg.idFile = idFile;
        reg.flags = ZKREGF_CREATE_IDFILE | flags;
        return reg;
    }

    // Registers the organisation certifier "O=Org" and makes it the session's certifier.
    void useCertifier() {
        // Kind 0 needs no certifier in the session, which makes it the starting point for all the
        // others. The password given to ZKUserSetCertifier below must be the one that record()
        // puts in.
        const USERREG reg = record("Org", "org.id", 0);
        ASSERT_EQ(ZKUserRegisterCertifier(&reg, 0, nullptr, nullptr), ZKSUCCESS);
        // The outputs start with wrong values, so the checks below fail if the call leaves one of
        // them unwritten.
        char name[ZKMAXLEN_USER_NAME] = "x";
        uint32_t hierarchical = 7, version = 7;
        ASSERT_EQ(ZKUserSetCertifier("org.id", "secret-1", nullptr, "certs.log", name,
                                     &hierarchical, &version),
                  ZKSUCCESS);
        // The name comes out without its label here, while property 7 of the same ID file gives
        // "O=Org".
        EXPECT_STREQ(name, "Org");
        EXPECT_EQ(hierarchical, 1u);
        EXPECT_EQ(version, 1u);
    }

    // Reads property 7, which the tests compare with the full labelled name. A failure is reported
    // with the file's name and gives an empty string, as a function that returns a value cannot
    // use ASSERT_EQ.
    static std::string idName(const char *idFile) {
        char name[ZKMAXLEN_USER_NAME] = {};
        EXPECT_EQ(ZKUserGetProperty(idFile, 7, name), ZKSUCCESS) << idFile;
        return name;
    }

    // The text items of the address-book document of that form whose key item holds `key`.
    static std::map<std::string, std::string> addressDocument(const char *form, const char *keyItem,
                                                              const std::string &key) {
        // Only these items are looked at. A test that compares the whole map also proves that none
        // of the other listed items has text, but an item outside this list goes unnoticed.
        static const char *const kItems[] = {
            "ServerName",      "Domain",     "Network",    "Administrator", "ServerTitle",
            "NetAddress",      "Location",   "Comment",    "FullName",      "ShortName",
            "InternetAddress", "MailSystem", "MailServer", "MailFile",      "MailAddress"};
        std::map<std::string, std::string> found;
        VHANDLE db = 0;
        // A missing address book gives an empty map, so the comparison in the test fails rather
        // than this helper.
        if (VSFDbOpen("names.vsf", &db) != VNOERROR) return found;
        TIMEDATE all, until;
        TimeConstant(2, &all);
        VHANDLE table = 0;
        EXPECT_EQ(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until),
                  VNOERROR);
        NOTEID id = 0;
        // IDScan starts afresh when `first` is true and goes on from `id` afterwards.
        // found.empty() is tested before the scan, so the loop ends with the first matching
        // document. The `continue` below still clears `first`, so a note that does not open cannot
        // restart the scan.
        for (VBOOL first = VTRUE; found.empty() && IDScan(table, first, &id); first = VFALSE) {
            VHANDLE note = 0;
            if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;
            char text[600];
            VSFItemGetText(note, "Form", text, sizeof text);
            // The form is compared at once because the next read uses the same buffer.
            const bool formMatches = std::string(text) == form;
            VSFItemGetText(note, keyItem, text, sizeof text);
            if (formMatches && key == text) {
                for (const char *item : kItems) {
                    // Empty items are left out, so a text that was not passed on is seen as a
                    // missing key.
                    if (VSFItemGetText(note, item, text, sizeof text) > 0) found[item] = text;
                }
            }
            // Reached for matching and other notes alike, so each opened note is closed before the
            // next one is opened.
            VSFNoteClose(note);
        }
        IDDestroyTable(table);
        VSFDbClose(db);
        return found;
    }
};

TEST_F(Users, ConvertsNamesBothWays) {
    struct Case {
        uint32_t mode;
        const char *name;
        const char *templ;
        const char *converted;
        const char *commonName;
        const char *unit1;
        const char *org;
    };
    // The second row gives an empty template, which must act like none. The fourth gives a flat
    // name, and the template supplies its unit and organisation: "Ann" with "OU=Sales/O=Org"
    // becomes "CN=Ann/OU=Sales/O=Org".
    const Case cases[] = {
        {1, "Srv/Org", nullptr, "CN=Srv/O=Org", "Srv", "", "Org"},
        {1, "Ann Lee/Sales/Org1", "", "CN=Ann Lee/OU=Sales/O=Org1", "Ann Lee", "Sales", "Org1"},
        {1, "cn=Ann/o=Org", nullptr, "CN=Ann/O=Org", "Ann", "", "Org"},
        {1, "Ann", "OU=Sales/O=Org", "CN=Ann/OU=Sales/O=Org", "Ann", "Sales", "Org"},
        {0, "CN=Ann Lee/OU=Sales/O=Org1", nullptr, "Ann Lee/Sales/Org1", "Ann Lee", "Sales",
         "Org1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so text left over from the buffer cannot pass for a result.
        char out[ZKMAXLEN_USER_NAME] = "junk";
        ZKNAMEPARTS parts;
        ASSERT_EQ(ZKUserConvertName(c.mode, c.name, c.templ, out, &parts), ZKSUCCESS);
        EXPECT_STREQ(out, c.converted);
        // The parts are compared with their lengths because no terminator follows them: in
        // "CN=Srv/O=Org" the common name runs on into "/O=Org".
        EXPECT_EQ(std::string(parts.commonName, parts.commonNameLength), c.commonName);
        // The unit needs a null test because some names have none, and a std::string must not be
        // built from a null pointer. Every case has a common name and an organisation, so those go
        // without the test.
        EXPECT_EQ(std::string(parts.orgUnit[0] ? parts.orgUnit[0] : "", parts.orgUnitLength[0]),
                  c.unit1);
        EXPECT_EQ(std::string(parts.org, parts.orgLength), c.org);
        // The parts point into the parsed name: the output for mode 1, the given name for 0.
        const char *parsed = c.mode == 1 ? out : c.name;
        EXPECT_GE(parts.commonName, parsed);
        EXPECT_LT(parts.commonName, parsed + std::strlen(parsed));
        EXPECT_EQ(parts.domainLength, 0u);
    }

    // Mode 0 with only the parts record fills the parts and converts nothing.
    ZKNAMEPARTS parts;
    const char *name = "CN=Srv/O=Org";
    ASSERT_EQ(ZKUserConvertName(0, name, nullptr, nullptr, &parts), ZKSUCCESS);
    // The three characters of "CN=" are skipped and the pointer lies in the caller's own string,
    // which shows that nothing was copied.
    EXPECT_EQ(parts.commonName, name + 3);
    EXPECT_EQ(parts.commonNameLength, 3u);
}

TEST_F(Users, RefusesConversionsItCannotDo) {
    struct Case {
        uint32_t mode;
        const char *name;
        bool withOut;
        uint32_t status;
    };
    // The empty name is refused before its mode matters. A missing output is refused only for mode
    // 1, which has to write there, and the last row is a name that the platform itself rejects,
    // reported as its error number.
    const Case cases[] = {
        {1, nullptr, true, ZKFAIL_NULL_PARAMETER}, {0, "", true, ZKFAIL_NULL_PARAMETER},
        {1, "Srv/Org", false, ZKFAIL_NO_ACTION},   {2, "Srv/Org", true, ZKFAIL_ILLEGAL_ENUM},
        {1, "CN=Srv/XX=Org", true, VERR_BAD_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        char out[ZKMAXLEN_USER_NAME] = "junk";
        ZKNAMEPARTS parts;
        // A value that no refusal would produce, so the check for 0 below proves that the record
        // was cleared and not just left alone.
        parts.flags = 99;
        EXPECT_EQ(ZKUserConvertName(c.mode, c.name, nullptr, c.withOut ? out : nullptr, &parts),
                  c.status);
        // In the case without an output buffer, `out` was never passed and still holds "junk".
        if (c.withOut) {
            EXPECT_STREQ(out, "");
        }
        EXPECT_EQ(parts.flags, 0u);
    }
}

TEST_F(Users, GivesNamesOutAbbreviatedUnderTheOption) {
    struct Case {
        const char *name;
        const char *abbreviated;
    };
    const Case cases[] = {
        {"CN=Ann Lee/OU=Sales/O=Org1", "Ann Lee/Sales/Org1"},
        {"Ann Lee/Sales/Org1", "Ann Lee/Sales/Org1"},
        {"O=Org", "Org"},
        {"Flat", "Flat"},
        // An unlabelled part keeps its place before a labelled one.
        {"Srv/O=Org", "Srv/Org"},
    };
    // One pointer serves all cases: setNumber changes the option in this same session, and
    // _FormatUsername reads it anew at each call.
    SESSION *session = currentSession();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The caller must provide the room, as _FormatUsername takes no size. The longest name
        // here has 26 characters and the result is never longer than the name.
        char out[64];
        _FormatUsername(session, c.name, out);
        EXPECT_STREQ(out, c.abbreviated);
        // With the option off, the name must come back unchanged, labels included.
        setNumber(ZKSESSION_ABBREVIATE_NAMES, 0);
        _FormatUsername(session, c.name, out);
        EXPECT_STREQ(out, c.name);
        // Restores the state the next case begins with. The first case relies on the option being
        // on from the start.
        setNumber(ZKSESSION_ABBREVIATE_NAMES, 1);
    }
}

TEST_F(Users, ForgettingTheCertifierAlwaysSucceeds) {
    // No certifier is set at this point, so clearing one is a success even when there is nothing
    // to release. An empty and a null file name mean the same.
    EXPECT_EQ(ZKUserSetCertifier("", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(ZKUserSetCertifier(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ZKSUCCESS);
    // Only clearing succeeds without a file: a name that is given must lead to an ID file, and the
    // platform's error number comes back when it does not.
    EXPECT_EQ(ZKUserSetCertifier("missing.id", "pw", nullptr, nullptr, nullptr, nullptr, nullptr),
              VERR_NOEXIST);
}

TEST_F(Users, RefusesRegistrationsInTheOrderOfItsChecks) {
    // Each text is one character over its limit, the shortest that must be refused.
    const std::string longLocation(ZKMAXLEN_USER_LOCATION + 1, 'l');
    const std::string longComment(ZKMAXLEN_USER_COMMENT + 1, 'c');
    const std::string longPassword(ZKMAXLEN_USER_PASSWORD + 1, 'p');
    enum Call { certifier, server, workstation };
    struct Case {
        const char *name;
        bool withCertifier;
        Call call;
        uint32_t kind;
        // A plain function pointer, so the lambdas in the table cannot capture. Each gets the
        // arguments by reference and spoils just what its case is about.
        void (*change)(USERREG &reg, const char *&required, uint32_t &mailKind, bool &noRecord);
        uint32_t status;
    };
    // Static because lambdas without captures can still use static variables. The strings also
    // have to live until the calls are made, as the records hold only pointers into them.
    static std::string sLocation, sComment, sPassword;
    sLocation = longLocation;
    sComment = longComment;
    sPassword = longPassword;
    // The cases named "before" carry two faults at once, and the expected status shows which check
    // runs first. With no certifier and too long a location, the answer is
    // ZKFAIL_INVALID_CERTIFIER, not ZKFAIL_OVERFLOW. Certifier kind 2 needs no certifier, so it
    // reaches the later checks without one.
    const Case cases[] = {
        {"no record", false, server, 0,
         [](USERREG &, const char *&, uint32_t &, bool &none) { none = true; },
         ZKFAIL_NULL_PARAMETER},
        {"required text missing before the certifier", false, server, 0,
         [](USERREG &, const char *&req, uint32_t &, bool &) { req = nullptr; },
         ZKFAIL_NULL_PARAMETER},
        {"required text empty", false, workstation, 0,
         [](USERREG &, const char *&req, uint32_t &, bool &) { req = ""; }, ZKFAIL_NULL_PARAMETER},
        {"certifier's unit missing", false, certifier, 1,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.orgUnit = ""; },
         ZKFAIL_NULL_PARAMETER},
        {"no certifier before the limits", false, server, 0,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.location = sLocation.c_str(); },
         ZKFAIL_INVALID_CERTIFIER},
        {"unit certifier needs a certifier", false, certifier, 1,
         [](USERREG &, const char *&, uint32_t &, bool &) {}, ZKFAIL_INVALID_CERTIFIER},
        {"minimum password length before the kind", false, certifier, 2,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.minPasswordLength = 32; },
         ZKFAIL_OVERFLOW},
        {"kind before the text limits", false, certifier, 2,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.location = sLocation.c_str(); },
         ZKFAIL_ILLEGAL_ENUM},
        {"server kind", true, server, 3, [](USERREG &, const char *&, uint32_t &, bool &) {},
         ZKFAIL_ILLEGAL_ENUM},
        {"mail kind", true, workstation, 0,
         [](USERREG &, const char *&, uint32_t &mail, bool &) { mail = 4; }, ZKFAIL_ILLEGAL_ENUM},
        {"location of 129", true, server, 0,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.location = sLocation.c_str(); },
         ZKFAIL_OVERFLOW},
        {"comment of 513", true, workstation, 0,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.comment = sComment.c_str(); },
         ZKFAIL_OVERFLOW},
        {"password of 33", true, certifier, 1,
         [](USERREG &r, const char *&, uint32_t &, bool &) { r.password = sPassword.c_str(); },
         ZKFAIL_OVERFLOW},
    };
    bool certifierSet = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set once and then kept for the remaining cases.
        if (c.withCertifier && !certifierSet) {
            useCertifier();
            certifierSet = true;
        }
        // Stops the test if a case without a certifier is added after one with it; such a case
        // would run with the certifier still set and check something else.
        ASSERT_EQ(c.withCertifier, certifierSet) << "cases without a certifier come first";
        // The record asks for an ID file, so a registration that got as far as the platform would
        // leave "refused.id" behind.
        USERREG reg = record("Unit", "refused.id", 0);
        // Stands for the server name or the user name. A certifier's required text is the record's
        // orgUnit, so its case empties that field and leaves this one alone.
        const char *required = "Name";
        uint32_t mailKind = 0;
        bool noRecord = false;
        c.change(reg, required, mailKind, noRecord);
        const USERREG *passed = noRecord ? nullptr : &reg;
        uint32_t status = 0;
        switch (c.call) {
            case certifier:
                status = ZKUserRegisterCertifier(passed, c.kind, nullptr, nullptr);
                break;
            case server:
                status = ZKUserRegisterServer(passed, c.kind, required, "Domain", nullptr, nullptr,
                                              nullptr);
                break;
            case workstation:
                status = ZKUserRegisterWorkstation(passed, c.kind, required, nullptr, nullptr,
                                                   mailKind, nullptr, nullptr, nullptr);
                break;
        }
        EXPECT_EQ(status, c.status);
        // The status alone would not show that the refusal came before the platform call; the
        // absent file does.
        EXPECT_FALSE(std::filesystem::exists(file("refused.id"))) << "the platform was called";
    }
}

TEST_F(Users, WidensTheRecordOfOlderCallers) {
    // Callers built before the fifth and sixth texts pass eight words.
    struct OldUserReg {
        // Must match the layout that registration.cpp reads, field for field; that struct is local
        // to its own file, so the test needs one of its own.
        const char *registrationServer, *orgUnit, *password, *idFile, *location, *comment;
        uint32_t flags, minPasswordLength;
    };
    // The interface version belongs to the session, so the one opened by SetUp has to end before
    // another can start with an older version.
    ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
    ASSERT_EQ(_ZKInit(0x30000, 0, 0, nullptr), ZKSUCCESS);
    const std::string longLocation(ZKMAXLEN_USER_LOCATION + 1, 'l');
    OldUserReg old{nullptr, "Old", "pw", "old.id", longLocation.c_str(), "c", ZKREGF_CREATE_IDFILE,
                   2};
    // The overflow proves that the fifth word was read as the location. Taken for the current
    // layout it would be text5, whose length no check looks at.
    EXPECT_EQ(ZKUserRegisterCertifier(reinterpret_cast<const USERREG *>(&old), 0, nullptr, nullptr),
              ZKFAIL_OVERFLOW);
    old.location = "Here";
    ASSERT_EQ(ZKUserRegisterCertifier(reinterpret_cast<const USERREG *>(&old), 0, nullptr, nullptr),
              ZKSUCCESS);
    // Shows that orgUnit and idFile were read from their old places and that the flag to write an
    // ID file got through.
    EXPECT_EQ(idName("old.id"), "O=Old");

    // Servers and workstations take the same record: its texts and flags land where they belong.
    char name[ZKMAXLEN_USER_NAME] = "";
    uint32_t hierarchical = 0, version = 0;
    ASSERT_EQ(
        ZKUserSetCertifier("old.id", "pw", nullptr, "certs.log", name, &hierarchical, &version),
        ZKSUCCESS);
    // The unit is empty, so the name has no unit part: "Srv1" under "O=Old" becomes
    // "CN=Srv1/O=Old". Location and comment are the two texts whose place differs between the
    // layouts.
    OldUserReg server{nullptr,
                      "",
                      "pw",
                      "srv.id",
                      "Basement",
                      "An old server",
                      ZKREGF_CREATE_IDFILE | ZKREGF_CREATE_ADDR,
                      2};
    ASSERT_EQ(ZKUserRegisterServer(reinterpret_cast<const USERREG *>(&server), 1, "Srv1", "Dom",
                                   nullptr, nullptr, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(idName("srv.id"), "CN=Srv1/O=Old");
    // NetAddress must be missing: the old record has no sixth text, so the widened one holds null
    // there.
    const std::map<std::string, std::string> serverItems{{"ServerName", "CN=Srv1/O=Old"},
                                                         {"Domain", "Dom"},
                                                         {"Location", "Basement"},
                                                         {"Comment", "An old server"}};
    EXPECT_EQ(addressDocument("Server", "ServerName", "CN=Srv1/O=Old"), serverItems);
    // Location and comment are empty this time and must not show up in the document.
    OldUserReg ann{
        nullptr, "Sales", "pw", "ann.id", "", "", ZKREGF_CREATE_IDFILE | ZKREGF_CREATE_ADDR, 2};
    ASSERT_EQ(ZKUserRegisterWorkstation(reinterpret_cast<const USERREG *>(&ann), 0, "Ann Lee",
                                        "alee", nullptr, 3, nullptr, nullptr, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(idName("ann.id"), "CN=Ann Lee/OU=Sales/O=Old");
    // Mail kind 3 goes to the platform as VREG_MAIL_NONE, so the document holds 99 and not the
    // caller's 3.
    const std::map<std::string, std::string> annItems{
        {"FullName", "CN=Ann Lee/OU=Sales/O=Old"}, {"ShortName", "alee"}, {"MailSystem", "99"}};
    EXPECT_EQ(addressDocument("Person", "FullName", "CN=Ann Lee/OU=Sales/O=Old"), annItems);
}

TEST_F(Users, RegistersWithEveryArgumentInItsPlace) {
    useCertifier();
    EXPECT_EQ(idName("org.id"), "O=Org");
    uint32_t kind = 0;
    ASSERT_EQ(ZKUserGetProperty("org.id", 2, &kind), ZKSUCCESS);
    EXPECT_EQ(kind, uint32_t(VSEC_IDKIND_ORGANISATION));
    // An unknown property and a missing result pointer are refused with different statuses,
    // although the ID file exists in both calls.
    EXPECT_EQ(ZKUserGetProperty("org.id", 8, &kind), ZKFAIL_INVALID_PROPERTY);
    EXPECT_EQ(ZKUserGetProperty("org.id", 1, nullptr), ZKFAIL_NULL_PARAMETER);

    // A unit certifier below the session's certifier; the local-server name is this machine.
    const char local[] = "Here/Org";
    // The name is set in one case and used below in another, so the registration works only if the
    // comparison ignores case and the platform gets an empty server name.
    ASSERT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, local), ZKSUCCESS);
    USERREG unit = record("Sales", "sales.id", 0);
    unit.registrationServer = "HERE/ORG";
    ASSERT_EQ(ZKUserRegisterCertifier(&unit, 1, nullptr, "a remark"), ZKSUCCESS);
    // The unit stands below the session's certifier, which shows that its context was passed on
    // for kind 1.
    EXPECT_EQ(idName("sales.id"), "OU=Sales/O=Org");

    // Another registration server is the platform's to refuse.
    USERREG elsewhere = record("", "elsewhere.id", 0);
    elsewhere.registrationServer = "Other/Org";
    // All the library's own checks pass here, and the name is not the local one, so it goes out
    // unchanged. The status is the platform's error number, not one of the library's.
    EXPECT_EQ(ZKUserRegisterServer(&elsewhere, 0, "Srv9", "Dom", nullptr, nullptr, nullptr),
              VERR_DB_NO_SERVER);

    USERREG srv = record("", "srv.id", ZKREGF_CREATE_ADDR);
    // No item in the document may hold this text; the comparison of the whole map below would show
    // it under any of the listed names.
    srv.text5 = "not for servers";
    srv.text6 = "srv.example.net";
    srv.location = "Basement";
    srv.comment = "The first server";
    ASSERT_EQ(ZKUserRegisterServer(&srv, 1, "Srv1", "Dom", "Net", "Ann Lee/Org", "Title"),
              ZKSUCCESS);
    EXPECT_EQ(idName("srv.id"), "CN=Srv1/O=Org");
    // Every argument has a text of its own, so two that were swapped on the way to the platform
    // would end up under the wrong item. text6 is the one that becomes NetAddress.
    const std::map<std::string, std::string> serverItems{{"ServerName", "CN=Srv1/O=Org"},
                                                         {"Domain", "Dom"},
                                                         {"Network", "Net"},
                                                         {"Administrator", "Ann Lee/Org"},
                                                         {"ServerTitle", "Title"},
                                                         {"NetAddress", "srv.example.net"},
                                                         {"Location", "Basement"},
                                                         {"Comment", "The first server"}};
    EXPECT_EQ(addressDocument("Server", "ServerName", "CN=Srv1/O=Org"), serverItems);

    USERREG ann = record("Sales", "ann.id", ZKREGF_CREATE_ADDR);
    // The Internet address and the mail address differ on purpose, as do the mail server and the
    // mail file, so that an exchange of neighbouring arguments shows.
    ASSERT_EQ(ZKUserRegisterWorkstation(&ann, 0, "Ann Lee", "alee", "ann@example.net", 1,
                                        "Srv1/Org", "mail/alee.vsf", "ann@mail.example.net"),
              ZKSUCCESS);
    EXPECT_EQ(idName("ann.id"), "CN=Ann Lee/OU=Sales/O=Org");
    // Mail kind 1 is stored as "1": kinds below 3 pass through without a change.
    const std::map<std::string, std::string> annItems{{"FullName", "CN=Ann Lee/OU=Sales/O=Org"},
                                                      {"ShortName", "alee"},
                                                      {"InternetAddress", "ann@example.net"},
                                                      {"MailSystem", "1"},
                                                      {"MailServer", "Srv1/Org"},
                                                      {"MailFile", "mail/alee.vsf"},
                                                      {"MailAddress", "ann@mail.example.net"}};
    EXPECT_EQ(addressDocument("Person", "FullName", "CN=Ann Lee/OU=Sales/O=Org"), annItems);

    // Mail kind 3: a user without mail; the mail texts are not passed on.
    USERREG bob = record("", "bob.id", ZKREGF_CREATE_ADDR | ZKREGF_CREATE_MAILFILE);
    // The mail texts are given and the flag for a mail file is set, so their absence below is the
    // library's doing. The null short name goes out as an empty text and leaves no ShortName item.
    ASSERT_EQ(ZKUserRegisterWorkstation(&bob, 2, "Bob", nullptr, nullptr, 3, "Srv1/Org",
                                        "mail/bob.vsf", "bob@example.net"),
              ZKSUCCESS);
    const std::map<std::string, std::string> bobItems{{"FullName", "CN=Bob/O=Org"},
                                                      {"MailSystem", "99"}};
    EXPECT_EQ(addressDocument("Person", "FullName", "CN=Bob/O=Org"), bobItems);
}

}  // namespace
