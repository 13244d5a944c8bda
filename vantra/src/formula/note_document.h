// A stored note (an open note handle) as a formula document: items are read in place through
// VSFItemInfo, written with VSFItemDelete and VSFItemAppend, and the note's identity comes from
// VSFNoteGetInfo.
#pragma once

#include <optional>

#include "formula/document.h"

namespace vantra::formula {

class NoteDocument final : public Document {
  public:
    // `db` (0: unknown) supplies the replica id; without it the note's own database is asked.
    explicit NoteDocument(VHANDLE note, VHANDLE db = VNULLHANDLE) : note_(note), db_(db) {}

    bool findItem(std::string_view name, ItemRef &out) override;
    void findItems(std::string_view name, std::vector<ItemRef> &out) override;
    VSTATUS setItem(std::string_view name, const uint8_t *value, std::size_t length) override;
    VSTATUS removeItem(std::string_view name) override;
    NOTEID noteId() override;
    UNID unid() override;
    TIMEDATE modified() override;
    uint16_t noteClass() override;
    TIMEDATE replicaId() override;

  private:
    VHANDLE note_;
    VHANDLE db_;
    std::optional<TIMEDATE> replicaId_;
};

// The replica id of the database an open note belongs to; zero when it cannot be read.
TIMEDATE replicaIdOfNote(VHANDLE note);

}  // namespace vantra::formula
