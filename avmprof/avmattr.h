// The editable fields of one subform, read once through the Zelkon API: each field's name, value
// type, required flag, default value and keywords, in the machine's own character set.
#pragma once

#include <cstddef>
#include <cstdint>

#include <new>
#include <utility>

#include "avzapi.h"
#include "ksxbase.h"
#include "vantra/vscript.h"

// Room of a field name (64 characters of up to 4 bytes each, and a terminator) and of a default
// value or keyword (511 stored bytes, each of which may become up to 3 bytes, and a terminator).
constexpr std::size_t KSX_FIELD_NAME_ROOM = 64 * 4 + 1;
constexpr std::size_t KSX_VALUE_ROOM = 511 * 3 + 1;
// What the platform's texts are bounded by before they are converted: 511 bytes.
constexpr std::size_t KSX_STORED_TEXT_LIMIT = 511;

class CFieldInfo {
public:
    CFieldInfo();
    CFieldInfo(const ZKFIELD *field, KSsKsxInstance *instance, ZKHANDLE scratch, ZKHANDLE database);
    ~CFieldInfo();
    CFieldInfo(const CFieldInfo &) = delete;
    CFieldInfo &operator=(const CFieldInfo &) = delete;
    void Init();

    const char *FieldName() const { return name_; }
    int32_t IsRequired() const { return required_; }
    int32_t FieldType() const { return valueType_; }
    const char *DefaultValue() const { return defaultValue_; }
    int32_t UseNames() const { return useNames_; }
    int32_t AllowNew() const { return allowNew_; }
    int32_t KeywordCount() const { return keywordCount_; }
    const char *KeywordValue(int32_t n) const;

private:
    void InitializeKeywords(const ZKFIELD *field);
    void keywordsFromList(const ZKFIELD *field);
    void keywordsFromFormula(const void *compiled);
    void freeKeywords();

    char name_[KSX_FIELD_NAME_ROOM] = {};
    KSsKsxInstance *instance_ = nullptr;
    int32_t required_ = 0;
    int32_t keywordCount_ = 0;
    int32_t allowNew_ = 0;
    int32_t useNames_ = 0;
    int32_t valueType_ = 0;
    char **keywords_ = nullptr;
    char defaultValue_[KSX_VALUE_ROOM] = {};
    ZKHANDLE database_ = 0;
};

class CAttributes {
public:
    CAttributes(const char *subformName, ZKHANDLE database, KSsKsxInstance *instance);
    ~CAttributes();
    CAttributes(const CAttributes &) = delete;
    CAttributes &operator=(const CAttributes &) = delete;

    int32_t FieldCount() const { return keptCount_; }
    const CFieldInfo *FieldAt(int32_t index) const;

private:
    void InitializeFields(ZKHANDLE database, uint32_t subformId);

    int32_t keptCount_ = 0;
    int32_t fieldCount_ = 0;
    CFieldInfo **fields_ = nullptr;
    KSsKsxInstance *instance_ = nullptr;
    CFieldInfo empty_;
};

// A new copy of a KMBCS text in the machine's character set, in the instance's memory; none when
// that memory cannot be had.
char *KmbcsToNative(KSsKsxInstance *instance, const char *text);

// The length of the longest start of `text` (of `length` bytes) that is at most `limit` bytes
// and does not end inside a KMBCS character.
std::size_t KmbcsCutLength(const char *text, std::size_t length, std::size_t limit);

// Objects of this extension that are no script objects live in the instance's memory as well.
template <class T, class... Args>
T *KSXNew(KSsKsxInstance *instance, Args &&...args) {
    void *block = KSXAllocate(instance, sizeof(T));
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void KSXDelete(KSsKsxInstance *instance, T *object) {
    if (object == nullptr) return;
    object->~T();
    KSXFree(instance, object);
}
