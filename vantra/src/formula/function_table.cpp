/*
 * Looks up @functions by name or by compiled code in one constant table, and checks an argument
 * count against the row found. Lookup by name scans the table first and then a short list of other
 * spellings; a match there goes through the code index and so ends at the same row as the main
 * name. The index is built from the table at compile time, so a new row reaches both lookups with
 * no further step. An enum value without a row is unknown to both.
 */
#include "formula/function_table.h"
#include "runtime/ascii_case.h"

#include <array>

namespace vantra::formula {

namespace {

constexpr uint8_t V = kVariadic;

// clang-format off
constexpr FunctionInfo kFunctions[] = {
    {Fn::All, "@All", 0, 0, false},
    {Fn::True, "@True", 0, 0, false},
    {Fn::False, "@False", 0, 0, false},
    {Fn::Yes, "@Yes", 0, 0, false},
    {Fn::No, "@No", 0, 0, false},
    {Fn::Success, "@Success", 0, 0, false},
    {Fn::Nothing, "@Nothing", 0, 0, false},
    {Fn::NewLine, "@NewLine", 0, 0, false},

    {Fn::If, "@If", 3, V, true},
    {Fn::Do, "@Do", 1, V, true},
    {Fn::While, "@While", 1, V, true},
    {Fn::DoWhile, "@DoWhile", 1, V, true},
    {Fn::For, "@For", 3, V, true},
    {Fn::Return, "@Return", 1, 1, false},
    {Fn::IfError, "@IfError", 2, 2, true},

    {Fn::Error, "@Error", 0, 0, false},
    {Fn::Failure, "@Failure", 1, 1, false},
    {Fn::IsError, "@IsError", 1, 1, false},
    {Fn::IsNumber, "@IsNumber", 1, 1, false},
    {Fn::IsText, "@IsText", 1, 1, false},
    {Fn::IsTime, "@IsTime", 1, 1, false},

    {Fn::Contains, "@Contains", 2, 2, false},
    {Fn::Begins, "@Begins", 2, 2, false},
    {Fn::Ends, "@Ends", 2, 2, false},
    {Fn::Left, "@Left", 2, 2, false},
    {Fn::Right, "@Right", 2, 2, false},
    {Fn::Middle, "@Middle", 3, 3, false},
    {Fn::LeftBack, "@LeftBack", 2, 2, false},
    {Fn::RightBack, "@RightBack", 2, 2, false},
    {Fn::Length, "@Length", 1, 1, false},
    {Fn::Trim, "@Trim", 1, 1, false},
    {Fn::LowerCase, "@LowerCase", 1, 1, false},
    {Fn::UpperCase, "@UpperCase", 1, 1, false},
    {Fn::ProperCase, "@ProperCase", 1, 1, false},
    {Fn::ReplaceSubstring, "@ReplaceSubstring", 3, 3, false},
    {Fn::Replace, "@Replace", 3, 3, false},
    {Fn::Word, "@Word", 3, 3, false},
    {Fn::Explode, "@Explode", 1, 3, false},
    {Fn::Implode, "@Implode", 1, 2, false},
    {Fn::Text, "@Text", 1, 2, false},
    {Fn::TextToNumber, "@TextToNumber", 1, 1, false},
    {Fn::TextToTime, "@TextToTime", 1, 1, false},

    {Fn::Elements, "@Elements", 1, 1, false},
    {Fn::Subset, "@Subset", 2, 2, false},
    {Fn::IsMember, "@IsMember", 2, 2, false},
    {Fn::IsNotMember, "@IsNotMember", 2, 2, false},
    {Fn::Member, "@Member", 2, 2, false},
    {Fn::Unique, "@Unique", 1, 1, false},
    {Fn::Sort, "@Sort", 1, 2, false},

    {Fn::Min, "@Min", 1, V, false},
    {Fn::Max, "@Max", 1, V, false},
    {Fn::Sum, "@Sum", 1, V, false},
    {Fn::Abs, "@Abs", 1, 1, false},
    {Fn::Round, "@Round", 1, 2, false},
    {Fn::Integer, "@Integer", 1, 1, false},
    {Fn::Modulo, "@Modulo", 2, 2, false},

    {Fn::Now, "@Now", 0, 0, false},
    {Fn::Today, "@Today", 0, 0, false},
    {Fn::Yesterday, "@Yesterday", 0, 0, false},
    {Fn::Tomorrow, "@Tomorrow", 0, 0, false},
    {Fn::Date, "@Date", 1, 6, false},
    {Fn::Time, "@Time", 1, 6, false},
    {Fn::Adjust, "@Adjust", 7, 7, false},
    {Fn::Year, "@Year", 1, 1, false},
    {Fn::Month, "@Month", 1, 1, false},
    {Fn::Day, "@Day", 1, 1, false},
    {Fn::Weekday, "@Weekday", 1, 1, false},
    {Fn::Hour, "@Hour", 1, 1, false},
    {Fn::Minute, "@Minute", 1, 1, false},
    {Fn::Second, "@Second", 1, 1, false},

    {Fn::Created, "@Created", 0, 0, false},
    {Fn::Modified, "@Modified", 0, 0, false},
    {Fn::DocumentUniqueID, "@DocumentUniqueID", 0, 0, false},
    {Fn::NoteID, "@NoteID", 0, 0, false},
    {Fn::DocNumber, "@DocNumber", 0, 0, false},
    {Fn::DocChildren, "@DocChildren", 0, 0, false},
    {Fn::DocDescendants, "@DocDescendants", 0, 0, false},
    {Fn::IsResponseDoc, "@IsResponseDoc", 0, 0, false},
    {Fn::AllChildren, "@AllChildren", 0, 0, false},
    {Fn::AllDescendants, "@AllDescendants", 0, 0, false},
    {Fn::IsAvailable, "@IsAvailable", 1, 1, true},
    {Fn::IsUnavailable, "@IsUnavailable", 1, 1, true},
    {Fn::ReplicaID, "@ReplicaID", 0, 0, false},
    {Fn::DeleteDocument, "@DeleteDocument", 0, 0, false},
    {Fn::DeleteField, "@DeleteField", 0, 0, false},
    {Fn::SetField, "@SetField", 2, 2, false},
    {Fn::GetField, "@GetField", 1, 1, false},
    {Fn::IsNewDoc, "@IsNewDoc", 0, 0, false},

    {Fn::UserName, "@UserName", 0, 0, false},
    {Fn::Name, "@Name", 2, 2, false},

    {Fn::Environment, "@Environment", 1, 1, false},
    {Fn::SetEnvironment, "@SetEnvironment", 2, 2, false},
    {Fn::MailSend, "@MailSend", 1, 6, false},
    {Fn::Print, "@Print", 1, 1, false},
};
// clang-format on

struct Alias {
    std::string_view name;
    Fn code;
};
// An alias holds a code rather than a row of its own, so the name and argument counts a caller
// sees are those of the "@All" row.
constexpr Alias kAliases[] = {{"@Tout", Fn::All}, {"@@102@@", Fn::All}};

// Turns the table into an array indexed by code. Codes must be unique among the rows: with two
// rows on one code the later would win here, while a search by name would still find both.
constexpr std::array<const FunctionInfo *, 256> buildCodeIndex() {
    // The braces set all slots to null, which is what functionByCode gives for the gaps in the
    // numbering, such as code 9 between @NewLine (8) and @If (10).
    std::array<const FunctionInfo *, 256> index{};
    for (const FunctionInfo &f : kFunctions) index[static_cast<uint8_t>(f.code)] = &f;
    return index;
}
constexpr std::array<const FunctionInfo *, 256> kByCode = buildCodeIndex();

}  // namespace

// The row returned is static constant data: it stays valid for the whole run and must not be
// freed. The name has to match in full, "@" included, so "If" finds nothing.
const FunctionInfo *findFunction(std::string_view name) {
    for (const FunctionInfo &f : kFunctions)
        if (equalsAsciiNoCase(f.name, name)) return &f;
    for (const Alias &a : kAliases)
        if (equalsAsciiNoCase(a.name, name)) return functionByCode(static_cast<uint8_t>(a.code));
    return nullptr;
}

const FunctionInfo *functionByCode(uint8_t code) {
    // No range check is needed, as 256 slots cover each value a uint8_t can take.
    return kByCode[code];
}

// Bounds come first, then the rules that a minimum and a maximum can't express.
bool argumentCountValid(const FunctionInfo &info, std::size_t count) {
    if (count < info.minArgs || (info.maxArgs != kVariadic && count > info.maxArgs)) return false;
    // Matters for variadic functions, which skip the upper bound above: @Do with 256 arguments
    // passes that test and is refused here.
    if (count > 255) return false;
    switch (info.code) {
        case Fn::If:
            // The table's minimum of 3 already rules out a single argument, so 3, 5, 7 and so on
            // pass, while 4 is refused.
            return count % 2 == 1;
        case Fn::Date:
        case Fn::Time:
            // The table allows 1 to 6, so this is what turns away 2, 4 and 5.
            return count == 1 || count == 3 || count == 6;
        default:
            return true;
    }
}

}  // namespace vantra::formula
