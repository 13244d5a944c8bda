// vtool form: create forms from a text description, list and show them.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "design_text.h"
#include "form_note.h"
#include "json_out.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Creates forms from text descriptions and reads them back for listing and display. For create,
// formsOf turns each file into FormDescription values, formCreate checks the titles of all of them
// against the database and each other, and only then does writeForm store them one by one. Names,
// titles and formulas are held in stored form while they are worked on and pass through shown()
// for output. The list and show actions print either a text table or JSON, as jsonOutput()
// decides.
const char kFormUsage[] =
    "usage: vtool form create DB FILE...\n"
    "       vtool form list DB\n"
    "       vtool form show DB NAME\n"
    "create  stores the forms that each FILE describes (\"-\": standard input):\n"
    "          form: NAME                 begins a form (aliases after '|')\n"
    "          field: NAME KIND [default FORMULA]\n"
    "                                     one field per line, in order\n"
    "        KIND is text, number, time, textlist, numberlist, timelist, richtext, names,\n"
    "        readers or authors (names, readers and authors hold user names; readers and\n"
    "        authors restrict who reads and who changes the document). FORMULA gives the\n"
    "        field's value when a program makes a document with the form. A line that begins\n"
    "        with a blank continues the one before; lines that begin with '#' are comments.\n"
    "        When a form has a name the database has already, or a file is wrong, nothing is\n"
    "        stored.\n"
    "list    lists the forms: note id and name (--json: one JSON array).\n"
    "show    shows a form's fields: name, kind and default (--json: one JSON object).\n"
    "Programs that bind documents to their form (the Zelkon API's default) read each item's\n"
    "type from its field.\n";

// The kind word of a field read back.
std::string kindWord(const FormField &field) {
    // Works backwards through fieldKind, so the parser and the display share one definition of the
    // kinds. These words must be ones fieldKind accepts, and a new kind has to be added here to be
    // shown by name.
    static const char *const kWords[] = {"text",     "number",   "time",  "textlist", "numberlist",
                                         "timelist", "richtext", "names", "readers",  "authors"};
    for (const char *word : kWords) {
        uint16_t type = 0, flags = 0;
        // Type alone does not decide: the names, readers and authors flags must match as well,
        // which separates kinds that share a type. The editable flag is masked out of the parsed
        // flags because the field's side of the comparison leaves it out too.
        if (fieldKind(word, type, flags) && type == field.type &&
            (flags & ~kFieldEditable) ==
                (field.flags & (kFieldNames | kFieldReaders | kFieldAuthors)))
            return word;
    }
    // A type that no word matches is still shown, by number: 0x1234 gives "type 0x1234".
    char text[32];
    std::snprintf(text, sizeof text, "type 0x%04X", field.type);
    return text;
}

// One parsed form. title is the key for lookup and storing, hostTitle is the name as the file gave
// it, kept for messages, and fields keeps the order of the lines.
struct FormDescription {
    std::string title;  // stored form
    std::string hostTitle;
    std::vector<FormField> fields;
};

// The forms of one file; nothing after a message.
std::optional<std::vector<FormDescription>> formsOf(const char *path) {
    const auto elements = readDescription("form", path, "form");
    if (!elements) return std::nullopt;
    std::vector<FormDescription> forms;
    for (const DescribedElement &element : *elements) {
        FormDescription form{stored(element.name), element.name, {}};
        // Prints the place and the problem and yields nullopt, so "return fail(...)" ends formsOf
        // on the first mistake and drops the forms read so far.
        auto fail = [&](int line, const std::string &problem) {
            std::fprintf(stderr, "vtool form: %s%s\n", descriptionPlace(path, line).c_str(),
                         problem.c_str());
            return std::nullopt;
        };
        if (element.name.empty()) return fail(element.line, "the form has no name");
        std::set<std::string> names;
        for (const DescriptionLine &line : element.lines) {
            if (line.key != "field")
                return fail(line.line, "unknown key \"" + line.key + "\" (field)");
            // Extraction with >> skips any white space, line breaks from continued lines included,
            // so NAME and KIND may be separated by either.
            std::istringstream words(line.value);
            std::string name, kind, keyword;
            words >> name >> kind;
            FormField field;
            field.name = stored(name);
            if (name.empty() || kind.empty())
                return fail(line.line, "a field is \"field: NAME KIND [default FORMULA]\"");
            if (!fieldKind(kind, field.type, field.flags))
                return fail(line.line, "\"" + kind + "\" is no kind of field");
            // A third word is optional, but when there is one it must be "default" with a formula
            // after it. In "Total number default @Sum(A)" tellg() is 20 after the keyword, rest is
            // " @Sum(A)", and start 1 gives "@Sum(A)".
            if (words >> keyword) {
                // The formula is the rest of the value, continued lines included.
                const std::string rest =
                    words.tellg() < 0 ? std::string() : line.value.substr(words.tellg());
                const std::size_t start = rest.find_first_not_of(" \t\n");
                if (keyword != "default" || start == std::string::npos)
                    return fail(line.line, "after the kind comes only \"default FORMULA\"");
                field.defaultFormula = stored(rest.substr(start));
            }
            // Only the comparison key is lowercased, so "Total" and "total" clash while the field
            // keeps its spelling. The cast to unsigned char is needed because tolower is undefined
            // for negative values other than EOF.
            std::string folded = field.name;
            for (char &c : folded)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!names.insert(folded).second)
                return fail(line.line, "the form has a field \"" + name + "\" already");
            form.fields.push_back(std::move(field));
        }
        forms.push_back(std::move(form));
    }
    return forms;
}

int formCreate(const Args &args) {
    std::vector<std::pair<const char *, FormDescription>> forms;
    // args[0] is the database, so files start at 1. All of them are parsed before the database is
    // opened, and a mistake in the last file stops the command as surely as one in the first.
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto described = formsOf(args[i]);
        if (!described) return 1;
        for (FormDescription &form : *described) forms.emplace_back(args[i], std::move(form));
    }
    DbHandle db;
    if (int rc = openDb("form", args[0], db)) return rc;
    // Every name is checked before anything is stored.
    std::set<std::string> seen;
    // seen covers what the database lookup cannot: two descriptions in this run with the same
    // title, in one file or in two, neither of them stored yet.
    for (const auto &[path, form] : forms) {
        NOTEID existing = 0;
        if (VIFFindDesignNote(db.handle, form.title.c_str(), VNOTE_CLASS_FORM, &existing) ==
                VNOERROR ||
            !seen.insert(form.title).second) {
            std::fprintf(stderr, "vtool form: %s has a form \"%s\" already\n", args[0],
                         form.hostTitle.c_str());
            return 1;
        }
    }
    for (const auto &[path, form] : forms) {
        NOTEID id = 0;
        std::string failedField;
        // failedField is filled in when a field's default formula is the cause; the message then
        // names that field, and otherwise just the form.
        if (VSTATUS st = writeForm(db.handle, form.title, form.fields, id, failedField);
            st != VNOERROR) {
            const std::string what =
                failedField.empty()
                    ? form.hostTitle
                    : "the default formula of " + shown(failedField) + " in " + form.hostTitle;
            return reportFailure("form", what.c_str(), st);
        }
        std::printf("created form %s (note %" PRIu32 ", %zu fields)\n", form.hostTitle.c_str(), id,
                    form.fields.size());
    }
    return 0;
}

std::string titleOf(VHANDLE note) {
    // The buffer starts out empty and the call's status is ignored, so a title that cannot be read
    // comes out as an empty name rather than an error.
    char title[256] = "";
    VSFItemGetText(note, "$TITLE", title, sizeof title);
    return shown(title);
}

int formList(const Args &args) {
    DbHandle db;
    if (int rc = openDb("form", args[0], db)) return rc;
    TIMEDATE all{}, until{};
    // The wildcard time stands for no lower limit, so forms are found however long ago they were
    // changed.
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    MemHandle table;
    VSTATUS st = VSFDbGetModifiedNoteTable(db.handle, VNOTE_CLASS_FORM, all, &table.handle, &until);
    // VERR_NO_MODIFIED only means there are no forms. It is let through, and the result is a bare
    // heading or an empty JSON array.
    if (st != VNOERROR && VERR(st) != VERR_NO_MODIFIED) return reportFailure("form", args[0], st);
    Json json;
    json.array();
    if (!jsonOutput()) std::printf("%10s  %s\n", "NOTE", "NAME");
    NOTEID id = 0;
    // VTRUE starts the scan and VFALSE continues it after the id just returned. A null table is
    // never scanned.
    for (VBOOL more = table.handle != VNULLHANDLE && IDScan(table.handle, VTRUE, &id); more;
         more = IDScan(table.handle, VFALSE, &id)) {
        // The table also holds ids of deleted notes, marked by this bit; they cannot be listed as
        // forms.
        if ((id & VNOTEID_DELETED) != 0) continue;
        NoteHandle note;
        // A note that does not open is passed over, so one unreadable form does not end the
        // listing.
        if (VSFNoteOpen(db.handle, id, 0, &note.handle) != VNOERROR) continue;
        const std::string title = titleOf(note.handle);
        if (jsonOutput())
            json.object().fieldInt("noteId", id).field("name", title).end();
        else
            std::printf("%10" PRIu32 "  %s\n", id, title.c_str());
    }
    if (jsonOutput()) json.end().print();
    return 0;
}

int formShow(const Args &args) {
    DbHandle db;
    if (int rc = openDb("form", args[0], db)) return rc;
    NOTEID id = 0;
    VSTATUS st = VIFFindDesignNote(db.handle, stored(args[1]).c_str(), VNOTE_CLASS_FORM, &id);
    NoteHandle note;
    std::vector<FormField> fields;
    // Each step runs only while st is still VNOERROR, so the first failure skips the rest and one
    // report serves all three.
    if (st == VNOERROR) st = VSFNoteOpen(db.handle, id, 0, &note.handle);
    if (st == VNOERROR) st = readFormFields(note.handle, fields);
    if (st != VNOERROR) return reportFailure("form", args[1], st);
    if (jsonOutput()) {
        Json json;
        json.object().field("name", titleOf(note.handle)).fieldInt("noteId", id).key("fields");
        json.array();
        for (const FormField &f : fields) {
            json.object().field("name", shown(f.name)).field("kind", kindWord(f)).key("default");
            // A field without a default gets null rather than an empty string, so a reader of the
            // JSON can tell that there is no formula.
            if (f.defaultFormula.empty())
                json.null();
            else
                json.text(shown(f.defaultFormula));
            json.end();
        }
        // The first end() closes the fields array, the second the outer object.
        json.end().end().print();
        return 0;
    }
    std::printf("name    %s\nnote    %" PRIu32 "\n", titleOf(note.handle).c_str(), id);
    std::printf("%-24s %-10s %s\n", "FIELD", "KIND", "DEFAULT");
    for (const FormField &f : fields)
        std::printf("%-24s %-10s %s\n", shown(f.name).c_str(), kindWord(f).c_str(),
                    shown(f.defaultFormula).c_str());
    return 0;
}

// The minimums protect the handlers' indexing: formShow reads args[1], and create needs at least
// one FILE after DB.
const Action kFormActions[] = {
    {"create", 2, kAnyCount, formCreate},
    {"list", 1, 1, formList},
    {"show", 2, 2, formShow},
};

}  // namespace

int cmdForm(int argc, char **argv) {
    return runActions("form", kFormUsage, kFormActions, argc, argv);
}

}  // namespace vtool
