// vtool design: views and folders - create from a selection formula and columns, show, list,
// delete; put documents into folders and take them out.
#include "commands.h"
#include "design_actions.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Ties the design command together: cmdDesign gives runActions the usage text and the action
// table, whose handlers are declared in design_actions.h. openDesign and findDesign sit outside
// the anonymous namespace as shared helpers that turn command arguments into an open database and
// the note id of a view or folder. Both return 0 on success and otherwise the code of the failure.
const char kUsage[] =
    "usage: vtool design create DB NAME [--folder] [--selection FORMULA]\n"
    "                           [--column FORMULA [COLUMN-OPTION...]]...\n"
    "       vtool design show DB NAME\n"
    "       vtool design list DB\n"
    "       vtool design delete DB NAME\n"
    "       vtool design add DB FOLDER NOTE...\n"
    "       vtool design remove DB FOLDER NOTE...\n"
    "create  stores a new view (or, with --folder, a folder) called NAME (aliases after '|').\n"
    "        A view holds the documents its selection formula selects (default\n"
    "        \"SELECT @All\"); a folder holds the documents put into it. Each --column adds a\n"
    "        column computed by FORMULA; the options after it apply to that column:\n"
    "          --title TEXT     the column's title\n"
    "          --sorted         sort the entries by it (ascending)\n"
    "          --descending     sort descending\n"
    "          --category       make a category row for each of its values (and sort)\n"
    "          --case-blind     sort and find without regard to case\n"
    "          --number         its values are numbers\n"
    "          --sum            show the sum of its numbers in the category and total rows\n"
    "show    shows the design: kind, selection, columns (--json: one JSON object).\n"
    "list    lists the views and folders (--json: one JSON array).\n"
    "delete  deletes the view or folder (a folder forgets the documents put into it).\n"
    "add, remove  put documents into a folder or take them out; NOTE is a note id or a\n"
    "        universal id.\n"
    "List a view's entries with \"vtool view DB NAME\".\n";

// The two numbers are the fewest and the most arguments after the action word. add and remove need
// three, because at least one NOTE must follow DB and FOLDER.
const Action kActions[] = {
    {"create", 2, kAnyCount, designCreate},
    {"show", 2, 2, designShow},
    {"list", 1, 1, designList},
    {"delete", 2, 2, designDelete},
    {"add", 3, kAnyCount, designFolderAdd},
    {"remove", 3, kAnyCount, designFolderRemove},
};

}  // namespace

const char *designUsage() {
    return kUsage;
}

int findDesign(VHANDLE db, const char *name, NOTEID &id) {
    const std::string storedName = stored(name);
    // The name is looked up in stored form. Only a not-found result leads on to the private
    // lookup; another error is reported as it is, not hidden behind a second search.
    VSTATUS st = VIFFindDesignNote(db, storedName.c_str(), VNOTE_CLASS_VIEW, &id);
    if (VERR(st) == VERR_NOT_FOUND)
        st = VIFFindPrivateDesignNote(db, storedName.c_str(), VNOTE_CLASS_VIEW, &id);
    return st == VNOERROR ? 0 : reportFailure("design", name, st);
}

// Reads args[0] and args[1] unchecked, so an action that calls this needs a minimum of two
// arguments in its table entry.
int openDesign(const Args &args, DbHandle &db, NOTEID &id) {
    if (int rc = openDb("design", args[0], db)) return rc;
    return findDesign(db.handle, args[1], id);
}

int cmdDesign(int argc, char **argv) {
    return runActions("design", kUsage, kActions, argc, argv);
}

}  // namespace vtool
