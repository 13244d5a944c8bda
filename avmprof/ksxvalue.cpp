// Engine values.
#include "ksxvalue.h"

#include <cstring>

#include "ksxbase.h"

// Two separate holdings end here: the string or object reference that a set() call left in the
// value, and the last text converted by getPltString. A wrapper that was never bound has neither.
KSXValue::~KSXValue() {
    if (owned_ != 0) dropOwned();
    if (pltString_ != nullptr && instance_ != nullptr)
        instance_->services->freeString(instance_, pltString_);
}

// A null record leaves data_ null, which makes the getters return 0 or null and the setters do
// nothing. KSVF_BYREF_OFF cancels KSVF_BYREF, so the data is then taken from the record itself.
// Pointing data_ at the whole record works because its data begins at its first byte.
void KSXValue::Init(KSsValue *value, KSsKsxInstance *instance) {
    value_ = value;
    instance_ = instance;
    data_ = value;
    if (value != nullptr && (value->type & KSVF_BYREF) != 0 && (value->type & KSVF_BYREF_OFF) == 0)
        data_ = value->data.reference;
}

// Copies two bytes without looking at the type word, so the caller must already know that the
// value is a short.
int16_t KSXValue::getShort() const {
    int16_t v = 0;
    if (data_ != nullptr) std::memcpy(&v, data_, sizeof v);
    return v;
}

void *KSXValue::getObject() const {
    void *object = nullptr;
    if (data_ != nullptr) std::memcpy(&object, data_, sizeof object);
    return object;
}

const char *KSXValue::getPltString() {
    if (value_ == nullptr || data_ == nullptr) return nullptr;
    // Text held in the record is returned without a copy and pltString_ stays untouched; only the
    // by-reference path below converts and allocates.
    if (data_ == value_) return static_cast<const char *>(value_->data.text);
    if (pltString_ != nullptr) {
        instance_->services->freeString(instance_, pltString_);
        pltString_ = nullptr;
    }
    const KSCHAR *string = nullptr;
    std::memcpy(&string, data_, sizeof string);
    if (string == nullptr) return nullptr;
    pltString_ = instance_->services->makePlatformText(instance_, string, KSSTR_TO_TERMINATOR, 0);
    if (pltString_ != nullptr) instance_->services->handOver(instance_, pltString_);
    return pltString_;
}

// A type word that is already set stays, flags included: a KSVT_LONG record given a short remains
// KSVT_LONG, and a by-reference value keeps KSVF_BYREF.
void KSXValue::setType(uint16_t code) {
    if (value_ != nullptr && value_->type == 0) value_->type = code;
}

// What the wrapper put into the value goes: a string back to the engine, an object loses the
// reference the wrapper gave it.
void KSXValue::dropOwned() {
    if (value_ == nullptr || data_ == nullptr) return;
    if ((value_->type & KSVT_TYPEMASK) == KSVT_STRING) {
        void *string = nullptr;
        std::memcpy(&string, data_, sizeof string);
        if (string != nullptr) instance_->services->freeString(instance_, string);
    } else if ((value_->type & KSVT_TYPEMASK) == KSVT_OBJECT) {
        // The value holds an interface pointer, so the KSXBase behind it must be found before its
        // reference can be dropped.
        void *object = getObject();
        if (object != nullptr) KSXBase::FromInterfacePtr(object)->DropRef();
    }
    owned_ = 0;
}

// Writes exactly two bytes; the rest of a wider value keeps its old contents.
void KSXValue::set(int16_t value) {
    setType(KSVT_SHORT);
    if (data_ != nullptr) std::memcpy(data_, &value, sizeof value);
}

void KSXValue::set(int32_t value) {
    setType(KSVT_LONG);
    if (data_ != nullptr) std::memcpy(data_, &value, sizeof value);
}

void KSXValue::set(float value) {
    setType(KSVT_SINGLE);
    if (data_ != nullptr) std::memcpy(data_, &value, sizeof value);
}

void KSXValue::set(double value) {
    setType(KSVT_DOUBLE);
    if (data_ != nullptr) std::memcpy(data_, &value, sizeof value);
}

// Stores the eight bytes unchanged. No scaling happens here, so the caller passes the number in
// the engine's currency form.
void KSXValue::setCurrency(int64_t value) {
    setType(KSVT_CURRENCY);
    if (data_ != nullptr) std::memcpy(data_, &value, sizeof value);
}

namespace {
void setString(KSXValue &wrapper, KSsValue *value, void *data, KSsKsxInstance *instance,
               const void *text, uint32_t kind, uint16_t &owned) {
    (void)wrapper;
    if (value == nullptr || data == nullptr || instance == nullptr) return;
    if (value->type == 0) value->type = KSVT_STRING;
    void *old = nullptr;
    std::memcpy(&old, data, sizeof old);
    // A string already in the value is freed whether or not this wrapper put it there. Its pointer
    // is cleared at once, so that a null text leaves null behind and not a freed pointer.
    if (old != nullptr) {
        instance->services->freeString(instance, old);
        old = nullptr;
        std::memcpy(data, &old, sizeof old);
        owned = 0;
    }
    if (text == nullptr) return;
    KSCHAR *string = instance->services->makeString(instance, text, KSSTR_TO_TERMINATOR, kind);
    std::memcpy(data, &string, sizeof string);
    if (string != nullptr) {
        // The engine gets a hold of its own that ends with the call, beside the wrapper's hold,
        // which owned_ records.
        instance->services->handOver(instance, string);
        owned = 1;
    }
}
}  // namespace

void KSXValue::set(const char *text) {
    setString(*this, value_, data_, instance_, text, KSSTR_PLATFORM, owned_);
}

void KSXValue::set(const KSCHAR *text) {
    setString(*this, value_, data_, instance_, text, KSSTR_WIDE, owned_);
}

void KSXValue::set(void *object, int32_t classId) {
    if (value_ == nullptr || data_ == nullptr) return;
    setType(KSVT_OBJECT);
    // Unlike a string, an old object is released only when this wrapper added the reference; an
    // object that was there before is simply overwritten.
    if (void *old = getObject(); old != nullptr && owned_ != 0) {
        KSXBase::FromInterfacePtr(old)->DropRef();
        owned_ = 0;
    }
    // Pointer and class id are both written where data_ points, so the target of a by-reference
    // value needs room for the two.
    auto *record = static_cast<KSsValue *>(data_);
    record->data.object.pointer = object;
    record->data.object.classId = classId;
    if (object != nullptr) {
        KSXBase::FromInterfacePtr(object)->AddRef();
        owned_ = 1;
    }
}

extern "C" int16_t KSXConvertKSValToBoolean(const KSsValue *value) {
    if (value == nullptr || (value->type & KSVF_NOCONTENT) != 0) return 0;
    if ((value->type & KSVT_TYPEMASK) != KSVT_STRING) {
        // For numbers the first 16 bits of the data decide: a short 5 gives -1, a short 0 gives 0.
        int16_t first = 0;
        std::memcpy(&first, &value->data, sizeof first);
        return first != 0 ? -1 : 0;
    }
    const auto *text = static_cast<const char *>(value->data.text);
    if (text == nullptr || text[0] == '\0') return 0;
    // "-1" must match exactly, while "TRUE" matches in any letter case; other texts, such as
    // "yes", count as false.
    if (std::strcmp(text, "-1") == 0 || ksx::stricmp(text, "TRUE") == 0) return 1;
    return 0;
}
