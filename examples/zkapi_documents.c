/*
 * Documents, items and an index with the Zelkon API: make a database, store two documents with a
 * text (given in UTF-8, stored as KMBCS) and a number, then find them again through an index and
 * read their items back. The settings file is named by an argument "=PATH" (or by VANTRA_INI, or
 * VANTRA.INI in the working directory); the database goes into its data directory.
 *
 * Exits with 0 when the documents came back as they were stored.
 */
#include <stdio.h>
#include <string.h>

#include "avzapi.h"

/* Reports a failed call with the library's text for it, translated for this machine. */
static int failed(const char *what, ZKSTATUS status) {
    char text[ZKMAXLEN_ERROR];
    char shown[3 * ZKMAXLEN_ERROR];
    uint32_t length = ZKErrorFetch(NULL, NULL, text);
    shown[0] = '\0';
    ZKTranslate(1, length, text, sizeof shown - 1, shown, NULL);
    fprintf(stderr, "%s failed: 0x%08lX %s\n", what, (unsigned long)status, shown);
    return 1;
}

/* Stores a document with "Subject" (UTF-8 here, KMBCS in the database) and "Amount". */
static ZKSTATUS storeDocument(ZKHANDLE db, const char *subject, double amount) {
    char stored[256];
    uint32_t length = 0;
    ZKHANDLE document = ZKNULLHANDLE;
    ZKSTATUS status = ZKTranslate(0, (uint32_t)strlen(subject), subject, sizeof stored - 1,
                                  stored, &length);
    if (status != ZKSUCCESS) return status;
    stored[length] = '\0';
    status = ZKDocumentCreate(db, 0, &document);
    if (status != ZKSUCCESS) return status;
    status = ZKItemPut(document, "Subject", 0, 0, ZKTYPE_TEXT, stored, 0);
    if (status == ZKSUCCESS)
        status = ZKItemPut(document, "Amount", 0, sizeof amount, ZKTYPE_NUMBER, &amount, 0);
    if (status != ZKSUCCESS) {
        ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        return status;
    }
    return ZKDocumentClose(document, 0); /* saves it */
}

int main(int argc, char **argv) {
    const uint32_t off = 0;
    ZKHANDLE db = ZKNULLHANDLE;
    ZKHANDLE index = ZKNULLHANDLE;
    ZKSTATUS status;
    uint32_t noteId = 0;
    uint32_t found = 0;
    double total = 0;

    status = _ZKInit(ZKAPI_LIBRARY_VERSION, 0, argc, argv);
    if (status != ZKSUCCESS) {
        fprintf(stderr, "initialisation failed: 0x%08lX\n", (unsigned long)status);
        return 1;
    }
    /* These documents have no form: read and write them as they are stored. */
    status = ZKSetProperty(ZKSESSION_STRICT_BIND, &off);
    if (status == ZKSUCCESS)
        status = ZKDatabaseCreate(NULL, "guide.vsf", "Guide", NULL, NULL, NULL, 0,
                                  ZKDBCREATEF_OVERWRITE);
    if (status != ZKSUCCESS) return failed("making the database", status);
    status = ZKDatabaseOpen(NULL, "guide.vsf", 0, &db);
    if (status != ZKSUCCESS) return failed("opening the database", status);
    if ((status = storeDocument(db, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", 12)) != ZKSUCCESS ||
        (status = storeDocument(db, "Apfelernte", 7.5)) != ZKSUCCESS)
        return failed("storing a document", status);

    /* An index over every document, walked entry by entry. */
    status = ZKIndexOpen(db, &index);
    if (status == ZKSUCCESS) status = ZKIndexSearch(index, "SELECT @All", 0, NULL);
    if (status != ZKSUCCESS) return failed("searching", status);
    while ((status = ZKIndexNavigate(index, ZKNAV_NEXT, 0, &noteId, NULL)) == ZKSUCCESS) {
        ZKHANDLE document = ZKNULLHANDLE;
        char subject[256];
        char shown[768];
        double amount = 0;
        uint32_t length = sizeof subject;
        uint32_t wanted = ZKTYPE_TEXT;
        uint32_t numberLength = sizeof amount;
        uint32_t number = ZKTYPE_NUMBER;
        status = ZKDocumentOpen(db, noteId, 0, &document);
        if (status == ZKSUCCESS)
            status = ZKItemFetch(document, "Subject", NULL, &length, &wanted, subject);
        if (status == ZKSUCCESS)
            status = ZKItemFetch(document, "Amount", NULL, &numberLength, &number, &amount);
        if (document != ZKNULLHANDLE) ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        if (status != ZKSUCCESS) return failed("reading a document", status);
        shown[0] = '\0';
        ZKTranslate(1, length, subject, sizeof shown - 1, shown, NULL);
        printf("%lu: %s, %g\n", (unsigned long)noteId, shown, amount);
        ++found;
        total += amount;
    }
    if (status != ZKFAIL_END_OF_DATA) return failed("walking the index", status);
    ZKIndexClose(index);
    ZKDatabaseClose(db, 0);
    ZKTerm(0);
    if (found != 2 || total != 19.5) {
        fprintf(stderr, "found %lu documents, total %g\n", (unsigned long)found, total);
        return 1;
    }
    printf("two documents stored and read back\n");
    return 0;
}
