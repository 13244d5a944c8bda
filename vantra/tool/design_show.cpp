// vtool design show and list: a view's or folder's design, and the designs of a database.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "commands.h"
#include "design_actions.h"
#include "design_note.h"
#include "json_out.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Each word is added with a blank before it and the first blank is dropped at the end: " sorted
// case-blind sum" becomes "sorted case-blind sum". The empty case is kept apart because substr(1)
// throws on an empty string.
std::string columnOptions(const DesignColumn &c) {
    std::string out;
    // One word at most comes from these three flags, and category wins: a descending category
    // column is shown as "category".
    if (c.flags & kColumnCategory)
        out += " category";
    else if (c.flags & kColumnDescending)
        out += " descending";
    else if (c.flags & kColumnSorted)
        out += " sorted";
    if (c.flags & kColumnCaseBlind) out += " case-blind";
    if (c.dataType == kColumnNumber) out += " number";
    if (c.totals == 1) out += " sum";
    return out.empty() ? out : out.substr(1);
}

}  // namespace

int designShow(const Args &args) {
    DbHandle db;
    NOTEID id = 0;
    if (int rc = openDesign(args, db, id)) return rc;
    VSTATUS st = VNOERROR;
    NoteHandle note;
    Design design;
    // The note is opened and read before anything is printed, so a failure leaves no partial
    // output.
    if ((st = VSFNoteOpen(db.handle, id, 0, &note.handle)) != VNOERROR ||
        (st = readDesign(note.handle, design)) != VNOERROR)
        return reportFailure("design", args[1], st);
    if (jsonOutput()) {
        Json json;
        // Each end() closes the innermost open level: one per column object in the loop, then two
        // after it for the array and the outer object.
        json.object()
            .field("name", shown(design.title))
            .field("kind", design.folder ? "folder" : "view")
            .fieldInt("noteId", id)
            .field("selection", shown(design.selection))
            .key("columns")
            .array();
        for (const DesignColumn &c : design.columns)
            json.object()
                .field("title", shown(c.title))
                .field("formula", shown(c.formula))
                .field("options", columnOptions(c))
                .end();
        json.end().end().print();
        return 0;
    }
    std::printf("name       %s\n", shown(design.title).c_str());
    std::printf("kind       %s (note %" PRIu32 ")\n", design.folder ? "folder" : "view", id);
    std::printf("selection  %s\n", shown(design.selection).c_str());
    // Numbered from 1, which matches the "column N" that writeDesign puts into its compile errors.
    for (std::size_t i = 0; i < design.columns.size(); ++i) {
        const DesignColumn &c = design.columns[i];
        std::printf("column %zu   %s", i + 1, shown(c.formula).c_str());
        if (!c.title.empty()) std::printf("  title \"%s\"", shown(c.title).c_str());
        if (const std::string options = columnOptions(c); !options.empty())
            std::printf("  (%s)", options.c_str());
        std::printf("\n");
    }
    return 0;
}

int designList(const Args &args) {
    DbHandle db;
    if (int rc = openDb("design", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    // The wildcard time serves as the starting time, so the table is not limited to recently
    // changed designs.
    TIMEDATE all{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    MemHandle table;
    st = VSFDbGetModifiedNoteTable(db.handle, VNOTE_CLASS_VIEW, all, &table.handle, &until);
    // A database with nothing to list is no failure: the result is just the heading, or an empty
    // array in JSON.
    if (st != VNOERROR && VERR(st) != VERR_NO_MODIFIED) return reportFailure("design", args[0], st);
    Json json;
    json.array();
    if (!jsonOutput()) std::printf("%10s  %-6s  %s\n", "NOTE", "KIND", "NAME");
    NOTEID id = 0;
    // VTRUE starts the scan at the first id and VFALSE moves on to the next. A null table handle
    // skips the scan altogether.
    for (VBOOL more = table.handle != VNULLHANDLE && IDScan(table.handle, VTRUE, &id); more;
         more = IDScan(table.handle, VFALSE, &id)) {
        // The table can also hold ids of deleted notes, marked by a flag bit; these have no design
        // to open.
        if ((id & VNOTEID_DELETED) != 0) continue;
        NoteHandle note;
        // Declared inside the loop because readDesign adds to the columns it finds; a shared
        // Design would gather those of earlier notes.
        Design design;
        if (VSFNoteOpen(db.handle, id, 0, &note.handle) != VNOERROR ||
            readDesign(note.handle, design) != VNOERROR)
            continue;  // a private view of someone else, or a damaged design
        const char *kind = design.folder ? "folder" : "view";
        if (jsonOutput())
            json.object()
                .fieldInt("noteId", id)
                .field("kind", kind)
                .field("name", shown(design.title))
                .end();
        else
            std::printf("%10" PRIu32 "  %-6s  %s\n", id, kind, shown(design.title).c_str());
    }
    // The array was opened even for plain output, but it is closed and printed for JSON alone.
    if (jsonOutput()) json.end().print();
    return 0;
}

}  // namespace vtool
