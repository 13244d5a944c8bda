// vtool design create: a view or folder from a selection formula and columns.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "design_actions.h"
#include "design_note.h"
#include "tool_common.h"

namespace vtool {

namespace {

// The column flag an option sets; 0 for an option that is not a column flag.
uint16_t columnFlag(const char *option) {
    // "--descending" and "--category" bring the sorted flag with them, so neither needs "--sorted"
    // beside it.
    static const struct {
        const char *option;
        uint16_t flags;
    } kFlags[] = {
        {"--sorted", kColumnSorted},
        {"--descending", kColumnSorted | kColumnDescending},
        {"--category", kColumnSorted | kColumnCategory},
        {"--case-blind", kColumnCaseBlind},
    };
    for (const auto &f : kFlags)
        if (std::strcmp(option, f.option) == 0) return f.flags;
    return 0;
}

}  // namespace

// args[0] is the database and args[1] the name; options start at index 2. Column options change
// the latest --column, so their order matters: "--column Amount --sum --column Subject --sorted"
// totals Amount and sorts by Subject. Nothing is opened until all options are read.
int designCreate(const Args &args) {
    Design design;
    design.title = stored(args[1]);
    auto needsColumn = [&](const char *option) {
        return usageError("design", designUsage(), std::string(option) + " comes after --column");
    };
    for (std::size_t i = 2; i < args.size(); ++i) {
        const char *option = args[i];
        // An option that needs a value but stands last matches no branch below and ends as an
        // unknown argument.
        const bool hasValue = i + 1 < args.size();
        if (std::strcmp(option, "--folder") == 0) {
            design.folder = true;
        } else if (std::strcmp(option, "--selection") == 0 && hasValue) {
            design.selection = stored(args[++i]);
        } else if (std::strcmp(option, "--column") == 0 && hasValue) {
            // A column starts as unsorted text without a title or totals; the options after it
            // change that.
            design.columns.push_back({stored(args[++i]), {}, 0, 0, kColumnText});
        } else if (std::strcmp(option, "--title") == 0 && hasValue) {
            if (design.columns.empty()) return needsColumn(option);
            design.columns.back().title = stored(args[++i]);
        } else if (std::strcmp(option, "--number") == 0 || std::strcmp(option, "--sum") == 0) {
            if (design.columns.empty()) return needsColumn(option);
            design.columns.back().dataType = kColumnNumber;
            // The character after the two dashes tells "--sum" from "--number". Both make the
            // column numeric, and only "--sum" turns on totals.
            if (option[2] == 's') design.columns.back().totals = 1;
        } else if (uint16_t flag = columnFlag(option)) {
            if (design.columns.empty()) return needsColumn(option);
            // Flags are added to those already set, so "--category --case-blind" gives a category
            // column that ignores case.
            design.columns.back().flags |= flag;
        } else {
            return usageError("design", designUsage(), std::string("unknown argument ") + option);
        }
    }
    if (design.title.empty()) return usageError("design", designUsage(), "the design needs a name");
    DbHandle db;
    if (int rc = openDb("design", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    NOTEID existing = 0;
    // Views and folders are looked up under the same note class, so a folder's name also blocks a
    // new view of that name. The existing design is left as it is.
    if (VIFFindDesignNote(db.handle, design.title.c_str(), VNOTE_CLASS_VIEW, &existing) ==
        VNOERROR) {
        std::fprintf(stderr, "vtool design: %s already has a view or folder \"%s\"\n", args[0],
                     args[1]);
        return 1;
    }
    NOTEID id = 0;
    FormulaError error;
    if ((st = writeDesign(db.handle, design, id, error)) != VNOERROR) {
        // An empty `which` means the failure did not come from a formula, so the design's name is
        // reported; otherwise the message names the formula with its line and column.
        if (error.which.empty()) return reportFailure("design", args[1], st);
        const std::string where = "the " + error.which + " formula (line " +
                                  std::to_string(error.line) + ", column " +
                                  std::to_string(error.column) + ")";
        return reportFailure("design", where.c_str(), st);
    }
    std::printf("created %s %s (note %" PRIu32 ")\n", design.folder ? "folder" : "view", args[1],
                id);
    return 0;
}

}  // namespace vtool
