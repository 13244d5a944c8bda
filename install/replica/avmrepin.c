/*
 * avmrepin.dll: what the Windows installer asks of an existing server, local replicas of its
 * transaction database and template and the icon directory of its web pages. Each export starts
 * the library, does its work, ends the library and tells the user of every failure in a message
 * box; the installer only looks at the result.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "avinst_core.h"
#include "avinstsub.h"
#include "avzapi.h"
#include "vantra/vruntime.h"

#define AVMREPIN_API __declspec(dllexport)

AVMREPIN_API int __cdecl APISetReplicaID(const char *server, const char *localTrans,
                                         const char *vsfName);
AVMREPIN_API int __cdecl APIGetIconDirectory(const char *server, char *iconPath);

/* The interface version the installer was written for. */
#define REPIN_ZK_VERSION 0x45005u

#define CAPTION_INSTALL "Install Error"
#define CAPTION_DLL "DLL Error"
#define CAPTION_PLATFORM "Vantra Error"
#define CAPTION_LIBRARY "Zelkon Error"

static void showBox(const char *text, const char *caption) {
    MessageBoxA(NULL, text, caption, MB_OK);
}

static void showFailure(void *context, AVINSTFAILURE what, const char *detail) {
    char text[AVINST_TEXT_SIZE + 64];
    (void)context;
    switch (what) {
        case AVINST_SHOW_SERVER_UNREACHABLE:
            showBox("Requested replica server not available", CAPTION_INSTALL);
            break;
        case AVINST_SHOW_NO_DATABASE:
            showBox("Could not find Transaction Database on server", CAPTION_INSTALL);
            break;
        case AVINST_SHOW_SEVERAL_DATABASES:
            showBox("Found multiple instances of Transaction Database on server", CAPTION_INSTALL);
            break;
        case AVINST_SHOW_NO_PATH:
            showBox("Could not create path to Transaction Database", CAPTION_INSTALL);
            break;
        case AVINST_SHOW_NO_TEMPLATE:
            showBox("Could not find Transaction Database template on server", CAPTION_INSTALL);
            break;
        case AVINST_SHOW_TEMPLATE_REPLICA:
            showBox("Could not create new Transaction Database template on this server",
                    CAPTION_INSTALL);
            break;
        case AVINST_SHOW_DATABASE_REPLICA:
            showBox("Could not create new Transaction Database on this server", CAPTION_INSTALL);
            break;
        case AVINST_SHOW_NO_ADDRESS_BOOK:
            snprintf(text, sizeof text, "Cannot open Name and Address book %s", detail);
            showBox(text, CAPTION_INSTALL);
            break;
    }
}

/* After the closes: the platform's text of the failed platform call, then the library's text
   of the failed library call. */
static void showFailedCalls(const AVINSTREPORT *report) {
    if (report->platformStatus != 0) {
        char text[AVINST_TEXT_SIZE];
        if (OSLoadString(0, (VSTATUS)(report->platformStatus & 0x3FFF), text, sizeof text) == 0)
            text[0] = '\0';
        showBox(text, CAPTION_PLATFORM);
    }
    if (report->libraryStatus != 0) {
        /* The text of the status kept: the closes after the failure have cleared the thread's
           last error by now. */
        char text[ZKMAXLEN_ERROR];
        uint32_t severity = 0;
        if (ZKErrorGetInfo(report->libraryStatus, &severity, text) == 0) text[0] = '\0';
        showBox(text, CAPTION_LIBRARY);
    }
}

static AVINSTREPORT newReport(void) {
    AVINSTREPORT report;
    memset(&report, 0, sizeof report);
    report.windowsNames = 1;
    report.failure = showFailure;
    return report;
}

int __cdecl APISetReplicaID(const char *server, const char *localTrans, const char *vsfName) {
    AVINSTREPORT report = newReport();
    int result;
    if (_ZKInit(REPIN_ZK_VERSION, 0, 0, NULL) != ZKSUCCESS) {
        showBox(
            "Could not initialize Vantra runtime.\n\nMake sure the Vantra executable "
            "directory is in your path",
            CAPTION_INSTALL);
        return AVINST_NO_LIBRARY;
    }
    result = AVIReplicateTransactionDb(server != NULL ? server : "",
                                       localTrans != NULL ? localTrans : "",
                                       vsfName != NULL ? vsfName : "", &report);
    showFailedCalls(&report);
    ZKTerm(0);
    return result;
}

/* iconPath must hold AVINST_TEXT_SIZE (256) bytes; a longer icon directory gives -13. */
int __cdecl APIGetIconDirectory(const char *server, char *iconPath) {
    AVINSTREPORT report = newReport();
    int result;
    if (_ZKInit(REPIN_ZK_VERSION, 0, 0, NULL) != ZKSUCCESS) {
        showBox("Could not initialize Zelkon", CAPTION_DLL);
        return AVINST_NO_LIBRARY;
    }
    if (iconPath == NULL) {
        result = AVINST_NO_ICON_DIRECTORY;
    } else {
        result = AVIFindIconDirectory(server != NULL ? server : "", iconPath, &report);
        showFailedCalls(&report);
    }
    ZKTerm(0);
    return result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
