/*
 * Compiles the public constants header as C on its own: every constant must
 * work in preprocessor conditions, in constant expressions and as a case
 * label, and the switches below refuse to compile when two status codes or
 * two categories share a value. The file defines no symbol of its own.
 */
#include "zkconst.h"

#if ZKSUCCESS != 0 || ZKAPI_ERROR != 0x80000000
#error "success and the library status bit are wrong"
#endif

#if ZKFAIL_END_OF_DATA != 0x80000107 || ZKINDEXDOCID_CATEGORY != 0xFFFFFFFF
#error "unsigned 32-bit values must keep their value in preprocessor conditions"
#endif

#if (ZKFAIL_NESTED_SUBFORM & ~0xFFu) != ZKPKG_SUBFORM
#error "a status code must carry its category base"
#endif

/* The checks below are never called; compiling them is the test. */
#if defined(__GNUC__)
#define ZKCONST_CHECK_ONLY __attribute__((unused))
#else
#define ZKCONST_CHECK_ONLY
#endif

/* Values above INT_MAX must stay positive in expressions. */
typedef char zkconst_check_unsigned
    [(ZKAPI_ERROR > 0 && ZKVIEWF_PERSONAL > 0 && ZKCOMPTEXT_KEEP_TABS > 0) ? 1 : -1];
/* The array gets size -1, which C does not accept, unless the default font style equals
   0x0100000A. Being a typedef, the check takes no storage, and it also shows that the constant
   works in a constant expression. */
typedef char zkconst_check_fontstyle[(ZKFONTSTYLEDEFAULT == 0x0100000A) ? 1 : -1];

/* C forbids two case labels of one switch from having the same value, so a status code that
   repeats another's number stops the build here. A new ZKFAIL_ code is compared with the others
   once it has its own label in this list. */
static ZKCONST_CHECK_ONLY int zkconst_check_status_codes_distinct(unsigned long status) {
    /* Labels are converted to the type of the switch expression. unsigned long has at least 32
       bits, so a value such as 0x80000107 keeps its bits and two different codes cannot become
       equal through the conversion. */
    switch (status) {
        case ZKFAIL_PROGRAM:
        case ZKFAIL_ILLEGAL_ENUM:
        case ZKFAIL_NULL_PARAMETER:
        case ZKFAIL_OVERFLOW:
        case ZKFAIL_DUPLICATE:
        case ZKFAIL_BAD_FORMAT:
        case ZKFAIL_END_OF_DATA:
        case ZKFAIL_DATA_UNAVAIL:
        case ZKFAIL_READONLY_PROPERTY:
        case ZKFAIL_INVALID_CONVERT:
        case ZKFAIL_INVALID_PROPERTY:
        case ZKFAIL_NO_ACTION:
        case ZKFAIL_INVALID_FORMULA:
        case ZKFAIL_ACTIVE_RESULT:
        case ZKFAIL_NOT_FOUND:
        case ZKFAIL_NOT_SUPPORTED:
        case ZKFAIL_OUT_OF_MEMORY:
        case ZKFAIL_INVALID_HANDLE:
        case ZKFAIL_ZELKON_VERSION:
        case ZKFAIL_VANTRA_VERSION:
        case ZKFAIL_NOT_INIT:
        case ZKFAIL_NO_VANTRAINI:
        case ZKFAIL_THREAD_NOT_INIT:
        case ZKFAIL_NOT_TERM:
        case ZKFAIL_ADDIN_TERM:
        case ZKFAIL_INVALID_CERTIFIER:
        case ZKFAIL_LOCAL_SERVER:
        case ZKFAIL_REMOTE_SERVER:
        case ZKFAIL_INVALID_DATABASE:
        case ZKFAIL_INVALID_FORM:
        case ZKFAIL_FORM_UNAVAIL:
        case ZKFAIL_DUPLICATE_FIELD_NAME:
        case ZKFAIL_INVALID_VIEW:
        case ZKFAIL_INVALID_FIELD:
        case ZKFAIL_SHARED_FIELD_NOT_FOUND:
        case ZKFAIL_INVALID_FIELD_NAME:
        case ZKFAIL_INVALID_COLUMN:
        case ZKFAIL_INVALID_AGENT:
        case ZKFAIL_INVALID_INDEX:
        case ZKFAIL_NO_VIEW:
        case ZKFAIL_NO_HIERARCHY:
        case ZKFAIL_INVALID_INDEXKEY:
        case ZKFAIL_INVALID_DOCUMENT:
        case ZKFAIL_DESIGN_DOCUMENT:
        case ZKFAIL_INVALID_ITEM:
        case ZKFAIL_INVALID_ATTACHMENT:
        case ZKFAIL_NO_RECIPIENT:
        case ZKFAIL_INVALID_COMPOSITE:
        case ZKFAIL_INVALID_IMPEXP:
        case ZKFAIL_INVALID_FONT:
        case ZKFAIL_INVALID_DATETIME:
        case ZKFAIL_INVALID_FOLDER:
        case ZKFAIL_INVALID_NAVIGATOR:
        case ZKFAIL_INVALID_SUBFORM:
        case ZKFAIL_NESTED_SUBFORM:
            return 1;
        default:
            return 0;
    }
}

/* The same duplicate-label check for the category bases. A new ZKPKG_ base needs its label here to
   be compared with the others. */
static ZKCONST_CHECK_ONLY int zkconst_check_categories_distinct(unsigned long status) {
    /* Clearing the low byte leaves the category base: 0x80000107 becomes 0x80000100. The ul suffix
       makes the mask as wide as status, so the upper half is kept where unsigned long has 64 bits. */
    switch (status & ~0xFFul) {
        case ZKPKG_MAIN:
        case ZKPKG_SESSION:
        case ZKPKG_ADDIN:
        case ZKPKG_USER:
        case ZKPKG_SERVER:
        case ZKPKG_DATABASE:
        case ZKPKG_ACL:
        case ZKPKG_FORM:
        case ZKPKG_VIEW:
        case ZKPKG_FIELD:
        case ZKPKG_COLUMN:
        case ZKPKG_AGENT:
        case ZKPKG_INDEX:
        case ZKPKG_DOCUMENT:
        case ZKPKG_ITEM:
        case ZKPKG_VIEWCELL:
        case ZKPKG_ATTACHMENT:
        case ZKPKG_MAIL:
        case ZKPKG_COMPOSITE:
        case ZKPKG_CDRECORD:
        case ZKPKG_TEXTLIST:
        case ZKPKG_DATETIME:
        case ZKPKG_DATETIMELIST:
        case ZKPKG_NUMBERLIST:
        case ZKPKG_FOLDER:
        case ZKPKG_NAVIGATOR:
        case ZKPKG_SUBFORM:
            return 1;
        default:
            return 0;
    }
}

static ZKCONST_CHECK_ONLY int zkconst_check_format_initialiser(void) {
    /* An array with static storage takes constant expressions as initialisers in C, so
       ZKFORMATDEFAULT must expand to a braced list of constants. More than nine values would not
       compile; with fewer, the rest would be 0. */
    static const int format[9] = ZKFORMATDEFAULT;
    /* Index 8 is the ninth and last element, where the list is expected to hold
       ZKSEPALLOWF_DEFAULT. */
    return format[8] == ZKSEPALLOWF_DEFAULT;
}
