/*
 * The installer operations that the UNIX module and the Windows installer DLL share. The two
 * differ in how they name files (the Windows installer compares file names without regard to
 * case and also splits at '/' when a path has no backslash), in what they show (the DLL tells
 * the user of each failure at once, before the handles are closed) and in whether the icon
 * lookup first checks that the server can be reached. What failed is handed back so that the
 * DLL can show the platform's or the library's text after the closes.
 */
#ifndef AVINST_AVINST_CORE_H
#define AVINST_AVINST_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The failures that have a text of their own for the user. */
typedef enum {
    AVINST_SHOW_SERVER_UNREACHABLE = 1,
    AVINST_SHOW_NO_DATABASE,
    AVINST_SHOW_SEVERAL_DATABASES,
    AVINST_SHOW_NO_PATH,
    AVINST_SHOW_NO_TEMPLATE,
    AVINST_SHOW_TEMPLATE_REPLICA,
    AVINST_SHOW_DATABASE_REPLICA,
    AVINST_SHOW_NO_ADDRESS_BOOK
} AVINSTFAILURE;

typedef struct AVINSTREPORT {
    /* Installer DLL naming: file-name part after the last backslash, else after the last '/',
       compared without regard to case; the icon lookup checks the server first (-15). */
    int windowsNames;
    /* Called at once for a failure with a text of its own (`detail`: the address book's name
       for AVINST_SHOW_NO_ADDRESS_BOOK, else ""); may be null. */
    void (*failure)(void *context, AVINSTFAILURE what, const char *detail);
    void *context;
    /* Out: the status of the platform call that failed (0 when none did). */
    uint16_t platformStatus;
    /* Out: the status of the last failing library call whose failure the result stands for, or
       of a failing final close (0 when none). */
    uint32_t libraryStatus;
} AVINSTREPORT;

/* SetReplicaID with the caller's naming and reporting. */
int AVIReplicateTransactionDb(const char *server, const char *localTrans, const char *vsfName,
                              AVINSTREPORT *report);

/* GetIconDirectory with the caller's naming and reporting; `iconPath` holds AVINST_TEXT_SIZE
   bytes. */
int AVIFindIconDirectory(const char *server, char *iconPath, AVINSTREPORT *report);

/* The file-name part of a listed path as the report's naming takes it. */
const char *AVIFileNamePart(const char *path, int windowsNames);

#ifdef __cplusplus
}
#endif

#endif /* AVINST_AVINST_CORE_H */
