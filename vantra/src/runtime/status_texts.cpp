// The platform's string table: module 0 of OSLoadString. A text is at most 255 characters (the
// release text at most 80). To give a new error number of vstatus.h its text, append one row at
// the end of kRows.
#include "runtime/status_texts.h"

#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

// clang-format off
constexpr StringRow kRows[] = {
    // id                       text
    {VSTR_RELEASE,              "Release 1.0"},

    // Operating system and runtime
    {VERR_NOEXIST,              "File does not exist"},
    {VERR_EXISTS,               "File already exists"},
    {VERR_MEMORY,               "Insufficient memory"},
    {VERR_INVALID_HANDLE,       "Invalid or freed handle"},
    {VERR_BAD_PARAM,            "Invalid argument"},
    {VERR_BUFFER_SMALL,         "Output buffer is too small"},
    {VERR_NOT_INITIALIZED,      "The platform has not been initialised"},
    {VERR_BAD_SETTING,          "Invalid settings variable name or value"},
    {VERR_IO,                   "File input/output failed"},
    {VERR_HANDLES_FULL,         "No free handles"},
    {VERR_TIME_INVALID,         "Invalid date or time"},
    {VERR_NOT_LOCKED,           "Memory block is not locked"},
    {VERR_CONVERT,              "Value cannot be converted"},
    {VERR_BAD_NAME,             "Invalid distinguished name"},
    {VERR_ODS_TYPE,             "Unknown canonical structure type"},
    {VERR_LIST_ENTRY,           "List entry number is out of range"},
    {VERR_NO_INI,               "The settings file (VANTRA.INI) cannot be found"},

    // Databases and notes
    {VERR_ITEM_NOT_FOUND,       "Item not found"},
    {VERR_NOTE_NOT_FOUND,       "Note does not exist or has been deleted"},
    {VERR_NO_MODIFIED,          "No notes were modified since the given time"},
    {VERR_NO_PRIVATE_VIEW,      "You are not allowed to create private views or folders in this database"},

    // Indexes and access control lists
    {VERR_NOT_FOUND,            "Entry not found in index"},
    {VERR_ACL_EXISTS,           "The name is already in the access control list"},
    {VERR_ACL_NO_ENTRY,         "No such entry in the access control list"},

    // Full text
    {VERR_FT_NOT_INDEXED,       "The database is not full-text indexed"},
    {VERR_FT_NO_MATCH,          "No documents found"},

    // Rows of further families: append below, one line each.
    // Memory handles, lists and ID tables
    {VERR_LIST_TOO_BIG,         "The list would be larger than 65535 bytes"},
    {VERR_LIST_BAD,             "The memory block does not hold a valid list"},
    {VERR_IDTABLE_BAD,          "The memory block does not hold a valid ID table"},

    // Formulas and computation
    {VERR_FORMULA_SYNTAX,       "Formula syntax error"},
    {VERR_FORMULA_UNKNOWN_FUNCTION, "Unknown @function in formula"},
    {VERR_FORMULA_ARGUMENTS,    "Wrong number of arguments for an @function"},
    {VERR_FORMULA_UNTERMINATED, "Text constant in formula is not terminated"},
    {VERR_FORMULA_TOO_COMPLEX,  "Formula is too long or nested too deeply"},
    {VERR_FORMULA_NUMBER,       "Number constant in formula is out of range"},
    {VERR_FORMULA_INVALID,      "Not a valid compiled formula"},
    {VERR_FORMULA_STEPS,        "Formula stopped: it ran too long"},
    {VERR_FORMULA_MEMORY,       "Formula stopped: it used too much memory"},
    {VERR_FORMULA_EVALUATION,   "Formula evaluation gave an error"},
    {VERR_FORMULA_RESULT_TOO_BIG, "Formula result is too large"},
    {7108,                      "SELECT @All"},  // the design collection's selection formula

    // Databases, notes and items
    {VERR_DB_NOT_DATABASE,      "The file is not a database"},
    {VERR_DB_DAMAGED,           "The database is damaged"},
    {VERR_DB_IN_USE,            "The database is in use"},
    {VERR_DB_PATH_OUTSIDE,      "The path leads outside the data directory"},
    {VERR_DB_IS_DIRECTORY,      "The path names a directory, not a database"},
    {VERR_NOTE_CONFLICT,        "The note was saved by someone else since it was opened"},
    {VERR_DB_BUSY,              "The database is locked by another process"},
    {VERR_DB_FULL,              "The database or the disk is full"},
    {VERR_ITEM_TYPE,            "The item has the wrong type for this operation"},
    {VERR_ITEM_NAME,            "Invalid item name"},
    {VERR_DB_NO_REPLICA,        "No database with that replica id was found"},
    {VERR_DB_NO_ENCRYPTION,     "Local database encryption is not supported"},
    {VERR_DB_STORAGE,           "Reading or writing the database failed"},
    {VERR_DB_INFO_TOO_LONG,     "The database title, categories and template names are too long"},
    {VERR_DB_READONLY,          "The database file is read-only"},
    {VERR_DB_NO_SERVER,         "The server is not known"},

    // Server add-in tasks, message queues and loaded libraries
    {VERR_ADDIN_SESSION,        "An add-in session is already running in this process"},
    {VERR_MQ_NOT_FOUND,         "No message queue of that name exists"},
    {VERR_MQ_EXISTS,            "A message queue of that name already exists"},
    {VERR_MQ_BAD_NAME,          "Invalid message queue name"},
    {VERR_LIB_NOT_FOUND,        "The library was not found"},
    {VERR_LIB_LOAD,             "The library could not be loaded"},
    {VERR_LIB_BAD_NAME,         "Invalid library name: give a file name or an absolute path"},
};
// clang-format on

}  // namespace

std::span<const StringRow> platformStrings() {
    return kRows;
}

const char *platformString(uint16_t id) {
    for (const StringRow &row : kRows)
        if (row.id == id) return row.text;
    return nullptr;
}

}  // namespace vantra
