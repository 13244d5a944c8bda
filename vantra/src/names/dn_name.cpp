/*
 * Splits a name into views over the caller's text and joins them again with or without labels.
 * dnParseName settles whether the name is flat, cuts off a domain, splits the rest at '/' and
 * reads the components by label or by position. A name still without an organisation is then
 * completed from the template, which goes through the same splitting and reading. Parsing copies
 * no text, so a DnName may be used only while its name and template exist, and after an error it
 * may be partly filled.
 */
#include "names/dn_name.h"

#include <vector>

#include "vantra/vstatus.h"

namespace vantra {

namespace {

enum class Label { None, CommonName, OrgUnit, Org, Country };

struct Component {
    Label label;
    std::string_view value;
};

// Only `text` is folded, so `prefix` must be given in upper case. The folding covers ASCII letters
// and does not depend on the locale.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A prefix that is not in the table is no label: "X=1" is an unlabelled component that keeps its
// full text. "CN=" alone gives a label with an empty value, which readLabelled refuses.
Component readComponent(std::string_view text) {
    static constexpr struct {
        std::string_view prefix;
        Label label;
    } kLabels[] = {{"CN=", Label::CommonName},
                   {"OU=", Label::OrgUnit},
                   {"O=", Label::Org},
                   {"C=", Label::Country}};
    for (const auto &l : kLabels)
        if (startsWithNoCase(text, l.prefix)) return {l.label, text.substr(l.prefix.size())};
    return {Label::None, text};
}

// Splits at '/'; false when a component is empty.
bool splitComponents(std::string_view text, std::vector<Component> &out) {
    for (;;) {
        const std::size_t slash = text.find('/');
        // Without a further slash this takes the rest of the text. "Ann/" leaves an empty rest
        // after its slash, so a trailing slash is refused like a doubled one.
        const std::string_view part = text.substr(0, slash);
        if (part.empty()) return false;
        out.push_back(readComponent(part));
        if (slash == std::string_view::npos) return true;
        text.remove_prefix(slash + 1);
    }
}

// A single label is enough to choose the labelled reading, which then refuses the unlabelled
// components: "CN=Ann/Org" fails there.
bool anyLabelled(const std::vector<Component> &components) {
    for (const Component &c : components)
        if (c.label != Label::None) return true;
    return false;
}

// The limit holds for the sum of a name's own units and those added from a template.
bool addOrgUnit(DnName &name, std::string_view unit) {
    if (name.orgUnitCount == VDN_MAX_ORG_UNITS) return false;
    name.orgUnits[static_cast<std::size_t>(name.orgUnitCount++)] = unit;
    return true;
}

// Labelled components in the order CN, OU (up to four), O, C; each optional, C only after O.
bool readLabelled(const std::vector<Component> &components, DnName &out) {
    // The label before the current one is all the state the order needs; None means that nothing
    // has been read yet.
    Label last = Label::None;
    for (const Component &c : components) {
        if (c.value.empty()) return false;
        switch (c.label) {
            case Label::CommonName:
                if (last != Label::None) return false;
                out.commonName = c.value;
                break;
            case Label::OrgUnit:
                // A unit may follow another unit, the only label that may repeat.
                if (last != Label::None && last != Label::CommonName && last != Label::OrgUnit)
                    return false;
                if (!addOrgUnit(out, c.value)) return false;
                break;
            case Label::Org:
                // The organisation may come first or follow a common name or unit, but not a
                // second organisation or a country.
                if (last == Label::Org || last == Label::Country) return false;
                out.org = c.value;
                break;
            case Label::Country:
                if (last != Label::Org) return false;
                out.country = c.value;
                break;
            case Label::None:
                return false;  // a name is either labelled throughout or not at all
        }
        last = c.label;
    }
    return true;
}

bool isTwoLetters(std::string_view text) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return text.size() == 2 && letter(text[0]) && letter(text[1]);
}

// Organisational components by position, highest last: [units.../] organisation [/ country].
// A last component of two letters after an organisation is a country.
bool readOrganisational(const std::vector<Component> &components, std::size_t first, DnName &out) {
    std::size_t end = components.size();
    // In "Ann/Org/DE" with `first` 1, two components remain: "DE" becomes the country, "Org" the
    // organisation, and no units are left. In "Srv/DE" only one remains, so "DE" is the
    // organisation.
    if (end - first >= 2 && isTwoLetters(components[end - 1].value))
        out.country = components[--end].value;
    out.org = components[--end].value;
    for (std::size_t i = first; i < end; ++i)
        if (!addOrgUnit(out, components[i].value)) return false;
    return true;
}

// The template: the organisational part of a name (a common name in it is ignored).
bool readTemplate(std::string_view templ, DnName &out) {
    std::vector<Component> components;
    if (!splitComponents(templ, components)) return false;
    if (anyLabelled(components)) {
        if (!readLabelled(components, out)) return false;
    } else if (!readOrganisational(components, 0, out)) {
        return false;
    }
    return !out.org.empty();
}

// The template's units follow the name's own, keeping the order from the common name outwards:
// "CN=Ann/OU=Dev" with "OU=Sales/O=Org" gets the units Dev, Sales.
bool completeFromTemplate(std::string_view templ, DnName &name) {
    DnName context;
    if (!readTemplate(templ, context)) return false;
    for (int i = 0; i < context.orgUnitCount; ++i)
        if (!addOrgUnit(name, context.orgUnits[static_cast<std::size_t>(i)])) return false;
    name.org = context.org;
    // Overwrites nothing, because neither reader accepts a country without an organisation and
    // this runs only when the organisation is empty.
    name.country = context.country;
    name.fromTemplate = true;
    return true;
}

// The slash goes in front of a part and only after earlier text, so skipped parts leave no stray
// separators.
void appendPart(std::string &text, std::string_view label, std::string_view value) {
    if (value.empty()) return;
    if (!text.empty()) text += '/';
    text += label;
    text += value;
}

std::string joinParts(const DnName &name, bool labelled) {
    if (name.flat) return std::string(name.whole);
    auto label = [labelled](std::string_view l) { return labelled ? l : std::string_view(); };
    std::string text;
    appendPart(text, label("CN="), name.commonName);
    for (int i = 0; i < name.orgUnitCount; ++i)
        appendPart(text, label("OU="), name.orgUnits[static_cast<std::size_t>(i)]);
    appendPart(text, label("O="), name.org);
    appendPart(text, label("C="), name.country);
    if (!name.domain.empty()) {
        text += '@';
        text += name.domain;
    }
    return text;
}

}  // namespace

VSTATUS dnParseName(std::string_view name, std::string_view templ, DnName &out) {
    // Clears whatever an earlier parse left, since the readers add units to the existing count.
    out = DnName{};
    if (name.empty()) return VERR_BAD_NAME;
    const bool hierarchical = name.find('/') != std::string_view::npos ||
                              readComponent(name).label != Label::None || !templ.empty();
    if (!hierarchical) {
        out.flat = true;
        out.whole = name;
        return VNOERROR;
    }
    // A domain ends the last component: "CN=Ann/O=Org@Mail".
    const std::size_t lastSlash = name.rfind('/');
    const std::size_t at = name.rfind('@');
    // An '@' before the last slash belongs to its component: "a@b/Org" has the common name "a@b"
    // and no domain.
    if (at != std::string_view::npos && (lastSlash == std::string_view::npos || at > lastSlash)) {
        out.domain = name.substr(at + 1);
        name = name.substr(0, at);
        if (out.domain.empty()) return VERR_BAD_NAME;
    }
    std::vector<Component> components;
    if (!splitComponents(name, components)) return VERR_BAD_NAME;
    if (anyLabelled(components)) {
        if (!readLabelled(components, out)) return VERR_BAD_NAME;
    } else {
        out.positional = true;
        out.commonName = components[0].value;
        // A lone component is just the common name; it gets here only with a template or after its
        // domain was cut off.
        if (components.size() > 1 && !readOrganisational(components, 1, out)) return VERR_BAD_NAME;
    }
    // Without a template a missing organisation is accepted, so "CN=Ann" is a valid name.
    if (out.org.empty() && !templ.empty() && !completeFromTemplate(templ, out))
        return VERR_BAD_NAME;
    return VNOERROR;
}

std::string dnCanonicalText(const DnName &name) {
    return joinParts(name, true);
}

std::string dnAbbreviatedText(const DnName &name) {
    return joinParts(name, false);
}

}  // namespace vantra
