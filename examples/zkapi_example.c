/*
 * The smallest complete use of the Zelkon API: initialise the library, make a call fail, read
 * the failure back and terminate. The settings file is named by an argument "=PATH" (or by
 * the VANTRA_INI environment variable, or VANTRA.INI in the working directory).
 *
 * Exits with 0 when every step behaved as the interface promises.
 */
#include <stdio.h>

#include "avzapi.h"

int main(int argc, char **argv) {
    char version[ZKMAXLEN_VERSION];
    char text[ZKMAXLEN_ERROR];
    char shown[3 * ZKMAXLEN_ERROR];
    ZKSTATUS status;
    ZKSTATUS code = ZKSUCCESS;
    uint32_t severity = 0;
    uint32_t length;
    uint32_t interfaceVersion = ZKGetAPILibraryVersion(version);

    printf("%s (interface 0x%lX)\n", version, (unsigned long)interfaceVersion);

    status = _ZKInit(ZKAPI_LIBRARY_VERSION, 0, argc, argv);
    if (status != ZKSUCCESS) {
        fprintf(stderr, "initialisation failed: 0x%08lX\n", (unsigned long)status);
        return 1;
    }

    /* Ending the main thread as if it were a further thread is refused. */
    status = ZKTerm(ZKTERMF_THREAD);
    length = ZKErrorFetch(&code, &severity, text);
    /* Texts from the library are in the platform's character set: translate them for the host. */
    shown[0] = '\0';
    ZKTranslate(1, length, text, sizeof shown - 1, shown, NULL);
    printf("ZKTerm(ZKTERMF_THREAD) gave 0x%08lX, severity %lu: %s\n", (unsigned long)code,
           (unsigned long)severity, shown);
    if (status == ZKSUCCESS || code != status || length == 0) {
        fprintf(stderr, "the failure was not reported\n");
        ZKTerm(0);
        return 1;
    }

    status = ZKTerm(0);
    if (status != ZKSUCCESS) {
        fprintf(stderr, "termination failed: 0x%08lX\n", (unsigned long)status);
        return 1;
    }
    return 0;
}
