// vtool doc: put, show, list, copy and delete documents.
#include "commands.h"
#include "doc_actions.h"

namespace vtool {

namespace {

// Connects the doc command to the handlers that doc_actions.h declares: cmdDoc passes the usage
// text and the action table to runActions along with the raw arguments. docUsage hands out the
// same text, since the string itself has internal linkage.
const char kUsage[] =
    "usage: vtool doc put DB [--note NOTE | --about | --using] [--remove NAME]... [--sign]\n"
    "                    [NAME=TYPE:VALUE...]\n"
    "       vtool doc show DB NOTE\n"
    "       vtool doc list DB [--class MASK] [--deleted]\n"
    "       vtool doc copy DB NOTE DESTINATION-DB\n"
    "       vtool doc delete DB NOTE\n"
    "NOTE is a note id (decimal or 0x...) or a universal id (32 hex digits).\n"
    "put    stores a new document (or, with --note, changes that note) with the items given;\n"
    "       an item replaces the items of its name. TYPE is text, number, time, textlist or\n"
    "       numberlist; list entries are separated by ','. A time is ISO-like\n"
    "       (2026-03-15T10:00:00, local unless it ends in Z or +HH:MM) or \"now\".\n"
    "       --remove takes the items of that name out of the note (one that has none is an\n"
    "       error); --sign signs the note with the ID in use (the settings' ID file) as it is\n"
    "       stored, in the same save, so a user with Author access stores a signed document.\n"
    "       --about and --using change the database's about or using note (made when\n"
    "       it has none). Prints the note id and the universal id.\n"
    "show   shows a note's information and items in order.\n"
    "list   lists the notes whose class is in MASK (default 0x7FFF: all), one per line;\n"
    "       --deleted adds the deletion stubs.\n"
    "copy   stores a copy of the note in DESTINATION-DB as a new document (a new universal\n"
    "       id); prints its note id and universal id.\n"
    "delete deletes the note, leaving a deletion stub that replication carries.\n"
    "show and list take --json.\n";

// Each entry gives the fewest and the most arguments after the action word. list allows four, just
// enough for DB --class MASK --deleted, so a further option there means raising the maximum too.
// copy takes exactly DB NOTE DESTINATION-DB. put has no upper limit because items and --remove can
// repeat.
const Action kActions[] = {
    {"put", 1, kAnyCount, docPut}, {"show", 2, 2, docShow},     {"list", 1, 4, docList},
    {"copy", 3, 3, docCopy},       {"delete", 2, 2, docDelete},
};

}  // namespace

const char *docUsage() {
    return kUsage;
}

int cmdDoc(int argc, char **argv) {
    return runActions("doc", kUsage, kActions, argc, argv);
}

}  // namespace vtool
