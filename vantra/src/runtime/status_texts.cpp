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
    {VERR_PROGRAM,              "Internal program error"},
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
    // Identities, keys and certificates
    {VERR_ID_BAD_PASSWORD,      "Wrong password for this ID file"},
    {VERR_ID_BAD_FILE,          "The file is not a valid ID file"},
    {VERR_ID_VERSION,           "The ID file or certificate format is not supported"},
    {VERR_ID_NOT_CERTIFIER,     "The ID is not a certifier"},
    {VERR_ID_EXPIRED,           "The certificate has expired or is not yet valid"},
    {VERR_ID_PASSWORD_SHORT,    "The password is shorter than the required minimum"},
    {VERR_ID_NO_ID,             "No ID is configured for this process"},
    {VERR_ID_PASSWORD_FILE,     "The ID password file cannot be read or is open to other users"},
    {VERR_ID_BAD_CERT,          "The certificate is damaged or invalid"},
    {VERR_ID_UNTRUSTED,         "The certificate was not issued by a trusted certifier"},
    {VERR_ID_BAD_SIGNATURE,     "The signature does not verify"},
    {VERR_ID_NOT_RECIPIENT,     "The ID holds no key for this encrypted data"},
    {VERR_ID_DECRYPT,           "The encrypted data is damaged or the key is wrong"},
    {VERR_ID_CERT_NOT_FOUND,    "No certificate was found for that name"},
    {VERR_ID_CERT_AMBIGUOUS,    "Several certificates were found for that name"},
    {VERR_ID_CRYPTO,            "The cryptographic library failed"},
    {VERR_ID_NAME_SCOPE,        "The name is not below the certifier's name"},
    {VERR_ID_FILE_MISSING,      "The ID file in use does not exist or cannot be read"},

    // Access control lists and their enforcement
    {VERR_ACL_DAMAGED,          "The memory block does not hold a valid access control list"},
    {VERR_ACL_LEVEL,            "The access level is out of range (0 to 6)"},
    {VERR_ACL_NAME,             "The name is empty or longer than 255 bytes"},
    {VERR_ACL_ROLE_INDEX,       "The role number is out of range"},
    {VERR_ACL_ROLE_NAME,        "The role name is longer than 17 characters"},
    {VERR_ACL_NAMES_LIST,       "The names list does not fit its memory block"},
    {VERR_ACL_NO_ACCESS,        "You are not authorized to access this database"},
    {VERR_ACL_NO_READ,          "You are not authorized to read this note"},
    {VERR_ACL_NO_CREATE,        "You are not authorized to create this note in this database"},
    {VERR_ACL_NO_UPDATE,        "You are not authorized to change this note"},
    {VERR_ACL_NO_DELETE,        "You are not authorized to delete this note"},
    {VERR_ACL_NOT_MANAGER,      "Only a Manager may change the access control list or the database as a whole"},
    {VERR_ACL_NO_MANAGER,       "The access control list must give at least one entry Manager access"},
    // Servers, network paths and replication
    {VERR_NS_NO_PORT,           "The network port is not known"},
    {VERR_NS_UNREACHABLE,       "The server cannot be reached"},
    {VERR_NS_LOCAL_SERVER,      "This server cannot replicate with itself"},
    {VERR_REPL_NOT_REPLICA,     "The databases are not replicas of each other"},
    {VERR_SEARCH_FILE_CLASS,    "Unknown file class, or a formula given to a file search"},
    // Attachments and database objects
    {VERR_OBJECT_NOT_FOUND,     "The object does not exist in the database"},
    {VERR_OBJECT_RANGE,         "The offset or length lies outside the object or the memory block"},
    {VERR_OBJECT_IN_USE,        "The object belongs to a note and cannot be freed"},
    {VERR_OBJECT_TOO_BIG,       "The object or file is too large to store"},
    {VERR_OBJECT_COMPRESSED,    "The object holds compressed attachment data"},
    {VERR_OBJECT_BAD,           "The item does not hold a valid object record"},
    {VERR_ATTACH_DAMAGED,       "The attachment's data is damaged"},
    {VERR_ATTACH_NOT_FILE,      "The file to attach is not a regular file"},
    {VERR_ATTACH_DESTINATION,   "The destination file cannot be written"},
    // Note signatures
    {VERR_SIG_NOT_SIGNED,       "The note is not signed"},
    {VERR_SIG_DAMAGED,          "The note's signature is damaged"},
    {VERR_SIG_VERSION,          "The note's signature has a format this version cannot read"},
    {VERR_SIG_FUTURE,           "The note's signing time lies in the future"},

    // View indexes
    {VERR_VIEW_NO_INDEX,        "The view has no stored index"},
    {VERR_VIEW_NOT_VIEW,        "The note is not a view or folder"},
    {VERR_VIEW_FORMAT,          "The view's format items are damaged"},
    {VERR_VIEW_KEY,             "The key does not fit the view's sorted columns"},

    // View navigation and design-note lookup
    {VERR_VIEW_POSITION,        "The collection position has a level that is not valid"},
    {VERR_VIEW_NAVIGATOR,       "The navigator is not known"},

    // Full text and folders
    {VERR_FOLDER_NOT_FOLDER,    "The note is not a folder"},
    {VERR_FOLDER_SOURCE,        "The folder's design must come from a view or a folder"},
    {VERR_FOLDER_NAME,          "The folder name is empty, too long or holds a NUL character"},
    {VERR_FOLDER_NOT_DOCUMENT,  "Only documents can be put in a folder"},
    {VERR_FT_QUERY_SYNTAX,      "The full-text query is not valid"},
    {VERR_FT_QUERY_TOO_COMPLEX, "The full-text query is too long or nested too deeply"},
    {VERR_FT_STOP_WORDS,        "The stop-word file is too large or is not text"},

    // Document encryption
    {VERR_SEAL_NOT_SEALED,      "The note is not encrypted"},
    {VERR_SEAL_DAMAGED,         "The note's encrypted items are damaged"},
    {VERR_SEAL_VERSION,         "The note's encrypted items have a format this version cannot read"},
    {VERR_SEAL_OBJECT,          "Attachments and object items cannot be encrypted"},
    {VERR_SEAL_NO_KEY,          "The encrypted note must be decrypted before items to seal are added"},

    // Mail and routing
    {VERR_MAIL_ITEM_NUMBER,     "No mail header item has that number"},
    {VERR_MAIL_BAD_VALUE,       "The mail header value has the wrong length or layout"},
    {VERR_MAIL_NO_RECIPIENT,    "The message names no recipient"},
    {VERR_MAIL_NO_ADDRESS_BOOK, "The address book cannot be opened; mail waits in the mail box"},

    // Agents
    {VERR_AGENT_NOT_AGENT,      "The note is not an agent"},
    {VERR_AGENT_NO_CODE,        "The agent has neither a formula nor a registered native routine"},
    {VERR_AGENT_DAMAGED,        "The agent's action or run information is damaged"},
    {VERR_AGENT_NO_SELECTION,   "The agent works on selected documents, but none were given"},
    {VERR_AGENT_NOT_REDIRECTED, "The agent's output is not redirected to memory"},
    {VERR_AGENT_BUSY,           "The agent's run context is in use by another run"},
    {VERR_AGENT_OUTPUT_FULL,    "The agent's output is larger than the capture limit"},
    {VERR_AGENT_NOT_OWNER,      "The agent is a private agent of another ID: only its owner may run it"},

    // Server consoles
    {VERR_CONSOLE_REFUSED,      "The server console answers only the user the server runs as"},
    {VERR_CONSOLE_UNKNOWN,      "The server console does not know that command"},
    {VERR_CONSOLE_NO_TASK,      "No add-in task of that name is running on the server"},
    {VERR_CONSOLE_REPLY,        "The server console's reply is damaged, too long or did not come in time"},

    // Access to whole databases, limits of notes, damaged notes, formula contexts
    {VERR_ACL_NOT_DESIGNER,     "Only a Designer or Manager may do this to the database"},
    {VERR_ITEM_TOO_BIG,         "The item is larger than an item may be"},
    {VERR_SUMMARY_TOO_BIG,      "The note's summary items are larger than they may be together"},
    {VERR_NOTE_TOO_MANY_ITEMS,  "The note has more items than a note may have"},
    {VERR_NOTE_DAMAGED,         "The note's stored items are damaged"},
    {VERR_FORMULA_NOT_HERE,     "The formula uses a function that is not allowed where it runs"},
    {VERR_NOTE_PRIVATE_OWNER,   "A private design note must name the ID that stores it, and no other, as its reader"},

    // Encrypted databases and sealed attachments
    {VERR_DB_KEY_NOT_HELD,      "The database is encrypted for other IDs: the ID in use holds no key for it"},
    {VERR_DB_NOT_ENCRYPTED,     "The database is not encrypted"},
    {VERR_DB_KEY_SLOT_FULL,     "The database key cannot be sealed for that many IDs"},
    {VERR_ATTACH_NO_KEY,        "The attachment is encrypted: the document key is missing or wrong"},
};
// clang-format on

}  // namespace

// Gives the whole table in the order written, which is by family and not promised to be sorted by
// id. The span takes its length from the array, so an appended row is included without any count
// to keep up. It refers to constant static storage, so it stays valid for the whole run and
// callers neither free nor change it.
std::span<const StringRow> platformStrings() {
    return kRows;
}

// Looks the id up by going through kRows from the top; 7108, for instance, gives "SELECT @All".
// The result points at a string constant, so it may be kept for as long as the program runs and
// must not be freed. The length limits stated for the table are not checked here: a row that is
// too long would be returned whole.
const char *platformString(uint16_t id) {
    // A plain scan needs no order among the rows, which is what allows new ones to be added at the
    // end; a binary search would need the table sorted by id first. If two rows had the same id,
    // the upper one would be returned and the lower one never reached, so an appended row needs an
    // id not yet in the table.
    for (const StringRow &row : kRows)
        if (row.id == id) return row.text;
    // An id without a row gives null, not an empty text or a substitute message, so callers have
    // to test the result before using it as a string. An error number that was added without its
    // row also ends up here.
    return nullptr;
}

}  // namespace vantra
