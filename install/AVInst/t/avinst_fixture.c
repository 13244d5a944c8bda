/* Test helper of the Perl module's tests, a program of its own that uses the public library:
 *   avinst_fixture create DB FORM      a new database DB holding the form FORM
 *   avinst_fixture show DB ITEM...     one line per document of DB, in the order they were
 *                                      saved: ITEM=value for each ITEM, tab-separated
 * The settings file comes from VANTRA_INI. Exits 0 when done, 1 after a failure. */
#include <stdio.h>
#include <string.h>

#include "avzapi.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

/* A form note as the platform stores one: its class and its title. */
static int createWithForm(const char *path, const char *formName) {
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
    uint16_t formClass = VNOTE_CLASS_FORM;
    VSTATUS status;
    ZKSTATUS created = ZKDatabaseCreate(NULL, path, "Fixture", NULL, NULL, NULL, 0, 0);
    if (created != ZKSUCCESS) {
        fprintf(stderr, "create %s: 0x%08X\n", path, (unsigned)created);
        return 1;
    }
    status = VSFDbOpen(path, &db);
    if (status == VNOERROR) status = VSFNoteCreate(db, &note);
    if (status == VNOERROR) status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &formClass);
    if (status == VNOERROR)
        status = VSFItemAppend(note, VITEM_SUMMARY, "$TITLE", 6, VTYPE_TEXT, formName,
                               (uint32_t)strlen(formName));
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    if (note != VNULLHANDLE) VSFNoteClose(note);
    if (db != VNULLHANDLE) VSFDbClose(db);
    if (status != VNOERROR) fprintf(stderr, "form in %s: 0x%04X\n", path, (unsigned)status);
    return status == VNOERROR ? 0 : 1;
}

static int showDocuments(const char *path, int count, char **items) {
    VHANDLE db = VNULLHANDLE;
    VHANDLE table = VNULLHANDLE;
    TIMEDATE all;
    TIMEDATE until;
    NOTEID id = 0;
    VBOOL first;
    VSTATUS status = VSFDbOpen(path, &db);
    if (status != VNOERROR) {
        fprintf(stderr, "open %s: 0x%04X\n", path, (unsigned)status);
        return 1;
    }
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    status = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until);
    for (first = VTRUE; status == VNOERROR && IDScan(table, first, &id); first = VFALSE) {
        VHANDLE note = VNULLHANDLE;
        int i;
        if ((id & VNOTEID_DELETED) != 0 || VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;
        for (i = 0; i < count; ++i) {
            char text[1024];
            uint16_t type = 0;
            VSFItemGetText(note, items[i], text, sizeof text);
            if (VSFItemInfo(note, items[i], (uint16_t)strlen(items[i]), NULL, &type, NULL, NULL) !=
                VNOERROR)
                type = 0;
            printf("%s%s=%s:%u", i == 0 ? "" : "\t", items[i], text, (unsigned)type);
        }
        printf("\n");
        VSFNoteClose(note);
    }
    if (table != VNULLHANDLE) IDDestroyTable(table);
    VSFDbClose(db);
    return status == VNOERROR || status == VERR_NO_MODIFIED ? 0 : 1;
}

int main(int argc, char **argv) {
    int result = 2;
    if (argc < 3) {
        fprintf(stderr, "usage: avinst_fixture create DB FORM | show DB ITEM...\n");
        return 2;
    }
    if (_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, NULL) != ZKSUCCESS) return 1;
    if (strcmp(argv[1], "create") == 0 && argc == 4)
        result = createWithForm(argv[2], argv[3]);
    else if (strcmp(argv[1], "show") == 0)
        result = showDocuments(argv[2], argc - 3, argv + 3);
    ZKTerm(0);
    return result;
}
