// The item names under which a read with VREAD_SUMMARY gives a view's summary values: a column
// whose formula is only a field name gives that field's name (so a catalog's columns read as
// "Title", "Pathname", "Server"), any other column its summary item name ("$0001", ...), and the
// view's further summary items ("$Conflict", "$REF") their own names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formula/ast.h"
#include "views/collection.h"

namespace vantra::views::navigate {

// The name for one summary item of a view's merged formula.
std::string summaryItemName(const formula::SummaryEntry &entry);

// The names of the collection's values, in value order (read from its view note; kept while the
// collection's snapshot is the same). Empty when the design cannot be read: the reader then falls
// back to "$0001", ... by value number.
// `rows` is the snapshot the names are kept with; the design is read from `viewFile`.
std::shared_ptr<const std::vector<std::string>> collectionValueNames(
    const std::shared_ptr<const RowSet> &rows, const store::DbFileRef &viewFile, NOTEID viewNoteId);

}  // namespace vantra::views::navigate
