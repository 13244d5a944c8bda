// One engine value record, read and written as plain values of the extension.
#pragma once

#include <cstdint>

#include "vantra/vscript.h"

class KSXValue {
public:
    KSXValue() = default;
    ~KSXValue();
    KSXValue(const KSXValue &) = delete;
    KSXValue &operator=(const KSXValue &) = delete;

    // Binds the wrapper to a record; a value held by reference is read and written where the
    // record points.
    void Init(KSsValue *value, KSsKsxInstance *instance);

    int16_t getShort() const;
    void *getObject() const;
    // The value as platform text: a string held by reference is converted (the text lives until
    // the next call or the wrapper's end); a string held in the record is taken as platform text.
    const char *getPltString();

    void set(int16_t value);
    void set(int32_t value);
    void set(float value);
    void set(double value);
    void setCurrency(int64_t value);
    void set(const char *text);
    void set(const KSCHAR *text);
    void set(void *object, int32_t classId);

    KSsValue *record() const { return value_; }
    bool owned() const { return owned_ != 0; }

private:
    void setType(uint16_t code);
    void dropOwned();

    KSsValue *value_ = nullptr;
    void *data_ = nullptr;
    uint16_t owned_ = 0;
    KSsKsxInstance *instance_ = nullptr;
    char *pltString_ = nullptr;
};

extern "C" {
// The value as a truth value: 0, 1 for the texts "-1" and "TRUE" (letter case aside), -1 for a
// non-zero number.
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
int16_t KSXConvertKSValToBoolean(const KSsValue *value);
}
