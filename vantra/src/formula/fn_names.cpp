// @UserName and @Name: name forms through the platform's name calls.
#include <string>

#include "formula/builtin.h"
#include "formula/hooks.h"
#include "vantra/vnames.h"

namespace vantra::formula {

namespace {

Value userName(Context &ctx, const Value *, uint32_t) {
    const UserNameSource source = userNameSource();
    return source ? ctx.text(source()) : Value();
}

// One name in the form `action` asks for; nothing when the name has no such part. A name the
// platform cannot read is left as it is for [ABBREVIATE] and [CANONICALIZE].
std::string nameForm(const std::string &action, const std::string &name) {
    char out[1024];
    uint16_t length = 0;
    if (action == "CANONICALIZE" || action == "ABBREVIATE") {
        const VSTATUS s = action == "CANONICALIZE"
                              ? DNCanonicalize(0, nullptr, name.c_str(), out, sizeof out, &length)
                              : DNAbbreviate(0, nullptr, name.c_str(), out, sizeof out, &length);
        return s == 0 ? std::string(out, length) : name;
    }
    VDNCOMPONENTS parts{};
    if (DNParse(0, nullptr, name.c_str(), &parts, sizeof parts) != 0) return {};
    auto text = [](const char *p, uint32_t n) { return p ? std::string(p, n) : std::string(); };
    if (action == "CN") return text(parts.commonName, parts.commonNameLength);
    if (action == "O") return text(parts.org, parts.orgLength);
    if (action == "C") return text(parts.country, parts.countryLength);
    if (action == "OU1" || action == "OU") return text(parts.orgUnit[0], parts.orgUnitLength[0]);
    if (action == "OU2") return text(parts.orgUnit[1], parts.orgUnitLength[1]);
    if (action == "OU3") return text(parts.orgUnit[2], parts.orgUnitLength[2]);
    if (action == "OU4") return text(parts.orgUnit[3], parts.orgUnitLength[3]);
    return {};
}

Value name(Context &ctx, const Value *args, uint32_t) {
    if (args[0].type() != ValueType::Text || args[0].count() != 1 ||
        args[1].type() != ValueType::Text)
        return typeError();
    const std::string action = upperCase(args[0].textAt(0));
    static constexpr const char *kActions[] = {"CANONICALIZE", "ABBREVIATE", "CN",  "O",   "C",
                                               "OU",           "OU1",        "OU2", "OU3", "OU4"};
    bool known = false;
    for (const char *a : kActions) known = known || action == a;
    if (!known) return Value::error("Unknown @Name action");
    ListBuilder out(ctx, ValueType::Text, args[1].count());
    for (uint32_t i = 0; i < args[1].count(); ++i) {
        // The name calls take NUL-terminated text: a name holding a NUL is cut there.
        const std::string n(args[1].textAt(i));
        out.pushText(arenaText(ctx.arena(), nameForm(action, n.c_str())));
    }
    return out.finish();
}

}  // namespace

void addNameBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::UserName)] = userName;
    t[static_cast<uint8_t>(Fn::Name)] = name;
}

}  // namespace vantra::formula
