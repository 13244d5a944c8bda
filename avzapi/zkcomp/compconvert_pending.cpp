// Placeholder for the rich-text conversion until the composite engine is built; replace this
// whole file with the real _CompConvert then.
//
// Until then no value can become or come from rich text: every request is refused with
// ZKFAIL_PROGRAM, reported as the real engine reports its failures.
#include "avzapi.h"
#include "zkcomp/compconvert.h"

extern "C" {

uint32_t _CompConvert(SESSION * /*session*/, DOCUMENT * /*document*/, uint16_t /*sourceType*/,
                      uint32_t /*sourceLength*/, const void * /*source*/, uint16_t /*targetType*/,
                      uint32_t /*limit*/, void * /*output*/, uint32_t * /*length*/,
                      const char * /*itemName*/, uint32_t /*mode*/,
                      const ZKIVALUEFORMAT * /*format*/) {
    return ZKError(ZKFAIL_PROGRAM);
}

}  // extern "C"
