// What is particular to this extension: class ids and GUIDs, names and error texts by number,
// class versions, and the creation of its objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vscript.h"

constexpr uint16_t KSX_CLASS_SESSION = 27;
constexpr uint16_t KSX_CLASS_DOCUMENTPROFILE = 28;

// Statuses of object creation.
constexpr uint16_t KSX_CREATE_NO_MEMORY = 12;
constexpr uint16_t KSX_CREATE_WRONG_CLASS = 23;

// Name ids of the Documentprofile class.
enum : uint16_t {
    ID_FIELDCOUNT = 23501,
    ID_STATE = 23502,
    ID_NEW = 23503,
    ID_ISFIELDREQUIRED = 23504,
    ID_FIELDNAME = 23505,
    ID_DEFAULTVALUE = 23506,
    ID_USENAMES = 23507,
    ID_FIELDTYPE = 23508,
    ID_ALLOWNEWKEYWORDS = 23509,
    ID_KEYWORDCOUNT = 23510,
    ID_KEYWORDVALUE = 23511,
};

// Error numbers of the extension.
enum : uint16_t {
    ERR_AVMPROF_INIT = 20013,
    ERR_AVMPROF_READONLY = 20014,
    ERR_AVMPROF_NOT_SET = 20015,
    ERR_AVMPROF_NO_OBJECT = 20016,
};

uint16_t KSXGetFirstClassId();
uint16_t KSXGetLastClassId();
uint32_t KSXGetGUIDBase();
uint32_t KSXGetGUIDOffset();
const KSGUID *KSXGetClassIDTable();            // 29 entries, index = class id
const KSGUID *KSXGetFullClassID(uint16_t id);  // the extension's own classes only
uint16_t KSXGetTextString(uint16_t nameId, char *buffer, std::size_t size);
uint16_t KSXGetErrorText(uint16_t number, char *buffer, std::size_t size);
uint32_t KSXGetClassVersion(uint16_t classId);

uint16_t CreateClientObjects(KSsKsxInstance *instance, KSADTINSTDESC *descriptor,
                             KSADTMSGPARAM parameter);
