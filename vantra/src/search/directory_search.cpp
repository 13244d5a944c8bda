/*
 * Answers a file search by walking a directory and passing what fits to a callback.
 * searchDirectory checks the request and sets up one FileSearch, and walkDirectory then feeds it
 * the entries in turn. The name is tested before a file is opened, and the time limit comes last
 * because it needs the database header. A file that can't be opened or read as a database is
 * skipped, while a non-zero result from the callback ends the walk and becomes the result of the
 * search. The clock is read before the walk so that the time handed back can serve as the lower
 * limit of the next search.
 */
#include "search/directory_search.h"

#include <cstring>
#include <string>
#include <string_view>

#include "formula/hooks.h"
#include "formula/summary_buffer.h"
#include "search/file_walk.h"
#include "store/database.h"
#include "store/db_path.h"
#include "store/header.h"
#include "store/stamps.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::search {

namespace {

// Which files a class lists, by name and by what the file holds.
bool classTakesName(uint16_t fileClass, std::string_view name) {
    // A name such as "mail.box" has neither ending, so the class for other databases takes it. So
    // does "notes.txt", which is dropped later when opening it as a database fails.
    const bool vsf = hasDatabaseExtension(name);
    const bool vtf = hasTemplateExtension(name);
    switch (fileClass) {
        case VSEARCH_CLASS_DATABASES_TEMPLATES:
            return vsf || vtf;
        case VSEARCH_CLASS_ANY_DATABASE:
            return true;
        case VSEARCH_CLASS_OTHER_DATABASE:
            return !vsf && !vtf;
        case VSEARCH_CLASS_DATABASES:
            return vsf;
        case VSEARCH_CLASS_TEMPLATES:
            return vtf;
        // A class number without a case takes no file but is not an error: with the subdirectory
        // flag the search still lists directories.
        default:
            return false;
    }
}

// Reads two bytes, so a formula that is not null must have at least its size word. The word is low
// byte first: {2, 0} gives 2 and is empty, {4, 0, 1, 2} gives 4 and is not.
bool isEmptyFormula(const void *formula) {
    if (formula == nullptr) return true;
    const auto *bytes = static_cast<const unsigned char *>(formula);
    return (bytes[0] | (bytes[1] << 8)) == 2;  // the empty compiled formula is its size word
}

void addText(formula::SummaryWriter &summary, std::string_view name, std::string_view text) {
    // A text value is the type word, low byte first, followed by the characters without a
    // terminator: "a.vsf" takes 2 + 5 = 7 bytes.
    std::string value(2 + text.size(), '\0');
    value[0] = static_cast<char>(VTYPE_TEXT & 0xFF);
    value[1] = static_cast<char>(VTYPE_TEXT >> 8);
    std::memcpy(value.data() + 2, text.data(), text.size());
    summary.add(name, VITEM_SUMMARY, value.data(), static_cast<uint32_t>(value.size()));
}

// Holds the settings of one search and the summary buffer that its entries share. Both public
// methods return the callback's result, or VNOERROR for an entry that is passed over, so the walk
// goes on.
class FileSearch {
  public:
    FileSearch(std::string root, uint16_t searchFlags, uint16_t fileClass, int64_t sinceKey,
               VSEARCHPROC callback, void *context)
        : root_(std::move(root)),
          withSummary_((searchFlags & VSEARCH_SUMMARY) != 0),
          fileClass_(fileClass & VSEARCH_CLASS_MASK),
          subdirectories_((fileClass & VSEARCH_LIST_SUBDIRS) != 0),
          sinceKey_(sinceKey),
          callback_(callback),
          context_(context) {}

    // Directories carry no info and a zero time, and the time limit is not applied to them.
    VSTATUS directory(const std::string &path) {
        return give(store::pathForCallers(path, root_), VSEARCH_TYPE_DIRECTORY, nullptr, {});
    }

    VSTATUS entry(const WalkEntry &entry) {
        // A directory that is not listed must still give VNOERROR, or a recursive search without
        // the subdirectory flag would stop at the first one.
        if (entry.directory) return subdirectories_ ? directory(entry.path) : VNOERROR;
        if (!classTakesName(fileClass_, entry.name)) return VNOERROR;
        // Opening through the store checks that the file is one of ours and shares the database
        // with any handle of this process (no other descriptor may touch database files).
        store::DbFileRef file;
        if (store::openDbFile(entry.path, file) != VNOERROR) return VNOERROR;
        store::Header header;
        VSTATUS st = file->withConnection(
            [&](store::Connection &connection) { return store::readHeader(connection, header); });
        if (st != VNOERROR) return VNOERROR;  // damaged: not listed
        // The later of the two times counts, so a change to data or to design alone is enough to
        // list the database. On a tie the design time is used.
        const bool dataLater =
            store::stampKey(header.dataModified) > store::stampKey(header.designModified);
        const TIMEDATE modified = dataLater ? header.dataModified : header.designModified;
        // Key 0 means no limit. The time itself is excluded: a search started at key 1000 hands
        // back 999, so the next one skips a database stamped 999 and lists one stamped 1000.
        if (sinceKey_ != 0 && store::stampKey(modified) <= sinceKey_) return VNOERROR;
        return give(store::pathForCallers(entry.path, root_), VSEARCH_TYPE_DATABASE, &header.info,
                    modified);
    }

  private:
    VSTATUS give(const std::string &path, std::string_view type, const std::string *info,
                 const TIMEDATE &modified) {
        VSEARCHMATCH match;
        // Without a summary the size is not set below, so it has to start as zero.
        std::memset(&match, 0, sizeof match);
        match.matchFlags = VSEARCH_MATCH_MATCHES;
        match.modified = modified;
        const void *summary = nullptr;
        if (withSummary_) {
            // The buffer is refilled for the next entry, so a callback has to copy what it wants
            // to keep.
            summary_.clear();
            addText(summary_, VSEARCH_ITEM_PATH, path);
            addText(summary_, VSEARCH_ITEM_TYPE, type);
            if (info != nullptr) addText(summary_, VSEARCH_ITEM_INFO, *info);
            summary = summary_.data();
            match.summarySize = summary_.size();
        }
        return callback_(context_, &match, summary);
    }

    std::string root_;
    bool withSummary_;
    uint16_t fileClass_;
    bool subdirectories_;
    int64_t sinceKey_;
    VSEARCHPROC callback_;
    void *context_;
    formula::SummaryWriter summary_;
};

// VSFSearch reaches the file search through this service.
[[maybe_unused]] const bool kRegistered = [] {
    // Runs while the statics of this unit are initialised; the bool exists to give the call an
    // initialiser to run in.
    formula::setDirectorySearch(&searchDirectory);
    return true;
}();

}  // namespace

// `until` is written only after a complete walk. When the callback or the walk fails it keeps its
// old value, so a caller can repeat the search from the same point.
VSTATUS searchDirectory(VHANDLE directory, const void *formula, uint16_t searchFlags,
                        uint16_t fileClass, const TIMEDATE *since, VSEARCHPROC callback,
                        void *context, TIMEDATE *until) {
    if (callback == nullptr) return VERR_BAD_PARAM;
    std::shared_ptr<store::Database> database;
    VSTATUS st = store::findDatabase(directory, database);
    if (st != VNOERROR) return st;
    if (!database->isDirectory()) return VERR_BAD_PARAM;
    // The list flags share the word with the class number and are masked off before the range
    // check.
    if (!isEmptyFormula(formula) || (fileClass & VSEARCH_CLASS_MASK) > VSEARCH_CLASS_LAST)
        return VERR_SEARCH_FILE_CLASS;
    TIMEDATE started{};
    OSCurrentTIMEDATE(&started);
    // A missing or wildcard time becomes key 0, which turns the limit off.
    const int64_t sinceKey =
        since == nullptr || store::isWildcard(*since) ? 0 : store::stampKey(*since);
    // An empty root in the database object stands for the local data directory; otherwise paths
    // are given relative to the root it names.
    const std::string root = database->root.empty() ? store::dataDirectoryPath() : database->root;
    FileSearch search(root, searchFlags, fileClass, sinceKey, callback, context);

    const std::string &top = database->directory;
    // pathForCallers leaving `top` unchanged is taken to mean that it does not lie below the root,
    // and then no parent entry is given.
    const bool belowRoot = top != root && store::pathForCallers(top, root) != top;
    if ((fileClass & VSEARCH_LIST_SUBDIRS) != 0 && (fileClass & VSEARCH_LIST_NO_PARENT) == 0 &&
        belowRoot) {
        // The parent's entry leads one level up and can never lead above the data directory.
        if ((st = search.directory(top + "/..")) != VNOERROR) return st;
    }
    st = walkDirectory(top, (fileClass & VSEARCH_LIST_RECURSIVE) != 0,
                       [&](const WalkEntry &entry) { return search.entry(entry); });
    // Just before the start: a database changed while the search ran is listed again next time
    // rather than missed.
    if (st == VNOERROR && until != nullptr)
        *until = store::stampOfKey(store::stampKey(started) - 1);
    return st;
}

}  // namespace vantra::search
