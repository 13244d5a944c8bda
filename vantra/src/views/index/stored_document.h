// A note row read straight from the notes table as a formula document, so building an index
// evaluates the view's formula on every note without opening a note handle for each. Writes by
// the formula (FIELD) stay in this object; the stored note never changes.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "formula/document.h"
#include "store/item_table.h"

namespace vantra::views {

class StoredDocument final : public formula::Document {
  public:
    // `items` must stay valid while the document is used.
    StoredDocument(NOTEID id, const UNID &unid, uint16_t noteClass, const TIMEDATE &modified,
                   const TIMEDATE &replicaId, std::vector<store::StoredItem> items)
        : id_(id),
          unid_(unid),
          class_(noteClass),
          modified_(modified),
          replicaId_(replicaId),
          items_(std::move(items)) {}

    bool findItem(std::string_view name, formula::ItemRef &out) override;
    VSTATUS setItem(std::string_view name, const uint8_t *value, std::size_t length) override;
    VSTATUS removeItem(std::string_view name) override;
    NOTEID noteId() override { return id_; }
    UNID unid() override { return unid_; }
    TIMEDATE modified() override { return modified_; }
    uint16_t noteClass() override { return class_; }
    TIMEDATE replicaId() override { return replicaId_; }

  private:
    NOTEID id_;
    UNID unid_;
    uint16_t class_;
    TIMEDATE modified_;
    TIMEDATE replicaId_;
    std::vector<store::StoredItem> items_;
    std::list<std::vector<unsigned char>> written_;  // values the formula assigned (stable)
};

}  // namespace vantra::views
