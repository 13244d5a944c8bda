/*
 * Turns a document's stored items into lower-case field names and UTF-8 bodies ready for indexing.
 * indexedItems picks items by flag, name and type, decodes each value to text and passes it to
 * textItem, which blanks the stop words. Stop words are folded by lowerAscii both when the set is
 * built and when a token is looked up, so the two sides compare alike.
 */
#include "fulltext/ft_items.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "fulltext/ft_query.h"
#include "kmbcs/kmbcs.h"
#include "note/text_list.h"
#include "store/item_table.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The text of a number value (an 8-byte IEEE double, least significant byte first).
bool numberText(std::span<const unsigned char> value, std::string &text) {
    if (value.size() != 10) return false;
    uint64_t bits = 0;
    // Going from the last byte down leaves value[2], after the two type bytes, in the lowest bits
    // whatever the host's byte order.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | value[2 + i];
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    char buffer[32];
    // Gives the shortest digits that read back as the same double, whatever the locale: 2.0
    // becomes "2".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (ec != std::errc()) return false;
    text.assign(buffer, end);
    return true;
}

// Blanks out the stop words of a UTF-8 text in place (the words around keep their places).
void blankStopWords(std::string &text, const StopWords &stopWords) {
    if (stopWords.empty()) return;
    // The tokens are views into this same text, so its size and buffer must not change while the
    // loop runs.
    for (std::string_view token : splitTokens(text))
        if (isStopWord(stopWords, token))
            std::memset(text.data() + (token.data() - text.data()), ' ', token.size());
}

}  // namespace

StopWords stopWordsFrom(std::string_view lines) {
    StopWords words;
    for (std::string_view token : splitTokens(lines)) words.insert(lowerAscii(token));
    return words;
}

bool isStopWord(const StopWords &stopWords, std::string_view token) {
    return !stopWords.empty() && stopWords.count(lowerAscii(token)) != 0;
}

void indexedItems(std::span<const store::StoredItem> stored, bool withSealed,
                  const StopWords &stopWords, std::vector<IndexedItem> &items) {
    for (const store::StoredItem &item : stored) {
        if ((!withSealed && (item.flags & VITEM_SEAL) != 0) || item.name.empty() ||
            item.name[0] == '$')
            continue;
        if (item.value.size() < 2) continue;
        uint16_t type = static_cast<uint16_t>(item.value[0] | item.value[1] << 8);
        std::string text;
        if (type == VTYPE_TEXT || type == VTYPE_TEXT_LIST) {
            std::vector<std::string_view> entries;
            if (!note::textEntries(item.value, entries)) continue;
            for (std::string_view entry : entries) {
                if (!text.empty()) text.push_back('\n');
                text += toNative(entry);
            }
            for (char &c : text)
                if (c == '\0') c = '\n';
        } else if (type != VTYPE_NUMBER || !numberText(item.value, text)) {
            continue;
        }
        // Tested before stop words are blanked, so a text of nothing but stop words still gives an
        // item.
        if (text.empty()) continue;
        items.push_back(textItem(item.name, std::move(text), stopWords));
    }
}

IndexedItem textItem(std::string_view field, std::string text, const StopWords &stopWords) {
    blankStopWords(text, stopWords);
    return {lowerAscii(field), std::move(text)};
}

}  // namespace vantra::fulltext
