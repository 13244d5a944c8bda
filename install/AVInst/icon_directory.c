/* The icon directory of a server's web pages, read from its server document in the local address
   book: the server's entry in the view "$ServersLookup" gives its full name as the address book
   stores it, and that name leads through the name space "$Servers" to the server document. */
#include <string.h>

#include "avinst_core.h"
#include "avinstsub.h"
#include "avzapi.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vserver.h"

#define ADDRESS_BOOK_SETTING "NAMES"
#define DEFAULT_ADDRESS_BOOK "names.vsf"
#define LOOKUP_VIEW "$ServersLookup"
#define SERVER_NAME_SPACE "$Servers"
/* ZKDatabaseGetVantraHandle: lend the platform handle, the library keeps it. */
#define LEND_PLATFORM_HANDLE 0x40000000u

/* The handles one lookup holds; every path closes what is open. */
typedef struct {
    ZKHANDLE book;
    ZKHANDLE index;
    ZKHANDLE document;
} ICONLOOKUP;

static void showIconFailure(AVINSTREPORT *report, AVINSTFAILURE what, const char *detail) {
    if (report->failure != NULL) report->failure(report->context, what, detail);
}

/* A failing library call: its status is the one the result stands for. */
static int libraryFailure(AVINSTREPORT *report, ZKSTATUS status, int result) {
    report->libraryStatus = status;
    return result;
}

/* The first address book of the setting: the text up to the first comma or blank. */
static void addressBookName(char name[VMAXPATH]) {
    name[0] = '\0';
    if (!OSGetEnvironmentString(ADDRESS_BOOK_SETTING, name, VMAXPATH - 1) || name[0] == '\0')
        strcpy(name, DEFAULT_ADDRESS_BOOK);
    name[strcspn(name, ", ")] = '\0';
}

static ZKSTATUS searchKey(ZKHANDLE index, const char *text, uint32_t *matches) {
    ZKINDEXKEY key;
    memset(&key, 0, sizeof key);
    key.column = 1;
    key.type = ZKTYPE_TEXT;
    key.value.text = text;
    return ZKIndexKeySearch(index, 1, &key, ZKKEYSEARCHF_NO_CASE, matches);
}

/* Positions the index on the entry of `server`. An address book keeps a server's name in
   canonical or abbreviated form, and installers are given either: the name is looked for as
   given, then in canonical and in abbreviated form. The first search's status stands for a
   name found in none. */
static ZKSTATUS searchServerKey(ZKHANDLE index, const char *server, uint32_t *matches) {
    char canonical[ZKMAXLEN_USER_NAME];
    char abbreviated[ZKMAXLEN_USER_NAME];
    ZKSTATUS status = searchKey(index, server, matches);
    if (status == ZKSUCCESS) return status;
    if (ZKUserConvertName(ZKUSERCONVERT_CANONICALIZE, server, NULL, canonical, NULL) != ZKSUCCESS)
        return status;
    if (strcmp(canonical, server) != 0 && searchKey(index, canonical, matches) == ZKSUCCESS)
        return ZKSUCCESS;
    if (ZKUserConvertName(ZKUSERCONVERT_ABBREVIATE, canonical, NULL, abbreviated, NULL) ==
            ZKSUCCESS &&
        strcmp(abbreviated, server) != 0 && searchKey(index, abbreviated, matches) == ZKSUCCESS)
        return ZKSUCCESS;
    return status;
}

/* The full name of the server as the entry of "$ServersLookup" for `server` holds it. */
static int lookupServerName(ICONLOOKUP *lookup, const char *server, char fullName[128],
                            AVINSTREPORT *report) {
    uint32_t viewId;
    uint32_t noteId = 0;
    uint32_t matches = 0;
    uint32_t length = 128; /* 127 characters and the NUL: a longer name is refused */
    uint32_t wanted = ZKTYPE_TEXT;
    ZKSTATUS status;

    status = ZKIndexOpen(lookup->book, &lookup->index);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_NO_INDEX);
    viewId = ZKViewLocateByName(lookup->book, LOOKUP_VIEW);
    if (viewId == 0) return AVINST_NO_LOOKUP_VIEW;
    status = ZKIndexOpenViewFolder(lookup->index, ZKNULLHANDLE, viewId, ZKOPENVIEWF_FORCE_REBUILD);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_VIEW_NOT_OPENED);

    status = searchServerKey(lookup->index, server, &matches);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_KEY_SEARCH_FAILED);
    status = ZKIndexNavigate(lookup->index, ZKNAV_CURRENT, 0, &noteId, NULL);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_NO_ENTRY);
    status = ZKDocumentOpen(lookup->book, noteId, 0, &lookup->document);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_ENTRY_NOT_OPENED);
    (void)ZKIndexClose(lookup->index);
    lookup->index = ZKNULLHANDLE;

    status = ZKItemFetch(lookup->document, "ServerName", NULL, &length, &wanted, fullName);
    if (status != ZKSUCCESS) {
        fullName[0] = '\0';
        return libraryFailure(report, status, AVINST_NO_SERVER_NAME);
    }
    (void)ZKDocumentClose(lookup->document, 0);
    lookup->document = ZKNULLHANDLE;
    return 0;
}

/* Reads "HTTP_IconsDir" of the server document of `fullName` into `iconPath`. */
static int readIconDirectory(ICONLOOKUP *lookup, const char *fullName, char *iconPath,
                             AVINSTREPORT *report) {
    uint16_t platformBook = 0;
    NOTEID serverDoc = 0;
    uint32_t length = AVINST_TEXT_SIZE;
    uint32_t wanted = ZKTYPE_TEXT;
    VSTATUS platformStatus;
    ZKSTATUS status;

    status = ZKDatabaseGetVantraHandle(lookup->book, LEND_PLATFORM_HANDLE, &platformBook);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_NO_SERVER_ENTRY);
    platformStatus = REGFindAddressBookEntry(platformBook, SERVER_NAME_SPACE, fullName, &serverDoc);
    if (platformStatus != VNOERROR) {
        report->platformStatus = platformStatus;
        return AVINST_NO_SERVER_ENTRY;
    }
    status = ZKDocumentOpen(lookup->book, serverDoc, 0, &lookup->document);
    if (status != ZKSUCCESS) return libraryFailure(report, status, AVINST_SERVER_DOC_NOT_OPENED);
    status = ZKItemFetch(lookup->document, "HTTP_IconsDir", NULL, &length, &wanted, iconPath);
    if (status != ZKSUCCESS) {
        iconPath[0] = '\0';
        return libraryFailure(report, status, AVINST_NO_ICON_DIRECTORY);
    }
    return 0;
}

int AVIFindIconDirectory(const char *server, char *iconPath, AVINSTREPORT *report) {
    char book[VMAXPATH];
    char fullName[128];
    ICONLOOKUP lookup = {ZKNULLHANDLE, ZKNULLHANDLE, ZKNULLHANDLE};
    uint32_t off = 0;
    ZKSTATUS status;
    int result;

    report->platformStatus = 0;
    report->libraryStatus = 0;
    iconPath[0] = '\0';
    if (report->windowsNames) {
        VSTATUS ping = NSPingServer(server, NULL, NULL);
        if (ping != VNOERROR) {
            report->platformStatus = ping;
            showIconFailure(report, AVINST_SHOW_SERVER_UNREACHABLE, "");
            return AVINST_ICON_SERVER_UNREACHABLE;
        }
    }
    addressBookName(book);
    status = ZKDatabaseOpen("", book, 0, &lookup.book);
    if (status != ZKSUCCESS) {
        report->libraryStatus = status;
        showIconFailure(report, AVINST_SHOW_NO_ADDRESS_BOOK, book);
        return AVINST_NO_ADDRESS_BOOK;
    }
    /* Documents of the address book are read as stored, whatever their forms say. */
    (void)ZKDatabaseSetProperty(lookup.book, ZKDATABASE_STRICT_BIND, &off);

    result = lookupServerName(&lookup, server, fullName, report);
    if (result == 0) result = readIconDirectory(&lookup, fullName, iconPath, report);

    /* The closes come last; after a success their failure is told (the result stays 0), after a
       failure the status of the step that failed is the one kept. */
    if (lookup.index != ZKNULLHANDLE) (void)ZKIndexClose(lookup.index);
    if (lookup.document != ZKNULLHANDLE) {
        status = ZKDocumentClose(lookup.document, 0);
        if (status != ZKSUCCESS && result == 0) report->libraryStatus = status;
    }
    status = ZKDatabaseClose(lookup.book, 0);
    if (status != ZKSUCCESS && result == 0) report->libraryStatus = status;
    return result;
}

int GetIconDirectory(const char *szServerName, char *szIconPath) {
    AVINSTREPORT report;
    memset(&report, 0, sizeof report);
    if (szIconPath == NULL) return AVINST_NO_ICON_DIRECTORY;
    if (szServerName == NULL) {
        szIconPath[0] = '\0';
        return AVINST_KEY_SEARCH_FAILED;
    }
    return AVIFindIconDirectory(szServerName, szIconPath, &report);
}
