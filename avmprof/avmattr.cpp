// Reading a subform's fields.
#include "avmattr.h"

#include <cstring>
#include <new>
#include <utility>

#include "ksxbase.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"

namespace {
// The pseudo-item that holds the result of the document's last formula.
const char kFormulaResult[] = "$$ZKDocExecute!";

// KMBCS: bytes 0x01-0x0F other than tab, LF and CR start 2-byte characters, 0x10-0x17 3-byte ones.
std::size_t kmbcsCharLength(unsigned char lead) {
    // Tab, LF and CR fall inside the 2-byte lead range but stand for themselves, so they have to
    // be ruled out here; otherwise each would swallow the byte after it.
    if (lead >= 0x01 && lead <= 0x0F && lead != '\t' && lead != '\n' && lead != '\r') return 2;
    if (lead >= 0x10 && lead <= 0x17) return 3;
    return 1;
}

// Cuts a native (UTF-8) text to at most `characters` characters.
void cutNativeCharacters(char *text, std::size_t characters) {
    // The cut is made in place, at the first byte of character number `characters` + 1. With "äb"
    // (C3 A4 62) and a limit of 1, C3 counts as the first character, A4 is passed over, and 62
    // becomes the terminator, which leaves "ä".
    std::size_t seen = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == characters) {
            text[i] = '\0';
            return;
        }
        ++seen;
    }
}

// Copies a native text into a room of `size` bytes without cutting a character.
void copyNative(char *room, std::size_t size, const char *text) {
    // `size` must be at least 1: the terminator always needs a byte, and `size - 1` would wrap
    // round at 0.
    std::size_t length = std::strlen(text);
    if (length >= size) {
        // text[length] is the first byte left out. While it is a continuation byte the cut lies
        // inside a character, so it moves back to that character's lead byte. "abä" (61 62 C3 A4)
        // in 4 bytes starts at 3, finds A4, steps to 2 and keeps "ab".
        length = size - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(room, text, length);
    room[length] = '\0';
}

// The text of the formula result on `document`, at most the stored-text limit, in native form.
// False when there is none.
bool fetchResult(KSsKsxInstance *instance, ZKHANDLE document, char *room, std::size_t size) {
    uint32_t wanted = ZKTYPE_TEXT;
    uint32_t length = 0;
    const void *pointer = nullptr;
    if (ZKItemGetPointer(document, kFormulaResult, nullptr, &length, &wanted, &pointer) != ZKSUCCESS ||
        pointer == nullptr)
        return false;
    const auto *stored = static_cast<const char *>(pointer);
    // The item's text comes with a length, while KmbcsToNative measures its input with strlen, so
    // the kept bytes are copied here and given a terminator.
    char bounded[KSX_STORED_TEXT_LIMIT + 1];
    const std::size_t kept = KmbcsCutLength(stored, length, KSX_STORED_TEXT_LIMIT);
    std::memcpy(bounded, stored, kept);
    bounded[kept] = '\0';
    char *native = KmbcsToNative(instance, bounded);
    // `native` is null only when the memory for it could not be had; the unconverted bytes then
    // serve as the result. A failed conversion gives an empty text instead.
    copyNative(room, size, native != nullptr ? native : bounded);
    KSXFree(instance, native);
    return true;
}
}  // namespace

// The walk goes from lead byte to lead byte, so a zero counts as the end only where a character
// would start. With a limit of 511, after 510 single bytes a 2-byte character would reach 512, and
// the answer stays 510.
std::size_t KmbcsCutLength(const char *text, std::size_t length, std::size_t limit) {
    std::size_t at = 0;
    while (at < length && text[at] != '\0') {
        const std::size_t next = at + kmbcsCharLength(static_cast<unsigned char>(text[at]));
        if (next > limit || next > length) break;
        at = next;
    }
    return at;
}

// The caller owns the copy and frees it with KSXFree on the same instance. Null means no memory;
// an empty text, a failed conversion or a text too long to convert gives an empty copy.
char *KmbcsToNative(KSsKsxInstance *instance, const char *text) {
    const std::size_t length = std::strlen(text);
    // A KMBCS character never grows beyond three bytes in UTF-8.
    const std::size_t room = length * 3 + 1;
    auto *copy = static_cast<char *>(KSXAllocate(instance, room));
    if (copy == nullptr) return nullptr;
    uint32_t written = 0;
    // The output room must not exceed 65535 bytes, so the longest text converted is 21845 bytes
    // (21845 * 3 = 65535); one byte more gives an empty result.
    if (length == 0 || room - 1 > 65535 ||
        ZKTranslate(1, static_cast<uint32_t>(length), text, static_cast<uint32_t>(room - 1), copy,
                    &written) != ZKSUCCESS)
        written = 0;
    copy[written < room ? written : room - 1] = '\0';
    return copy;
}

// ---- CFieldInfo ----

CFieldInfo::CFieldInfo() = default;

void CFieldInfo::Init() {
    // This has to come before the counts are cleared: freeKeywords walks keywordCount_ entries and
    // would leave them all behind if it were already 0.
    freeKeywords();
    name_[0] = '\0';
    defaultValue_[0] = '\0';
    required_ = keywordCount_ = allowNew_ = useNames_ = valueType_ = 0;
    database_ = 0;
}

// Everything wanted from `field` is copied or converted here, so the object does not hold on to
// it. The database handle is needed only while this constructor runs, for a keyword formula; the
// document profile closes the database soon afterwards.
CFieldInfo::CFieldInfo(const ZKFIELD *field, KSsKsxInstance *instance, ZKHANDLE scratch,
                       ZKHANDLE database)
    : instance_(instance) {
    if (field == nullptr) return;
    database_ = database;
    // A field counts as required as soon as it has a validation formula. The formula is not
    // evaluated, so even one that accepts everything gives 1.
    required_ = field->validation_formula != nullptr ? 1 : 0;
    valueType_ = static_cast<int32_t>(field->value_type);

    char *name = KmbcsToNative(instance, field->name);
    // Two limits apply in turn: first the bytes of name_, then 64 characters.
    copyNative(name_, sizeof name_, name != nullptr ? name : field->name);
    cutNativeCharacters(name_, 64);
    KSXFree(instance, name);

    // All fields share the scratch document, and its result item holds only the last formula's
    // result, so it is fetched before the next field is read. Without a scratch document, or when
    // the formula fails, the default stays empty.
    if (field->default_formula != nullptr && scratch != 0 &&
        ZKDocumentExecute(scratch, field->default_formula, nullptr) == ZKSUCCESS)
        fetchResult(instance, scratch, defaultValue_, sizeof defaultValue_);

    if (field->keywords != nullptr) InitializeKeywords(field);
}

CFieldInfo::~CFieldInfo() {
    freeKeywords();
}

// Init and the destructor both come through here; clearing the pointer and the count makes a
// repeated call do nothing.
void CFieldInfo::freeKeywords() {
    if (keywords_ == nullptr) return;
    for (int32_t i = 0; i < keywordCount_; ++i) KSXFree(instance_, keywords_[i]);
    KSXFree(instance_, keywords_);
    keywords_ = nullptr;
    keywordCount_ = 0;
}

const char *CFieldInfo::KeywordValue(int32_t n) const {
    // Numbers start at 0. An entry can itself be null when there was no memory for its text, so
    // callers must expect null for a valid number too.
    if (n < 0 || n >= keywordCount_ || keywords_ == nullptr) return nullptr;
    return keywords_[n];
}

void CFieldInfo::InitializeKeywords(const ZKFIELD *field) {
    // A count of 0 marks a keyword formula: the compiled formula then follows directly after the
    // 2-byte count word.
    if (ZKTextListGetCount(field->keywords) > 0)
        keywordsFromList(field);
    else
        keywordsFromFormula(static_cast<const char *>(field->keywords) + 2);
}

void CFieldInfo::keywordsFromList(const ZKFIELD *field) {
    const uint32_t count = ZKTextListGetCount(field->keywords);
    useNames_ = (field->flags & ZKFIELDF_NAMES) != 0 ? 1 : 0;
    // Only the allow-new kind takes values outside the list; checkbox fields do not.
    allowNew_ = field->keyword_kind == ZKKEYWORDS_ALLOW_NEW ? 1 : 0;
    keywords_ = static_cast<char **>(KSXAllocate(instance_, sizeof(char *) * count));
    if (keywords_ == nullptr) return;
    // The array is zeroed and its count set before the entries are filled, so freeKeywords would
    // find only null or owned pointers.
    std::memset(keywords_, 0, sizeof(char *) * count);
    keywordCount_ = static_cast<int32_t>(count);
    for (uint32_t n = 1; n <= count; ++n) {
        // The entry starts empty, so a fetch that writes nothing gives an empty keyword. The
        // platform's list counts from 1, keywords_ from 0.
        char entry[512] = "";
        ZKTextListFetch(field->keywords, n, sizeof entry, entry);
        keywords_[n - 1] = KmbcsToNative(instance_, entry);
    }
}

// The formula is turned back into text, run on a throwaway document, and its result split into
// keywords. A failure on the way leaves the field with no keywords.
void CFieldInfo::keywordsFromFormula(const void *compiled) {
    ZKHANDLE document = 0;
    if (ZKDocumentCreate(database_, 0, &document) != ZKSUCCESS || document == 0) return;
    VHANDLE textHandle = VNULLHANDLE;
    uint16_t textLength = 0;
    char result[KSX_VALUE_ROOM] = "";
    bool evaluated = false;
    if (VSFFormulaDecompile(compiled, VFALSE, &textHandle, &textLength) == VNOERROR) {
        // The platform's text is copied and terminated before it is evaluated.
        auto *text = static_cast<char *>(KSXAllocate(instance_, textLength + 1u));
        const void *locked = OSLockObject(textHandle);
        if (text != nullptr && locked != nullptr) {
            std::memcpy(text, locked, textLength);
            text[textLength] = '\0';
        }
        if (locked != nullptr) OSUnlockObject(textHandle);
        OSMemFree(textHandle);
        if (text != nullptr && locked != nullptr)
            evaluated = ZKDocumentExecute(document, text, nullptr) == ZKSUCCESS;
        KSXFree(instance_, text);
    }
    if (evaluated && fetchResult(instance_, document, result, sizeof result) && result[0] != '\0') {
        // The pieces between runs of commas and blanks, in order.
        int32_t pieces = 0;
        // The first pass only counts, to size the array. "Round, Square  Oval" gives 3; blanks
        // separate as commas do, so "New York" would give 2. The second pass must split in exactly
        // the same way, or it would write past the array or leave slots unset.
        for (const char *at = result; *at != '\0';) {
            while (*at == ',' || *at == ' ') ++at;
            if (*at == '\0') break;
            ++pieces;
            while (*at != '\0' && *at != ',' && *at != ' ') ++at;
        }
        if (pieces > 0)
            keywords_ = static_cast<char **>(KSXAllocate(instance_, sizeof(char *) * static_cast<std::size_t>(pieces)));
        if (keywords_ != nullptr) {
            keywordCount_ = pieces;
            int32_t n = 0;
            for (const char *at = result; *at != '\0';) {
                while (*at == ',' || *at == ' ') ++at;
                if (*at == '\0') break;
                const char *end = at;
                while (*end != '\0' && *end != ',' && *end != ' ') ++end;
                auto *piece = static_cast<char *>(KSXAllocate(instance_, static_cast<std::size_t>(end - at) + 1));
                if (piece != nullptr) {
                    std::memcpy(piece, at, static_cast<std::size_t>(end - at));
                    piece[end - at] = '\0';
                }
                // A piece without memory still takes its slot, as null, so the later keywords keep
                // their numbers.
                keywords_[n++] = piece;
                at = end;
            }
        }
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
}

// ---- CAttributes ----

CAttributes::CAttributes(const char *subformName, ZKHANDLE database, KSsKsxInstance *instance)
    : instance_(instance) {
    const uint32_t on = 1;
    ZKDatabaseSetProperty(database, ZKDATABASE_FETCH_DESIGN_FORMULA, &on);
#if defined(_WIN32)
    // The script's name is in the machine's character set; the design's in KMBCS.
    const std::size_t length = std::strlen(subformName);
    auto *stored = static_cast<char *>(KSXAllocate(instance, length * 2 + 1));
    if (stored == nullptr) return;
    uint32_t written = 0;
    if (ZKTranslate(0, static_cast<uint32_t>(length), subformName, static_cast<uint32_t>(length * 2),
                    stored, &written) != ZKSUCCESS)
        written = 0;
    // The conversion was offered length * 2 bytes of a block one byte larger, so the terminator
    // fits even when all of them are used.
    stored[written] = '\0';
    const uint32_t subformId = ZKSubformLocateByName(database, stored);
    KSXFree(instance, stored);
#else
    const uint32_t subformId = ZKSubformLocateByName(database, subformName);
#endif
    // An unknown subform is no error here: the object simply has no fields.
    if (subformId != 0) InitializeFields(database, subformId);
}

CAttributes::~CAttributes() {
    if (fields_ == nullptr) return;
    for (int32_t i = 0; i < keptCount_; ++i) KSXDelete(instance_, fields_[i]);
    KSXFree(instance_, fields_);
}

// The answer is never null: an index out of range, or a field there was no memory for, gives the
// empty description. The pointer lives as long as this object.
const CFieldInfo *CAttributes::FieldAt(int32_t index) const {
    if (index >= 0 && index < keptCount_ && fields_ != nullptr && fields_[index] != nullptr)
        return fields_[index];
    return &empty_;
}

void CAttributes::InitializeFields(ZKHANDLE database, uint32_t subformId) {
    // This counts all fields, including those skipped below, so it is an upper bound for the
    // array.
    const uint32_t count = ZKFieldGetCount(database, subformId);
    ZKHANDLE scratch = 0;
    ZKDocumentCreate(database, 0, &scratch);
    if (count > 0) fields_ = static_cast<CFieldInfo **>(KSXAllocate(instance_, sizeof(CFieldInfo *) * count));
    if (fields_ != nullptr) {
        std::memset(fields_, 0, sizeof(CFieldInfo *) * count);
        int32_t kept = 0;
        ZKFIELD field;
        while (static_cast<uint32_t>(kept) < count &&
               ZKFieldList(database, subformId, ZKLIST_NEXT, &field) == ZKSUCCESS) {
            if ((field.flags & ZKFIELDF_EDITABLE) == 0 || field.value_type == ZKTYPE_COMPOSITE) continue;
            // The slot counts even when KSXNew returns null; FieldAt covers such a gap, and the
            // destructor passes it to KSXDelete, which ignores null.
            fields_[kept++] = KSXNew<CFieldInfo>(instance_, &field, instance_, scratch, database);
        }
        keptCount_ = kept;
    }
    fieldCount_ = static_cast<int32_t>(count);
    // The scratch document served every field's default formula, so it can be closed only after
    // the last one, and its changes are discarded.
    if (scratch != 0) ZKDocumentClose(scratch, ZKDOCWRITEF_DISCARD_CHANGES);
}
