// Writing single list values and small numbers as text.
#include <cstring>

#include "avzapi.h"
#include "vantra/vformat.h"
#include "zkconv/parse/parse.h"

extern "C" {

// The value is formatted into a local buffer and only its characters are copied out. The
// formatter's NUL therefore never reaches the caller's buffer, where a list may continue right
// behind the text.
uint16_t ListType2String(const void *value, char *output, uint16_t sourceType, uint16_t targetType,
                         const ZKIVALUEFORMAT *format, const SESSION *session) {
    output[0] = '\0';
    if (targetType != ZKTYPE_TEXT && targetType != ZKTYPE_TEXT_LIST) return 0;
    if (format == nullptr) format = &session->format;

    // Room for the longest text of either kind and the formatter's NUL.
    char text[ZKI_DATETIME_TEXT_MAX + 1];
    uint16_t length = 0;
    VSTATUS status = VNOERROR;
    if (sourceType == ZKTYPE_NUMBER_LIST) {
        double number;
        // Copied bytewise because a value inside a list need not be aligned for a double.
        std::memcpy(&number, value, sizeof number);
        status = ConvertFLOATToText(&session->intl, &format->number, &number, text,
                                    ZKI_NUMBER_TEXT_MAX, &length);
    } else if (sourceType == ZKTYPE_DATETIME_LIST) {
        TIMEDATE stamp;
        std::memcpy(&stamp, value, sizeof stamp);
        status = ConvertTIMEDATEToText(&session->intl, &format->time, &stamp, text,
                                       ZKI_DATETIME_TEXT_MAX, &length);
    } else {
        return 0;
    }
    if (status != VNOERROR) {
        output[0] = '\0';
        return 0;
    }
    std::memcpy(output, text, length);
    // A date-time gets no NUL for either target, so its caller must use the returned length.
    if (sourceType == ZKTYPE_NUMBER_LIST && targetType == ZKTYPE_TEXT) output[length] = '\0';
    return length;
}

// The digits come out lowest first and are then written in reverse. The loop runs at least once,
// so 0 gives "0". The largest value, 65535, fills all five places, so output needs up to six
// bytes.
char *ZKIwtoa(uint16_t number, char *output) {
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number = static_cast<uint16_t>(number / 10);
    } while (number != 0);
    while (count > 0) *output++ = digits[--count];
    *output = '\0';
    return output;
}

}  // extern "C"
