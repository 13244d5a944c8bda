/*
 * The Perl glue of the installer module AVInst: the boot function that the interpreter's loader
 * calls, and one sub per installer operation or library call. Library handles travel through the
 * scripts as plain integers. Each sub checks its argument count first and dies with its usage
 * text; every other failure comes back as the result of the call.
 */
#define PERL_NO_GET_CONTEXT
#include "EXTERN.h"
#include "XSUB.h"
#include "perl.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "avinstsub.h"
#include "avzapi.h"

#ifndef XS_VERSION
#define XS_VERSION "0.01"
#endif

/* The interface version the module was written for. */
#define AVINST_ZK_VERSION 0x45000u
/* The program name the library is started with, in a buffer of this size. */
#define AVINST_PROGRAM_NAME "foo"
#define AVINST_PROGRAM_NAME_SIZE 32

/* The argument vector of a library start, kept while _ZKInit runs. */
static char **gAvinstArgv;
static int gAvinstArgc;

/* Library results reach the script as the signed 32-bit number with the same bits. */
static IV signed32(uint32_t value) {
    return (IV)(int32_t)value;
}

static int avinstZKInit(uint32_t flags) {
    ZKSTATUS status;
    char **argv = (char **)calloc(2, sizeof *argv);
    if (argv == NULL) return (int)(ZKFAIL_OUT_OF_MEMORY & 0xFFFF);
    argv[0] = (char *)calloc(1, AVINST_PROGRAM_NAME_SIZE);
    if (argv[0] == NULL) {
        free(argv);
        return (int)(ZKFAIL_OUT_OF_MEMORY & 0xFFFF);
    }
    strcpy(argv[0], AVINST_PROGRAM_NAME);
    gAvinstArgv = argv;
    gAvinstArgc = 1;
    status = _ZKInit(AVINST_ZK_VERSION, flags, gAvinstArgc, gAvinstArgv);
    gAvinstArgv = NULL;
    gAvinstArgc = 0;
    free(argv[0]);
    free(argv);
    return (int)(status & 0xFFFF);
}

/* Writes an output back into the caller's scalar and lets its magic (a tie) see the change. */
static void setOutputText(pTHX_ SV *sv, const char *text) {
    sv_setpv(sv, text);
    SvSETMAGIC(sv);
}

static void setOutputInteger(pTHX_ SV *sv, IV value) {
    sv_setiv(sv, value);
    SvSETMAGIC(sv);
}

#define AVINST_RETURN_INTEGER(value) \
    do {                             \
        XSprePUSH;                   \
        PUSHi((IV)(value));          \
        XSRETURN(1);                 \
    } while (0)

XS_INTERNAL(XS_AVInst_constant) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 2) croak_xs_usage(cv, "name,arg");
    {
        const char *name = SvPV_nolen(ST(0));
        int arg = (int)SvIV(ST(1));
        /* errno stays as the lookup left it: the script reads it as $!. */
        NV value = (NV)constant(name, arg);
        XSprePUSH;
        PUSHn(value);
        XSRETURN(1);
    }
}

XS_INTERNAL(XS_AVInst_CreateNewReplicaID) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 1) croak_xs_usage(cv, "dbname");
    AVINST_RETURN_INTEGER(CreateNewReplicaID(SvPV_nolen(ST(0))));
}

XS_INTERNAL(XS_AVInst_SetReplicaID) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 3) croak_xs_usage(cv, "szServerName,szLocalTrans,szVsfName");
    {
        const char *server = SvPV_nolen(ST(0));
        const char *localTrans = SvPV_nolen(ST(1));
        const char *vsfName = SvPV_nolen(ST(2));
        AVINST_RETURN_INTEGER(SetReplicaID(server, localTrans, vsfName));
    }
}

XS_INTERNAL(XS_AVInst_GetIconDirectory) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 2) croak_xs_usage(cv, "szServerName,szIconPath");
    {
        const char *server = SvPV_nolen(ST(0));
        char iconPath[AVINST_TEXT_SIZE];
        int result;
        (void)SvPV_nolen(ST(1)); /* the argument is converted as a text, as every text is */
        result = GetIconDirectory(server, iconPath);
        setOutputText(aTHX_ ST(1), iconPath);
        AVINST_RETURN_INTEGER(result);
    }
}

XS_INTERNAL(XS_AVInst_SignDB) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 1) croak_xs_usage(cv, "dbname");
    AVINST_RETURN_INTEGER(SignDB(SvPV_nolen(ST(0))));
}

XS_INTERNAL(XS_AVInst_GetServerName) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 1) croak_xs_usage(cv, "server_name");
    {
        char name[AVINST_TEXT_SIZE];
        int result;
        (void)SvPV_nolen(ST(0));
        name[0] = '\0';
        result = GetServerName(name);
        setOutputText(aTHX_ ST(0), name);
        AVINST_RETURN_INTEGER(result);
    }
}

XS_INTERNAL(XS_AVInst_CopyAllDadid) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 2) croak_xs_usage(cv, "src,dest");
    {
        const char *src = SvPV_nolen(ST(0));
        const char *dest = SvPV_nolen(ST(1));
        AVINST_RETURN_INTEGER(CopyAllDadid(src, dest));
    }
}

XS_INTERNAL(XS_AVInst_ZKInit) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 1) croak_xs_usage(cv, "flags");
    AVINST_RETURN_INTEGER(avinstZKInit((uint32_t)SvIV(ST(0))));
}

XS_INTERNAL(XS_AVInst_ZKTerm) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 1) croak_xs_usage(cv, "flags");
    AVINST_RETURN_INTEGER(signed32(ZKTerm((uint32_t)SvIV(ST(0)))));
}

XS_INTERNAL(XS_AVInst_ZKDatabaseOpen) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 4) croak_xs_usage(cv, "server,filepath,open_flags,dbhandle");
    {
        const char *server = SvPV_nolen(ST(0));
        const char *filepath = SvPV_nolen(ST(1));
        uint32_t flags = (uint32_t)SvIV(ST(2));
        ZKHANDLE handle = (ZKHANDLE)SvIV(ST(3));
        ZKSTATUS status = ZKDatabaseOpen(server, filepath, flags, &handle);
        setOutputInteger(aTHX_ ST(3), signed32(handle));
        AVINST_RETURN_INTEGER(signed32(status));
    }
}

XS_INTERNAL(XS_AVInst_ZKDatabaseClose) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 2) croak_xs_usage(cv, "dbhandle,write_flags");
    {
        ZKHANDLE handle = (ZKHANDLE)SvIV(ST(0));
        uint32_t flags = (uint32_t)SvIV(ST(1));
        AVINST_RETURN_INTEGER(signed32(ZKDatabaseClose(handle, flags)));
    }
}

XS_INTERNAL(XS_AVInst_ZKFormLocateByName) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 2) croak_xs_usage(cv, "dbhandle,formname");
    {
        ZKHANDLE handle = (ZKHANDLE)SvIV(ST(0));
        const char *name = SvPV_nolen(ST(1));
        AVINST_RETURN_INTEGER(signed32(ZKFormLocateByName(handle, name)));
    }
}

XS_INTERNAL(XS_AVInst_ZKDocumentCreate) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 3) croak_xs_usage(cv, "dbhandle,formid,dochandle");
    {
        ZKHANDLE db = (ZKHANDLE)SvIV(ST(0));
        uint32_t formId = (uint32_t)SvIV(ST(1));
        ZKHANDLE document = (ZKHANDLE)SvIV(ST(2));
        ZKSTATUS status = ZKDocumentCreate(db, formId, &document);
        setOutputInteger(aTHX_ ST(2), signed32(document));
        AVINST_RETURN_INTEGER(signed32(status));
    }
}

XS_INTERNAL(XS_AVInst_ZKDocumentClose) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 2) croak_xs_usage(cv, "dochandle,flags");
    {
        ZKHANDLE document = (ZKHANDLE)SvIV(ST(0));
        uint32_t flags = (uint32_t)SvIV(ST(1));
        AVINST_RETURN_INTEGER(signed32(ZKDocumentClose(document, flags)));
    }
}

XS_INTERNAL(XS_AVInst_ZKItemPut) {
    dVAR;
    dXSARGS;
    dXSTARG;
    if (items != 7)
        croak_xs_usage(cv, "dochandle,itemname,item_type,buffer_length,buffer_type,buffer,flags");
    {
        ZKHANDLE document = (ZKHANDLE)SvIV(ST(0));
        const char *name = SvPV_nolen(ST(1));
        IV itemType = SvIV(ST(2));
        IV bufferLength = SvIV(ST(3));
        STRLEN textLength = 0;
        const char *buffer;
        uint32_t flags;
        uint32_t length;
        (void)SvIV(ST(4)); /* the buffer always reaches the library as text */
        buffer = SvPV(ST(5), textLength);
        flags = (uint32_t)SvIV(ST(6));
        /* The library never reads past the script's text: a longer (or negative) length is the
           text's own; 0 keeps its meaning, up to the first NUL. */
        if (bufferLength == 0)
            length = 0;
        else if (bufferLength < 0 || (UV)bufferLength > (UV)textLength)
            length = (uint32_t)textLength;
        else
            length = (uint32_t)bufferLength;
        if (itemType < 1 || itemType > 8) itemType = ZKTYPE_NONE;
        AVINST_RETURN_INTEGER(signed32(
            ZKItemPut(document, name, (uint32_t)itemType, length, ZKTYPE_TEXT, buffer, flags)));
    }
}

/* The one symbol the module exports: the loader looks it up by name. */
#if defined(__GNUC__)
#define AVINST_BOOT_EXPORT __attribute__((visibility("default")))
#else
#define AVINST_BOOT_EXPORT
#endif

AVINST_BOOT_EXPORT XS_EXTERNAL(boot_AVInst);

XS_EXTERNAL(boot_AVInst) {
    dVAR;
    dXSBOOTARGSXSAPIVERCHK;
    newXS("AVInst::constant", XS_AVInst_constant, __FILE__);
    newXS("AVInst::CreateNewReplicaID", XS_AVInst_CreateNewReplicaID, __FILE__);
    newXS("AVInst::SetReplicaID", XS_AVInst_SetReplicaID, __FILE__);
    newXS("AVInst::GetIconDirectory", XS_AVInst_GetIconDirectory, __FILE__);
    newXS("AVInst::SignDB", XS_AVInst_SignDB, __FILE__);
    newXS("AVInst::GetServerName", XS_AVInst_GetServerName, __FILE__);
    newXS("AVInst::CopyAllDadid", XS_AVInst_CopyAllDadid, __FILE__);
    newXS("AVInst::ZKInit", XS_AVInst_ZKInit, __FILE__);
    newXS("AVInst::ZKTerm", XS_AVInst_ZKTerm, __FILE__);
    newXS("AVInst::ZKDatabaseOpen", XS_AVInst_ZKDatabaseOpen, __FILE__);
    newXS("AVInst::ZKDatabaseClose", XS_AVInst_ZKDatabaseClose, __FILE__);
    newXS("AVInst::ZKFormLocateByName", XS_AVInst_ZKFormLocateByName, __FILE__);
    newXS("AVInst::ZKDocumentCreate", XS_AVInst_ZKDocumentCreate, __FILE__);
    newXS("AVInst::ZKDocumentClose", XS_AVInst_ZKDocumentClose, __FILE__);
    newXS("AVInst::ZKItemPut", XS_AVInst_ZKItemPut, __FILE__);
    Perl_xs_boot_epilog(aTHX_ ax);
}
