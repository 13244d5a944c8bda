// A note held in memory: the fixture the formula tests and benchmark evaluate on, and a scratch
// document for callers that have no stored note.
#pragma once

#include <string>
#include <vector>

#include "formula/document.h"

namespace vantra::formula {

class MemoryDocument final : public Document {
  public:
    // Typed setters for fixtures (each replaces the items of that name).
    void setText(std::string_view name, std::string_view text);
    void setTextList(std::string_view name, const std::vector<std::string_view> &texts);
    void setNumber(std::string_view name, double number);
    void setNumberList(std::string_view name, const std::vector<double> &numbers);
    void setTime(std::string_view name, const TIMEDATE &time);
    void setTimeList(std::string_view name, const std::vector<TIMEDATE> &times);
    // Appends an item even when one of that name exists (a raw value, type word first).
    void appendItem(std::string_view name, std::vector<uint8_t> value);

    bool findItem(std::string_view name, ItemRef &out) override;
    void findItems(std::string_view name, std::vector<ItemRef> &out) override;
    VSTATUS setItem(std::string_view name, const uint8_t *value, std::size_t length) override;
    VSTATUS removeItem(std::string_view name) override;
    NOTEID noteId() override { return noteId_; }
    UNID unid() override { return unid_; }
    TIMEDATE modified() override { return modified_; }
    uint16_t noteClass() override { return noteClass_; }
    TIMEDATE replicaId() override { return replicaId_; }

    void setNoteId(NOTEID id) { noteId_ = id; }
    void setUnid(const UNID &unid) { unid_ = unid; }
    void setModified(const TIMEDATE &t) { modified_ = t; }
    void setNoteClass(uint16_t c) { noteClass_ = c; }
    void setReplicaId(const TIMEDATE &t) { replicaId_ = t; }

    // The raw value (type word first) of the first item of that name; empty when absent.
    std::vector<uint8_t> itemValue(std::string_view name) const;
    std::size_t itemCount() const { return items_.size(); }

  private:
    struct Item {
        std::string name;
        std::vector<uint8_t> value;
    };
    // Values of replaced and removed items, kept readable until the document goes away.
    std::vector<std::vector<uint8_t>> retired_;  // moving keeps their bytes in place
    std::vector<Item> items_;
    NOTEID noteId_ = 0;
    UNID unid_{};
    TIMEDATE modified_{};
    uint16_t noteClass_ = 1;
    TIMEDATE replicaId_{};
};

}  // namespace vantra::formula
