// The data of the view benchmarks: 100,000 documents with "Region" (20 values), "Subject" and
// "Amount", a view note with Region categorised, Subject sorted and Amount totalled, and the key
// table that finds one document by region and subject.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "testsupport/design_notes.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "vantra/vformula.h"

namespace bench::viewdata {

constexpr int kDocuments = 100000;
constexpr int kRegions = 20;

inline std::string regionOf(int i) {
    return "Region " + std::to_string(i % kRegions);
}
inline std::string subjectOf(int i) {
    return "Subject " + std::to_string((i * 7919) % kDocuments);
}
inline double amountOf(int i, int version) {
    return (i % 100) + version;
}

inline void append(VHANDLE note, const char *name, uint16_t type, const void *data,
                   std::size_t length) {
    check(VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)), type,
                        data, static_cast<uint32_t>(length)) == VNOERROR);
}

// The view note: Region categorised, Subject sorted, Amount with a sum total.
inline NOTEID createView(VHANDLE db) {
    archivon_test::ViewDesign view;
    view.title = "By region";
    view.selection = "SELECT Form = \"Doc\"";
    view.columns = {{"Region", VCOLUMN_SORTED | VCOLUMN_CATEGORY, 0, VCOLUMN_DATA_TEXT},
                    {"Subject", VCOLUMN_SORTED, 0, VCOLUMN_DATA_TEXT},
                    {"Amount", 0, VCOLUMN_TOTALS_SUM, VCOLUMN_DATA_NUMBER}};
    NOTEID id = 0;
    check(archivon_test::writeViewNote(db, view, &id) == VNOERROR);
    return id;
}

inline void writeDocument(VHANDLE note, int i, int version) {
    VSFItemDelete(note, "Amount", 6);
    const std::string region = regionOf(i), subject = subjectOf(i);
    if (version == 0) {
        append(note, "Form", VTYPE_TEXT, "Doc", 3);
        append(note, "Region", VTYPE_TEXT, region.data(), region.size());
        append(note, "Subject", VTYPE_TEXT, subject.data(), subject.size());
    }
    const double amount = amountOf(i, version);
    append(note, "Amount", VTYPE_NUMBER, &amount, 8);  // little-endian hosts
}

inline std::vector<unsigned char> keyTable(const std::string &region, const std::string &subject) {
    std::vector<unsigned char> table(12);
    auto put = [&](const std::string &text) {
        table.push_back(0x00);
        table.push_back(0x05);
        table.insert(table.end(), text.begin(), text.end());
    };
    put(region);
    put(subject);
    const uint16_t total = static_cast<uint16_t>(table.size()), count = 2, zero = 0;
    const uint16_t first = static_cast<uint16_t>(region.size() + 2);
    const uint16_t second = static_cast<uint16_t>(subject.size() + 2);
    std::memcpy(table.data(), &total, 2);
    std::memcpy(table.data() + 2, &count, 2);
    std::memcpy(table.data() + 4, &zero, 2);
    std::memcpy(table.data() + 6, &first, 2);
    std::memcpy(table.data() + 8, &zero, 2);
    std::memcpy(table.data() + 10, &second, 2);
    return table;
}

// Writes the view and the documents into `db`; the documents' note ids go to `ids` (may be null).
inline NOTEID writeViewData(VHANDLE db, std::vector<NOTEID> *ids) {
    const NOTEID view = createView(db);
    for (int i = 0; i < kDocuments; ++i) {
        VHANDLE note = VNULLHANDLE;
        check(VSFNoteCreate(db, &note) == VNOERROR);
        writeDocument(note, i, 0);
        check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        if (ids != nullptr) ids->push_back(id);
        VSFNoteClose(note);
    }
    return view;
}

}  // namespace bench::viewdata
