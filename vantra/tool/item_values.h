// Item values as vtool reads them from arguments (NAME=TYPE:VALUE) and shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtool {

struct ItemArg {
    std::string name;  // stored form
    uint16_t type = 0;
    std::vector<unsigned char> data;  // canonical, after the type word
};

// NAME=TYPE:VALUE as an item (texts translated to the stored form); a message on stderr naming
// `family` when it is not one.
std::optional<ItemArg> parseItem(const char *family, const char *arg);

// A readable (host) form of a stored value (type word first).
std::string valueText(const unsigned char *value, uint32_t length);

class Json;

// A stored value (type word first) as a typed JSON value: a number, text or date-time
// (ISO 8601, see isoStampText) for one element, an array of them for a list or range; other
// types as their readable text.
void valueJson(Json &json, const unsigned char *value, uint32_t length);

// The item flags as letters (S summary, N names, R readers, A authors, P protected,
// H placeholder, G signed, E sealed); "-" for none.
std::string flagText(uint16_t flags);

}  // namespace vtool
