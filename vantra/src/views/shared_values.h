// Summary values of view rows, shared by reference between the index engine's entries and the
// snapshots that show them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vantra::views {

// A row's summary values (type word + data each, canonical).
using RowValues = std::vector<std::vector<unsigned char>>;

// An immutable list of summary values shared by reference: the index engine's entry and every
// snapshot row showing it hold the same list, so building a new snapshot after an update copies
// a pointer per row instead of the values, and an older snapshot keeps the lists it was built
// with for as long as a reader holds it.
class SharedValues {
  public:
    SharedValues() = default;
    SharedValues(RowValues values)  // NOLINT(google-explicit-constructor): a list reads as one
        : list_(std::make_shared<const RowValues>(std::move(values))) {}
    SharedValues(std::initializer_list<std::vector<unsigned char>> values)
        : SharedValues(RowValues(values)) {}

    const RowValues &list() const { return list_ ? *list_ : none(); }
    operator const RowValues &() const { return list(); }  // NOLINT(google-explicit-constructor)
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const std::vector<unsigned char> &operator[](std::size_t i) const { return list()[i]; }
    const std::vector<unsigned char> &at(std::size_t i) const { return list().at(i); }
    RowValues::const_iterator begin() const { return list().begin(); }
    RowValues::const_iterator end() const { return list().end(); }

  private:
    static const RowValues &none() {
        static const RowValues kNone;
        return kNone;
    }
    std::shared_ptr<const RowValues> list_;
};

}  // namespace vantra::views
