// ConvertItemToComposite and the CompoundText calls.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "compound/cd_writer.h"
#include "runtime/call_boundary.h"
#include "runtime/handle_table.h"
#include "vantra/vcompound.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

using namespace vantra::compound;
using vantra::HandleTable;

namespace {

constexpr std::size_t kMaxDelimiter = 5;
constexpr std::size_t kMaxStyleName = 35;
// Ids start at 1 and are written as 16-bit numbers, so this is also the highest id that fits.
constexpr uint16_t kMaxStyles = 0xFFFF;

// A compound text being built: the records so far and the styles defined.
struct CompoundText {
    // Held while a call defines a style, adds text or closes. Such a call also holds a shared
    // pointer, so the object stays alive if its handle is taken from the table meanwhile.
    std::mutex mutex;
    // Borrowed, not owned: nothing here closes the note, and it must still be open at
    // CompoundTextClose if the text is to be appended to it.
    VHANDLE note = VNULLHANDLE;
    std::string itemName;
    // Leaves out the style definitions, which are put in front at close. That is why styles can
    // still be defined after text has been added.
    RecordWriter records;
    // Entries must not be removed or reordered, because ids already returned to callers and
    // written into references are positions in this list.
    std::vector<std::pair<std::string, VCOMPOUNDSTYLE>> styles;  // id = index + 1
    uint32_t currentStyle = 0;  // the style of the paragraph being written (0 = default)
    bool started = false;       // a record of text or a paragraph was written
    bool atParagraphStart = true;
};

HandleTable<CompoundText> &registry() {
    // Deliberately not destroyed, so a call made while other static objects are being torn down
    // still finds a valid table.
    static auto *table = new HandleTable<CompoundText>;  // lives to the end of the process
    return *table;
}

// A new memory block holding the type word of rich text and the records.
VSTATUS richTextBlock(const std::vector<unsigned char> &records, VHANDLE &block, uint32_t &length) {
    // The two extra bytes are the type word, so a text without records gives a block of length 2.
    length = static_cast<uint32_t>(records.size() + 2);
    VSTATUS st = OSMemAlloc(0, length, &block);
    if (st != VNOERROR) return st;
    auto *at = static_cast<unsigned char *>(OSLockObject(block));
    at[0] = static_cast<unsigned char>(VTYPE_COMPOSITE);
    at[1] = static_cast<unsigned char>(VTYPE_COMPOSITE >> 8);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!records.empty()) std::memcpy(at + 2, records.data(), records.size());
    // The block is handed over unlocked, and freeing it is up to whoever receives the handle.
    OSUnlockObject(block);
    return VNOERROR;
}

// Moves to the paragraph style before text is written in it: a new style starts its paragraph
// with a reference to the style.
void useStyle(CompoundText &text, uint32_t styleId) {
    // Using styles 0, 1, 1, 0 in turn writes two references, one to 1 and one back to 0. A style
    // therefore stays in force over later paragraphs until another id is used.
    if (styleId == text.currentStyle) return;
    text.currentStyle = styleId;
    text.records.paragraphReference(static_cast<uint16_t>(styleId));
}

// The arguments are checked before anything is written, so a refused call leaves the records as
// they were. The order of writing matters: paragraph record, style reference, then text. Adding
// paragraph "a" in style 0 and then "b" in style 1 gives a run for "a", 0x81, 0x83 with id 1, and
// a run for "b".
VSTATUS addText(CompoundText &text, uint32_t styleId, uint32_t fontId, const char *chars,
                uint32_t length, std::string_view delimiter, bool newParagraph) {
    if (chars == nullptr && length != 0) return VERR_BAD_PARAM;
    // Ids are index + 1 and 0 is the default style, so with two styles defined the ids 0 to 2 are
    // accepted.
    if (styleId > text.styles.size()) return VERR_BAD_PARAM;
    // The first text gets no paragraph record in front of it, which would otherwise open the
    // document with an empty paragraph.
    if (newParagraph && text.started) text.records.paragraph();
    useStyle(text, styleId);
    text.records.paragraphs(fontId, std::string_view(chars == nullptr ? "" : chars, length),
                            delimiter, text.atParagraphStart);
    // Set for an empty text as well, so the next CompoundTextAddParagraph still writes its
    // paragraph record.
    text.started = true;
    return VNOERROR;
}

// The definitions of every style, then the records written.
std::vector<unsigned char> finishedRecords(CompoundText &text) {
    // Definitions come first so that a reader meets each style before any reference to it. Ids are
    // computed from the position again and match those returned by CompoundTextDefineStyle.
    RecordWriter head;
    for (std::size_t i = 0; i < text.styles.size(); ++i)
        head.paragraphDefinition(static_cast<uint16_t>(i + 1), text.styles[i].second);
    std::vector<unsigned char> all = std::move(head.bytes());
    all.insert(all.end(), text.records.bytes().begin(), text.records.bytes().end());
    return all;
}

// Appends the records as items of at most VCOMPOUND_ITEM_MAX bytes; on a failure the items
// appended here are removed again.
VSTATUS appendItems(CompoundText &text, const std::vector<unsigned char> &records) {
    // Keeps the ids of the items added by this call, so that a failure part way through can be
    // undone.
    std::vector<VBLOCKID> written;
    std::span<const unsigned char> rest(records);
    VSTATUS st = VNOERROR;
    const uint16_t nameLength = static_cast<uint16_t>(text.itemName.size());
    // With no records at all the loop is skipped: no item is appended and the result is VNOERROR.
    while (!rest.empty()) {
        const uint32_t take = wholeRecordsWithin(rest, VCOMPOUND_ITEM_MAX);
        // Zero means that the next record does not fit in an item or has a damaged header. Going
        // on would repeat the same position forever.
        if (take == 0) {
            st = VERR_BAD_PARAM;
            break;
        }
        // The type is given as an argument here, so the value is the bare records, unlike the
        // block made by richTextBlock, which begins with the type word.
        st = VSFItemAppend(text.note, 0, text.itemName.c_str(), nameLength, VTYPE_COMPOSITE,
                           rest.data(), take);
        if (st != VNOERROR) break;
        // The item just appended is the last of its name.
        VBLOCKID item{};
        VBLOCKID previous{};
        VSTATUS scan = VSFItemInfo(text.note, text.itemName.c_str(), nameLength, &item, nullptr,
                                   nullptr, nullptr);
        // Walks over all items of this name until a lookup fails; `previous` then holds the last
        // one found. The walk is needed because the note may already have had items of that name.
        while (scan == VNOERROR) {
            previous = item;
            scan = VSFItemInfoNext(text.note, previous, text.itemName.c_str(), nameLength, &item,
                                   nullptr, nullptr, nullptr);
        }
        written.push_back(previous);
        rest = rest.subspan(take);
    }
    // Deletes by block id rather than by name, so items of the same name that were there before
    // the call are kept.
    if (st != VNOERROR)
        for (const VBLOCKID &item : written) VSFItemDeleteByBLOCKID(text.note, item);
    return st;
}

// Runs a call's work; no exception leaves the call (an allocation failure is VERR_MEMORY).
template <class Work>
VSTATUS guarded(Work &&work) noexcept {
    try {
        return work();
    } catch (...) {
        // Exceptions of other kinds are reported with this status too.
        return VERR_MEMORY;
    }
}

}  // namespace

// `length` counts the type word as well as the characters: a length of 7 means 5 characters
// starting at offset 2. A null or empty delimiter puts them all in one paragraph.
extern "C" VSTATUS ConvertItemToComposite(VHANDLE text, uint32_t length, uint32_t fontId,
                                          const char *delimiter, uint32_t /*flags*/,
                                          VHANDLE *result, uint32_t *resultLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            // Both outputs are cleared before the remaining checks, so a call refused by those
            // does not leave old values in them.
            if (result == nullptr || resultLength == nullptr) return VERR_BAD_PARAM;
            *result = VNULLHANDLE;
            *resultLength = 0;
            const std::size_t delimiterLength = delimiter == nullptr ? 0 : std::strlen(delimiter);
            // The block's size is compared before the text is read, so that a too large `length`
            // cannot lead past its end.
            if (length < 2 || delimiterLength > kMaxDelimiter || OSMemGetSize(text) < length)
                return VERR_BAD_PARAM;
            const auto *value = static_cast<const char *>(OSLockObject(text));
            if (value == nullptr) return VERR_INVALID_HANDLE;
            // Unlocks the source block on return and also when building the records throws.
            struct Unlock {
                VHANDLE block;
                ~Unlock() { OSUnlockObject(block); }
            } unlock{text};
            RecordWriter writer;
            bool atParagraphStart = true;
            writer.paragraphs(
                fontId, std::string_view(value + 2, length - 2),
                std::string_view(delimiter == nullptr ? "" : delimiter, delimiterLength),
                atParagraphStart);
            return richTextBlock(writer.bytes(), *result, *resultLength);
        });
    });
}

// The note is not changed here; its id is requested merely to find out whether the handle works.
// The new handle stays in the table until CompoundTextClose or CompoundTextDiscard takes it out.
extern "C" VSTATUS CompoundTextCreate(VHANDLE note, const char *itemName, VHANDLE *compound) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            if (compound == nullptr) return VERR_BAD_PARAM;
            *compound = VNULLHANDLE;
            if (itemName == nullptr || itemName[0] == '\0' ||
                std::strlen(itemName) > VITEM_NAME_MAX)
                return VERR_BAD_PARAM;
            NOTEID noteId = 0;
            if (VSFNoteGetInfo(note, VNOTE_INFO_ID, &noteId) != VNOERROR)
                return VERR_INVALID_HANDLE;
            auto text = std::make_shared<CompoundText>();
            text->note = note;
            text->itemName = itemName;
            return registry().add(std::move(text), *compound);
        });
    });
}

// The whole structure is reset, so a caller must set its own fields after this call, not before
// it.
extern "C" void CompoundTextInitStyle(VCOMPOUNDSTYLE *style) {
    vantra::valueBoundary([&] {
        if (style == nullptr) return;
        *style = VCOMPOUNDSTYLE{};
        style->leftMargin = 1440;
    });
}

extern "C" VSTATUS CompoundTextDefineStyle(VHANDLE compound, const char *name,
                                           const VCOMPOUNDSTYLE *style, uint32_t *styleId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            if (name == nullptr || style == nullptr || styleId == nullptr) return VERR_BAD_PARAM;
            *styleId = 0;
            // A definition record has room for 20 tabs, so a larger count would promise more than
            // it holds.
            if (std::strlen(name) > kMaxStyleName || style->tabCount > 20 ||
                style->justification > 4)
                return VERR_BAD_PARAM;
            std::shared_ptr<CompoundText> text = registry().find(compound);
            if (!text) return VERR_INVALID_HANDLE;
            std::lock_guard lock(text->mutex);
            // A name already defined keeps its first settings and the new ones are ignored:
            // defining "A", "B" and "A" again returns 1, 2 and 1.
            for (std::size_t i = 0; i < text->styles.size(); ++i)
                if (text->styles[i].first == name) {
                    *styleId = static_cast<uint32_t>(i + 1);
                    return VNOERROR;
                }
            // Reached for new names only, so existing ones can still be looked up when the list is
            // full.
            if (text->styles.size() >= kMaxStyles) return VERR_BAD_PARAM;
            // The style is copied; later changes to the caller's structure have no effect on it.
            text->styles.emplace_back(name, *style);
            *styleId = static_cast<uint32_t>(text->styles.size());
            return VNOERROR;
        });
    });
}

// Continues the current paragraph. `length` gives the size of the text, which needs no terminating
// zero, while lineDelimiter does need one. With the delimiter "\n", the text "a\nb" becomes a run,
// a paragraph record and a second run.
extern "C" VSTATUS CompoundTextAddText(VHANDLE compound, uint32_t styleId, uint32_t fontId,
                                       const char *text, uint32_t length, const char *lineDelimiter,
                                       uint32_t /*flags*/, void * /*reserved*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            std::shared_ptr<CompoundText> compoundText = registry().find(compound);
            if (!compoundText) return VERR_INVALID_HANDLE;
            std::lock_guard lock(compoundText->mutex);
            return addText(
                *compoundText, styleId, fontId, text, length,
                lineDelimiter == nullptr ? std::string_view() : std::string_view(lineDelimiter),
                false);
        });
    });
}

// Passes no delimiter, so line breaks within the text stay in its runs and do not start
// paragraphs.
extern "C" VSTATUS CompoundTextAddParagraph(VHANDLE compound, uint32_t styleId, uint32_t fontId,
                                            const char *text, uint32_t length,
                                            void * /*reserved*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            std::shared_ptr<CompoundText> compoundText = registry().find(compound);
            if (!compoundText) return VERR_INVALID_HANDLE;
            std::lock_guard lock(compoundText->mutex);
            return addText(*compoundText, styleId, fontId, text, length, std::string_view(), true);
        });
    });
}

extern "C" VSTATUS CompoundTextClose(VHANDLE compound, VHANDLE *resultBuffer,
                                     uint32_t *resultLength, char *resultFile,
                                     uint16_t /*resultFileSize*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            // The handle leaves the table before anything else is tried, so it is used up even
            // when the close fails and a second attempt gets VERR_INVALID_HANDLE.
            std::shared_ptr<CompoundText> text = registry().take(compound);
            if (!text) return VERR_INVALID_HANDLE;
            // Waits for a define or add call that is still working on this text.
            std::lock_guard lock(text->mutex);
            if (resultFile != nullptr) return VERR_BAD_PARAM;
            const std::vector<unsigned char> records = finishedRecords(*text);
            // With a result buffer the note is left untouched and the caller gets a new block;
            // without one the records are appended to the note as items.
            if (resultBuffer != nullptr) {
                uint32_t length = 0;
                const VSTATUS st = richTextBlock(records, *resultBuffer, length);
                if (resultLength != nullptr) *resultLength = st == VNOERROR ? length : 0;
                return st;
            }
            return appendItems(*text, records);
        });
    });
}

// Nothing has to be undone in the note, since items are appended at close and not before. The
// records are freed when the last shared pointer goes, which may be that of a call still running.
extern "C" VSTATUS CompoundTextDiscard(VHANDLE compound) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return guarded([&]() -> VSTATUS {
            return registry().take(compound) ? VNOERROR : VERR_INVALID_HANDLE;
        });
    });
}
