// The data of the view benchmarks: 100,000 documents with "Region" (20 values), "Subject" and
// "Amount", a view note with Region categorised, Subject sorted and Amount totalled, and the key
// table that finds one document by region and subject.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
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

inline void putU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline std::vector<unsigned char> compiled(const std::string &text, const char *name) {
    VHANDLE h = VNULLHANDLE;
    uint16_t length = 0;
    check(VSFFormulaCompile(name, name ? 5 : 0, text.data(), static_cast<uint16_t>(text.size()), &h,
                            &length, nullptr, nullptr, nullptr, nullptr, nullptr) == VNOERROR);
    const auto *p = static_cast<const unsigned char *>(OSLockObject(h));
    std::vector<unsigned char> bytes(p, p + length);
    OSUnlockObject(h);
    OSMemFree(h);
    return bytes;
}

inline VHANDLE handleOf(const std::vector<unsigned char> &bytes) {
    VHANDLE h = VNULLHANDLE;
    check(OSMemAlloc(VMEMTYPE_COMPILED_FORMULA, static_cast<uint32_t>(bytes.size()), &h) ==
          VNOERROR);
    std::memcpy(OSLockObject(h), bytes.data(), bytes.size());
    OSUnlockObject(h);
    return h;
}

inline void append(VHANDLE note, const char *name, uint16_t type, const void *data,
                   std::size_t length) {
    check(VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)), type,
                        data, static_cast<uint32_t>(length)) == VNOERROR);
}

// The view note: Region categorised, Subject sorted, Amount with a sum total.
inline NOTEID createView(VHANDLE db) {
    struct Column {
        const char *formula;
        uint16_t flags;
        uint8_t totals;
        uint16_t dataType;
    };
    const Column columns[] = {
        {"Region", 0x0003, 0, 2}, {"Subject", 0x0001, 0, 2}, {"Amount", 0x0000, 1, 0}};
    VHANDLE merged = handleOf(compiled("SELECT Form = \"Doc\"", nullptr));
    std::vector<std::vector<unsigned char>> formulas;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = "$000" + std::to_string(i + 1);
        formulas.push_back(compiled(columns[i].formula, name.c_str()));
        VHANDLE column = handleOf(formulas.back());
        check(VSFFormulaSummaryItem(merged, name.c_str(), 5) == VNOERROR);
        check(VSFFormulaMerge(column, merged) == VNOERROR);
        OSMemFree(column);
    }
    std::vector<unsigned char> format = {1, 0};
    putU16(format, 3);
    putU16(format, 0);
    putU16(format, 0);
    putU16(format, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        putU16(format, 0x4356);
        putU16(format, columns[i].flags);
        putU16(format, 5);
        putU16(format, 0);
        putU16(format, static_cast<uint16_t>(formulas[i].size()));
        putU16(format, 0);
        putU16(format, 80);
        format.insert(format.end(), 4, 0);
        putU16(format, static_cast<uint16_t>(columns[i].totals << 2));
        format.insert(format.end(), 8, 0);
        putU16(format, columns[i].dataType);
        putU16(format, 0);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = "$000" + std::to_string(i + 1);
        format.insert(format.end(), name.begin(), name.end());
        format.insert(format.end(), formulas[i].begin(), formulas[i].end());
    }
    format.insert(format.end(), 38, 0);

    VHANDLE note = VNULLHANDLE;
    check(VSFNoteCreate(db, &note) == VNOERROR);
    append(note, "$TITLE", VTYPE_TEXT, "By region", 9);
    append(note, "$FormulaClass", VTYPE_TEXT, "1", 1);
    uint16_t size = 0;
    check(VSFFormulaGetSize(merged, &size) == VNOERROR);
    append(note, "$Formula", VTYPE_FORMULA, OSLockObject(merged), size);
    OSUnlockObject(merged);
    OSMemFree(merged);
    append(note, "$ViewFormat", VTYPE_VIEW_FORMAT, format.data(), format.size());
    const uint16_t cls = VNOTE_CLASS_VIEW;
    check(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &cls) == VNOERROR);
    check(VSFNoteUpdate(note, 0) == VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);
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
