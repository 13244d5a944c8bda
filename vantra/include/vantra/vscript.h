/* The script engine's extension interface: the records and services an engine instance offers a
   script extension library, and the three entry points such a library exports. The platform's
   engine host (vscript, and the tests) implements the engine side; an extension includes this
   header alone.

   Records keep their field order and widths on every build; pointer fields are pointer-sized, so
   the byte sizes noted below hold on 32-bit builds, where they are checked.

   Rules of the interface:
   - The engine calls an extension on one thread; an extension takes no locks.
   - Every service is a function of the instance (or of its memory or trap service) that takes
     that object as its first argument.
   - Engine strings are NUL-terminated arrays of 16-bit units, made and freed by the engine only.
   - Statuses exchanged with the engine are 16-bit numbers, 0 for success. */
#ifndef VANTRA_VSCRIPT_H
#define VANTRA_VSCRIPT_H

#include <setjmp.h>

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

typedef struct KSsKsxInstance KSsKsxInstance;

/* A class GUID: a 32-bit word, two 16-bit words and eight bytes, in the machine's byte order. */
typedef struct {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} KSGUID;
VANTRA_CHECK_SIZE(KSGUID, 16);

/* An engine string: 16-bit units up to a 0 unit. */
typedef uint16_t KSCHAR;

/* One word handed with a message: an address, an id or a number, as the message says. */
typedef uintptr_t KSADTMSGPARAM;

/* ---- Values ---- */

/* Type codes of the value record's type word (its low 7 bits). */
#define KSVT_EMPTY 0
#define KSVT_SHORT 2
#define KSVT_LONG 3
#define KSVT_SINGLE 4
#define KSVT_DOUBLE 5
#define KSVT_CURRENCY 6
#define KSVT_STRING 8
#define KSVT_OBJECT 0x20
#define KSVT_TYPEMASK 0x7F
/* Flags of the type word: a value without content; held by reference (data.reference points
   to the data) unless KSVF_BYREF_OFF is also set. */
#define KSVF_NOCONTENT 0x0080
#define KSVF_BYREF_OFF 0x1000
#define KSVF_BYREF 0x4000

/* One engine value (16 bytes on 32-bit builds). A string value holds an engine string (made by
   the engine's string service) in data.text, or by reference the address of such a pointer. An
   object value holds the object's interface pointer and its class id. */
typedef struct {
    union {
        int16_t shortValue;
        int32_t longValue;
        float singleValue;
        double doubleValue;
        int64_t currency;
        void *text;
        void *reference;
        struct {
            void *pointer;
            int32_t classId;
        } object;
        uint8_t bytes[8];
    } data;
    uint16_t type;
    uint16_t reserved1;
    uint32_t reserved2;
} KSsValue;
typedef char kssvalue_size_check[sizeof(void *) != 4 || sizeof(KSsValue) == 16 ? 1 : -1];

/* Reading or writing a property (message parameter of KSADT_GETPROP and KSADT_SETPROP). */
typedef struct {
    KSsValue *value;
    uint32_t propertyId;
} KSADTMSGPROP;

/* A method call: values[0] receives the result, values[1..count-1] are the arguments. */
typedef struct {
    KSsValue *values;
    uint16_t count;
    uint16_t reserved;
    uint32_t methodId;
} KSADTMSGMETHOD;

/* A script's New: the arguments (no result element). */
typedef struct {
    int16_t count;
    uint16_t reserved;
    KSsValue *values;
} KSADTMSGCREATE;

/* The engine's record of one script object (28 bytes on 32-bit builds): the extension writes the
   object's interface pointer when it creates the object. */
typedef struct {
    void *object;
    uint32_t reserved[2];
    KSGUID classId;
} KSADTINSTDESC;
typedef char ksadtinstdesc_size_check[sizeof(void *) != 4 || sizeof(KSADTINSTDESC) == 28 ? 1 : -1];

/* ---- Class registration ---- */

/* Name kinds: platform text or engine (wide) text. */
typedef uint32_t KSREGNAMETYPE;
#define KSREGNAME_PLATFORM 0
#define KSREGNAME_WIDE 1

/* Argument-type words: the high half a class id (0 none, KSARG_THISCLASS the class being
   registered), the low half a type. An argument-type list starts with the result's word, then the
   object's, then one word per argument. */
#define KSARG_OBJECT 0x8209u
#define KSARG_STRING 0x0806u
#define KSARG_INTEGER 0x0801u
#define KSARG_THISCLASS 0xFFFFu
#define KSARG_CLASS(word) ((uint16_t)((uint32_t)(word) >> 16))
#define KSARG_TYPE(word) ((uint16_t)((word) & 0xFFFFu))

/* A property (20 bytes on 32-bit builds). */
typedef struct {
    const void *name;
    uint32_t id;
    uint32_t words[3];
} KSADTPROPDESCR;
typedef char ksadtpropdescr_size_check[sizeof(void *) != 4 || sizeof(KSADTPROPDESCR) == 20 ? 1 : -1];

/* A method (24 bytes on 32-bit builds): the argument count includes the object but not the
   result, so the type list holds count + 1 words. */
typedef struct {
    const void *name;
    uint32_t id;
    const uint32_t *argumentTypes;
    uint32_t reserved1;
    uint16_t argumentCount;
    uint16_t flags;
    uint32_t reserved2;
} KSADTMETHODDESCR;
typedef char ksadtmethoddescr_size_check[sizeof(void *) != 4 || sizeof(KSADTMETHODDESCR) == 24 ? 1 : -1];

/* An event (24 bytes on 32-bit builds), laid out as a method. */
typedef KSADTMETHODDESCR KSADTEVENTDESCR;

/* A class (64 bytes on 32-bit builds). */
typedef struct {
    KSREGNAMETYPE nameKind;
    const void *className;
    uint16_t classId;
    uint16_t parentId;
    uint32_t version;
    uint16_t callerWord;
    uint16_t propertyCount;
    KSADTPROPDESCR *properties;
    uint32_t reserved1[2];
    uint16_t methodCount;
    uint16_t reserved2;
    KSADTMETHODDESCR *methods;
    uint16_t eventCount;
    uint16_t reserved3;
    KSADTEVENTDESCR *events;
    uint32_t callerWords[2];
    uint32_t reserved4[2];
} KSCLASSDESCR;
typedef char ksclassdescr_size_check[sizeof(void *) != 4 || sizeof(KSCLASSDESCR) == 64 ? 1 : -1];

/* The record of the object-deleted service. */
typedef struct {
    void *object;
    KSsKsxInstance *instance;
    uint32_t reserved;
    KSGUID classId;
} KSOBJECTDELETED;

/* ---- Services ---- */

/* The memory service: blocks aligned for any object. */
typedef struct KSMEMORYSERVICE KSMEMORYSERVICE;
struct KSMEMORYSERVICE {
    void *(*allocate)(KSMEMORYSERVICE *self, uint32_t reserved, size_t size, uint32_t flags);
    void (*release)(KSMEMORYSERVICE *self, void *block);
};

/* An error trap: while it is installed, an engine error returns to the point where the
   extension called setjmp on jumpBuffer, with the error number in status; the extension then
   calls recover. */
typedef struct KSTRAPRECORD {
    struct KSTRAPRECORD *previous;
    uint32_t status;
    jmp_buf jumpBuffer;
} KSTRAPRECORD;

typedef struct KSTRAPSERVICE KSTRAPSERVICE;
struct KSTRAPSERVICE {
    void (*remove)(KSTRAPSERVICE *self, KSTRAPRECORD *trap);
    void (*install)(KSTRAPSERVICE *self, KSTRAPRECORD *trap);
    void (*recover)(KSTRAPSERVICE *self);
};

typedef struct {
    void *reserved;
    KSMEMORYSERVICE *memory;
    KSTRAPSERVICE *trap;
} KSCONTEXT;

/* Source kinds of makeString and the length that means "up to the terminator". */
#define KSSTR_PLATFORM 0
#define KSSTR_WIDE 1
#define KSSTR_TO_TERMINATOR 65535u

/* The engine's services, in table order. */
typedef struct {
    uint16_t (*fireEvent)(KSsKsxInstance *self, void *object, uint32_t eventId, uint32_t flag,
                          void *value, uint32_t reserved1, uint32_t reserved2);
    KSCHAR *(*makeString)(KSsKsxInstance *self, const void *text, uint32_t length,
                          uint32_t sourceKind);
    char *(*makePlatformText)(KSsKsxInstance *self, const KSCHAR *string, uint32_t length,
                              uint32_t flags);
    uint32_t (*handOver)(KSsKsxInstance *self, void *string);
    void (*freeString)(KSsKsxInstance *self, void *string);
    void (*objectDeleted)(KSsKsxInstance *self, const KSOBJECTDELETED *record);
    uint16_t (*registerClass)(KSsKsxInstance *self, uint32_t reserved1, const char *libraryName,
                              const char *classControlName, uint32_t reserved2,
                              const KSGUID *guidTable, const KSCLASSDESCR *descriptor,
                              uint32_t reserved3, void *module);
    void (*raiseError)(KSsKsxInstance *self, uint32_t reserved1, uint32_t errorNumber,
                       const char *text, uint32_t reserved2, uint32_t reserved3,
                       uint32_t reserved4);
} KSSERVICES;

/* The engine instance handed to every call. */
struct KSsKsxInstance {
    KSCONTEXT *context;
    const KSSERVICES *services;
};

/* ---- Entry points of an extension library ---- */

/* Messages of KSXMsgProc. */
#define KSXMSG_SUPPORTED 0
#define KSXMSG_VERSION 1
#define KSXMSG_LOAD 2
#define KSXMSG_END_INSTANCE 3
#define KSXMSG_ENTRY_ADDRESS 4
#define KSXMSG_CLASS_COUNT 6
#define KSXMSG_CLASS_ID 7
#define KSXMSG_LIBRARY_NAME 11

/* Messages of the class-control entry. */
#define KSADT_CREATE 257
#define KSADT_DELETE 258
#define KSADT_ADDREF 261
#define KSADT_DROPREF 262
#define KSADT_GETPROP 263
#define KSADT_SETPROP 264
#define KSADT_METHOD 265

/* The interface version of the extension interface. */
#define KSX_INTERFACE_VERSION 0x00020000u

/* The library-wide message procedure (result: a number, or an address for KSXMSG_ENTRY_ADDRESS). */
typedef intptr_t (*KSXMSGPROC)(uint32_t message, KSADTMSGPARAM param1, KSADTMSGPARAM param2);

/* The record MainEntryPoint fills: the interface version and the message procedure. */
typedef struct {
    uint32_t reserved;
    uint32_t version;
    KSXMSGPROC msgProc;
} KSXMAININFO;

/* The exported entry points, by name. */
#define KSX_MAIN_ENTRY "MainEntryPoint"
#define KSX_CLASS_CONTROL_ENTRY "KSXClassControl"
typedef void (*KSXMAINENTRY)(KSXMAININFO *info, void *parameter);
typedef uint16_t (*KSXCLASSCONTROL)(KSsKsxInstance *instance, uint32_t message,
                                    KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter);

VANTRA_EXTERN_C_END

#endif
