// Distinguished names: both conversions over a table of forms, bounded output, and the
// component record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "vantra/vnames.h"
#include "vantra/vstatus.h"

namespace {

// One input with the result of both conversions. The status applies to both calls, and a refused
// name expects "" because the calls empty the buffer.
struct NameCase {
    const char *name;
    const char *templ;
    VSTATUS status;
    const char *canonical;
    const char *abbreviated;
};

// The rows sit on the edges of the rules. Four organisational units pass and a fifth fails;
// "Admin" with the template "OU=Sales" fails because that template brings no organisation;
// "CN=Ann/C=DE" fails because a country needs an organisation before it.
const NameCase kNames[] = {
    {"Srv/Org", nullptr, VNOERROR, "CN=Srv/O=Org", "Srv/Org"},
    {"Ann Lee/Sales/Org1", nullptr, VNOERROR, "CN=Ann Lee/OU=Sales/O=Org1", "Ann Lee/Sales/Org1"},
    {"CN=Ann Lee/OU=Sales/O=Org1", nullptr, VNOERROR, "CN=Ann Lee/OU=Sales/O=Org1",
     "Ann Lee/Sales/Org1"},
    {"cn=Srv/ou=Dev/o=Org/c=de", nullptr, VNOERROR, "CN=Srv/OU=Dev/O=Org/C=de", "Srv/Dev/Org/de"},
    {"A/U1/U2/U3/U4/Org", nullptr, VNOERROR, "CN=A/OU=U1/OU=U2/OU=U3/OU=U4/O=Org",
     "A/U1/U2/U3/U4/Org"},
    {"A/U1/U2/U3/U4/U5/Org", nullptr, VERR_BAD_NAME, "", ""},
    // A last component of two letters is a country only after an organisation.
    {"Ann/Org/DE", nullptr, VNOERROR, "CN=Ann/O=Org/C=DE", "Ann/Org/DE"},
    {"Srv/DE", nullptr, VNOERROR, "CN=Srv/O=DE", "Srv/DE"},
    {"Ann/Org/DEU", nullptr, VNOERROR, "CN=Ann/OU=Org/O=DEU", "Ann/Org/DEU"},
    {"Ann Lee/Org1@Mail", nullptr, VNOERROR, "CN=Ann Lee/O=Org1@Mail", "Ann Lee/Org1@Mail"},
    {"OU=Sales/O=Org", nullptr, VNOERROR, "OU=Sales/O=Org", "Sales/Org"},
    {"CN=Ann", nullptr, VNOERROR, "CN=Ann", "Ann"},
    // Flat names stay as they are without a template.
    {"Admin", nullptr, VNOERROR, "Admin", "Admin"},
    {"ann@example.com", "", VNOERROR, "ann@example.com", "ann@example.com"},
    // A template completes a name that has no organisation, and only such a name.
    {"Admin", "O=Org", VNOERROR, "CN=Admin/O=Org", "Admin/Org"},
    {"Admin", "Sales/Org1/DE", VNOERROR, "CN=Admin/OU=Sales/O=Org1/C=DE", "Admin/Sales/Org1/DE"},
    {"CN=Ann/OU=Dev", "CN=Boss/OU=Sales/O=Org", VNOERROR, "CN=Ann/OU=Dev/OU=Sales/O=Org",
     "Ann/Dev/Sales/Org"},
    {"Ann/Org", "O=Other", VNOERROR, "CN=Ann/O=Org", "Ann/Org"},
    {"Admin", "OU=Sales", VERR_BAD_NAME, "", ""},
    // Names are KMBCS: the multi-byte character's bytes never look like a separator.
    {"\x10\xB3\xC0\x01\x94/Org", nullptr, VNOERROR, "CN=\x10\xB3\xC0\x01\x94/O=Org",
     "\x10\xB3\xC0\x01\x94/Org"},
    // Malformed names.
    {"", nullptr, VERR_BAD_NAME, "", ""},
    {"Ann//Org", nullptr, VERR_BAD_NAME, "", ""},
    {"Ann/", nullptr, VERR_BAD_NAME, "", ""},
    {"CN=Ann/Org", nullptr, VERR_BAD_NAME, "", ""},
    {"O=Org/CN=Ann", nullptr, VERR_BAD_NAME, "", ""},
    {"CN=Ann/C=DE", nullptr, VERR_BAD_NAME, "", ""},
    {"CN=/O=Org", nullptr, VERR_BAD_NAME, "", ""},
    {"Ann/Org@", nullptr, VERR_BAD_NAME, "", ""},
};

TEST(DistinguishedNames, CanonicalAndAbbreviatedForms) {
    for (const NameCase &c : kNames) {
        // Names the row in a failure message; a null template needs its own text because it cannot
        // be appended to a std::string.
        SCOPED_TRACE(std::string(c.name) + " / " + (c.templ ? c.templ : "(none)"));
        char out[256];
        // A length that no row expects, so a first call that leaves it unwritten is noticed.
        uint16_t length = 99;
        EXPECT_EQ(DNCanonicalize(0, c.templ, c.name, out, sizeof out, &length), c.status);
        EXPECT_STREQ(out, c.canonical);
        // For refused rows the expected text is empty, so this also checks that the length was set
        // to 0.
        EXPECT_EQ(length, std::strlen(c.canonical));
        EXPECT_EQ(DNAbbreviate(0, c.templ, c.name, out, sizeof out, &length), c.status);
        EXPECT_STREQ(out, c.abbreviated);
        EXPECT_EQ(length, std::strlen(c.abbreviated));
    }
}

TEST(DistinguishedNames, ResultThatDoesNotFitWritesNothingBeyondTheBuffer) {
    // "CN=Srv/O=Org" is 12 characters: it needs 13 bytes with its NUL.
    for (uint16_t size : {0, 1, 12, 13}) {
        char buffer[20];
        // The fill character marks the bytes that the call has not touched.
        std::memset(buffer, '#', sizeof buffer);
        uint16_t length = 99;
        const VSTATUS status = DNCanonicalize(0, nullptr, "Srv/Org", buffer, size, &length);
        if (size == 13) {
            EXPECT_EQ(status, VNOERROR);
            EXPECT_STREQ(buffer, "CN=Srv/O=Org");
            EXPECT_EQ(length, 12);
        } else {
            EXPECT_EQ(status, VERR_BUFFER_SMALL) << size;
            EXPECT_EQ(length, 0);
            // With size 0 there is no room even for the NUL; the loop below then starts at index 0
            // and demands that the whole buffer is unchanged.
            if (size > 0) {
                EXPECT_EQ(buffer[0], '\0');
            }
        }
        // Starts at the first byte the call was not given. For size 13 that is the one right after
        // the NUL at index 12.
        for (std::size_t i = size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << size;
    }
}

// Turns a null component into an empty view, so absent parts can be compared with "" and text is
// read only up to its given length.
std::string_view part(const char *text, uint32_t length) {
    return text ? std::string_view(text, length) : std::string_view();
}

TEST(DistinguishedNames, ParseGivesComponentsInsideTheName) {
    // An array rather than a pointer, because the checks below compute positions from its size.
    const char name[] = "CN=Ann Lee/OU=Dev/OU=Sales/O=Org1/C=DE@Mail";
    // Left uninitialised on purpose of the checks below: DNParse clears the record before filling
    // it, which is what makes the unused unit slots null.
    VDNCOMPONENTS c;
    ASSERT_EQ(DNParse(0, nullptr, name, &c, sizeof c), VNOERROR);
    EXPECT_EQ(c.flags, uint32_t{VDNF_FOREIGN});
    EXPECT_EQ(part(c.commonName, c.commonNameLength), "Ann Lee");
    EXPECT_EQ(part(c.orgUnit[0], c.orgUnitLength[0]), "Dev");
    EXPECT_EQ(part(c.orgUnit[1], c.orgUnitLength[1]), "Sales");
    EXPECT_EQ(c.orgUnit[2], nullptr);
    EXPECT_EQ(c.orgUnitLength[3], 0u);
    EXPECT_EQ(part(c.org, c.orgLength), "Org1");
    EXPECT_EQ(part(c.country, c.countryLength), "DE");
    EXPECT_EQ(part(c.domain, c.domainLength), "Mail");
    // Three characters on, past "CN=".
    EXPECT_EQ(c.commonName, name + 3);  // not a copy
    // The size includes the NUL, so stepping back 5 bytes lands on the 'M' of "Mail".
    EXPECT_EQ(c.domain, name + sizeof name - 5);
}

TEST(DistinguishedNames, ParseFlags) {
    // Shared by the rows that use a template, so that the returned organisation can be compared
    // with it by address.
    const char templ[] = "OU=Sales/O=Org1";
    // The rows cover labelled, positional and flat names, then completion of a positional and of a
    // labelled name. An empty `org` stands for a null component.
    const struct {
        const char *name;
        const char *templ;
        uint32_t flags;
        const char *commonName;
        const char *org;
    } cases[] = {
        {"CN=Srv/O=Org", nullptr, 0, "Srv", "Org"},
        {"Ann Lee/Sales/Org1", nullptr, VDNF_CN_OU_RELATIVE, "Ann Lee", "Org1"},
        {"Admin", nullptr, VDNF_NONDISTING, "Admin", ""},
        {"Admin", templ, VDNF_CN_OU_RELATIVE | VDNF_O_C_RELATIVE, "Admin", "Org1"},
        {"CN=Ann", templ, VDNF_O_C_RELATIVE, "Ann", "Org1"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        VDNCOMPONENTS c;
        ASSERT_EQ(DNParse(0, t.templ, t.name, &c, sizeof c), VNOERROR);
        EXPECT_EQ(c.flags, t.flags);
        EXPECT_EQ(part(c.commonName, c.commonNameLength), t.commonName);
        EXPECT_EQ(part(c.org, c.orgLength), t.org);
        // "OU=Sales/O=" is 11 characters long, so the organisation must start at offset 11. Both
        // names with a template lack an organisation of their own, so it can come only from there.
        if (t.templ && c.org) {
            EXPECT_EQ(c.org, t.templ + 11) << "points into the template";
        }
    }
}

TEST(DistinguishedNames, ParseRefusals) {
    VDNCOMPONENTS c;
    // A recognisable pattern, so the next check can tell an untouched record from a cleared one.
    std::memset(&c, 0x5A, sizeof c);
    EXPECT_EQ(DNParse(0, nullptr, "Srv/Org", &c, sizeof c - 1), VERR_BUFFER_SMALL);
    EXPECT_EQ(c.flags, 0x5A5A5A5Au) << "a too-small record is not touched";
    // This refusal comes after the record was cleared, unlike the size check above, so the pattern
    // must be gone: null pointers and no flags.
    EXPECT_EQ(DNParse(0, nullptr, "Ann//Org", &c, sizeof c), VERR_BAD_NAME);
    EXPECT_EQ(c.commonName, nullptr);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(DNParse(0, nullptr, nullptr, &c, sizeof c), VERR_BAD_PARAM);
}

}  // namespace
