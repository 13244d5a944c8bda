// The transaction types a request may name, and the items the transaction manager reads from a
// request of each type: what "vtool trans submit" checks before it saves a request.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vtool {

// The kind of value an item holds.
enum class TransValue { Text, TextList, Number, Time };

struct TransItem {
    const char *name;
    TransValue value;
};

struct TransType {
    const char *name;  // as the transaction manager compares it (case-blind)
    std::span<const TransItem> required;
};

// Every type, in the order the transaction manager tries them.
std::span<const TransType> transTypes();

// The type called `name` in any case; nullptr for none.
const TransType *findTransType(const std::string &name);

// The items a request of `type` lacks, given the items it holds (name and kind of value, host
// text). `items` are compared by name without regard to case; a held item of the wrong kind
// counts as a problem too. Each problem is one line of text.
struct HeldItem {
    std::string name;
    TransValue value;
    std::string text;  // the value of a text item, for the conditional items
};
std::vector<std::string> transItemProblems(const TransType &type,
                                           const std::vector<HeldItem> &items);

}  // namespace vtool
