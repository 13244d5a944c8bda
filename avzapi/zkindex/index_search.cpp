// Filling an index by a formula search: the selection text is built (restricted to the documents
// of a form when one is bound), compiled and run; the note ids found are kept in the index.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkform/formspec.h"
#include "zkindex/index.h"
#include "zkindex/index_search.h"
#include "zkmeta/design.h"
#include "zksupp/error.h"

namespace {

// The cast keeps bytes above 0x7F from reaching std::isspace as negative values, for which its
// behaviour is undefined.
bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Takes `word` off the front of `text` when it stands there, whatever its case.
void skipWord(std::string_view &text, std::string_view word) {
    if (text.size() < word.size()) return;
    // Only the text is raised to upper case, so the word must be given in capitals. No word end is
    // looked for: "selectStatus=1" loses "select" and keeps "Status=1".
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return;
    text.remove_prefix(word.size());
}

void skipBlanks(std::string_view &text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
}

bool startsWithWord(std::string_view text, std::string_view word) {
    // skipWord reports nothing, so a copy that became shorter is the sign that the word stood
    // there.
    std::string_view copy = text;
    skipWord(copy, word);
    return copy.size() != text.size();
}

}  // namespace

extern "C" {

uint32_t ZKIIndexSelectionText(const FORMSPEC *form, const char *formula, std::string *text) {
    text->clear();
    if (form == nullptr) {
        if (formula != nullptr) *text = formula;
        return ZKSUCCESS;
    }
    // The name goes into string literals with every quote and backslash escaped, so that no name
    // can end the literal and change the selection.
    std::string escaped(2 * std::strlen(form->name) + 1, '\0');
    ZKIDesignGetFormulaFormat(escaped.data(), form->name, 0);
    // The buffer allows two bytes per character and one for the NUL, then is cut at the NUL: for
    // "Order" 11 bytes shrink to 5.
    escaped.resize(std::strlen(escaped.c_str()));
    *text = "@@SELECT@@ (Form=\"" + escaped + "\" | $TITLE=\"" + escaped + "\")";
    if (formula == nullptr || formula[0] == '\0') return ZKSUCCESS;

    std::string_view rest(formula);
    // A closing ";" goes with the blanks after it; other blanks at the end stay.
    std::size_t last = rest.size();
    while (last > 0 && isBlank(rest[last - 1])) --last;
    if (last > 0 && rest[last - 1] == ';') rest = rest.substr(0, last - 1);
    // Blanks go first because skipWord looks only at the very front. Those behind a removed word
    // must go too, before @ALL or @TOUT can be recognised.
    skipBlanks(rest);
    skipWord(rest, "SELECT");
    skipWord(rest, "CHOIX");
    skipWord(rest, "@@SELECT@@");
    skipBlanks(rest);
    // An empty rest would give "& ()", and a formula that selects everything adds no restriction,
    // so the form part stands alone.
    if (rest.empty() || startsWithWord(rest, "@ALL") || startsWithWord(rest, "@TOUT"))
        return ZKSUCCESS;
    text->append("& (").append(rest).append(")");
    return ZKSUCCESS;
}

VSTATUS SearchNoteID(void *context, const VSEARCHMATCH *match, const void * /*summary*/) {
    auto *index = static_cast<INDEX *>(context);
    if ((match->matchFlags & VSEARCH_MATCH_MATCHES) == 0) return VNOERROR;
    // entryCount is both the number of ids held and the place of the next one, so it rises only
    // after the append has succeeded.
    if (ZKINoteIdListAppend(&index->noteIds, index->entryCount, match->id) != ZKSUCCESS)
        return VERR_MEMORY;
    ++index->entryCount;
    return VNOERROR;
}

// Leaves matchFlags unread and hands the status of IDInsert back as its own.
VSTATUS SearchNoteIDTable(void *context, const VSEARCHMATCH *match, const void * /*summary*/) {
    return IDInsert(*static_cast<VHANDLE *>(context), match->id, nullptr);
}

uint32_t ZKIIndexSearch(SESSION *session, INDEX *index, const char *formula, NOTEID formId,
                        const TIMEDATE *since) {
    // The old state goes before anything can fail, so a refused form or a bad formula does not
    // leave the ids of an earlier search behind.
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_ALL);
    if (formula != nullptr && formula[0] == '\0') formula = nullptr;
    if (formId != 0) {
        if (index->noteClass != VNOTE_CLASS_DOCUMENT) return ZKFAIL_NO_ACTION;
        FORMSPEC *form = nullptr;
        if (const uint32_t status =
                _ZKIFormGetSpec(session, index->database, formId, nullptr, &form);
            status != ZKSUCCESS)
            return status;
        index->boundForm = form;
    }
    std::string text;
    ZKIIndexSelectionText(index->boundForm, formula, &text);
    // The compiler takes the length as 16 bits; 65535 is the longest text whose length survives
    // the cast below.
    if (text.size() > 0xFFFF) return ZKFAIL_OVERFLOW;

    VHANDLE compiled = 0;
    if (!text.empty()) {
        uint16_t compiledLength = 0, errorOffset = 0, errorLength = 0;
        VSTATUS compileError = VNOERROR;
        const VSTATUS status = VSFFormulaCompile(
            nullptr, 0, text.data(), static_cast<uint16_t>(text.size()), &compiled, &compiledLength,
            &compileError, nullptr, nullptr, &errorOffset, &errorLength);
        if (status != VNOERROR) {
            if (compiled != 0) OSMemFree(compiled);
            // A failure without a compile error has nothing to do with the wording of the formula
            // and is passed on as a platform status. Otherwise the message quotes the text from
            // the reported offset, held within the string.
            if (compileError == VNOERROR) return VERR(status);
            const std::size_t offset = errorOffset <= text.size() ? errorOffset : text.size();
            return _VantraFormulaError(session, compileError, text.c_str() + offset, errorLength);
        }
    }
    const void *formulaBytes = compiled != 0 ? OSLockObject(compiled) : nullptr;
    const VSTATUS searched =
        VSFSearch(index->database->vantraHandle, formulaBytes, nullptr, VSEARCH_NOTES,
                  index->noteClass, since, SearchNoteID, index, &index->time);
    // The compiled formula is released before the result is looked at, so success and failure both
    // free it.
    if (compiled != 0) {
        OSUnlockObject(compiled);
        OSMemFree(compiled);
    }
    if (searched != VNOERROR) {
        // A search can fail after some ids were appended; they are dropped so that no partial
        // result remains.
        ZKIIndexClearState(session, index, ZKI_INDEX_STATE_ALL);
        return VERR(searched);
    }
    ZKINoteIdListTrim(&index->noteIds, index->entryCount);
    // Ordinal 0 stands before the first entry, so the next forward move gives entry 1.
    index->ordinal = 0;
    return ZKSUCCESS;
}

}  // extern "C"
