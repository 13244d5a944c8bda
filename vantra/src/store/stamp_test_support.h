// Test helpers for the stamps of saves: a note's modified time and its orderable key, the notes
// changed since a stamp, and the database's data and design modified times.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/stamps.h"
#include "store/store_test_support.h"

namespace vantra::test {

inline int64_t keyOf(const TIMEDATE &t) {
    return store::stampKey(t);
}

inline TIMEDATE modifiedOf(VHANDLE db, NOTEID id) {
    TIMEDATE modified{};
    EXPECT_EQ(VSFDbGetNoteInfo(db, id, nullptr, &modified, nullptr), VNOERROR);
    return modified;
}

// Opens a note, sets its "Subject" and saves it.
inline void setSubject(VHANDLE db, NOTEID id, const std::string &subject) {
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", subject.c_str(), 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
}

// The notes changed since `since` (deletions marked), and `since` moved on.
inline std::vector<NOTEID> changedSince(VHANDLE db, TIMEDATE &since) {
    std::vector<NOTEID> ids;
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until{};
    VSTATUS st = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, since, &table, &until);
    if (VERR(st) == VERR_NO_MODIFIED) return ids;
    EXPECT_EQ(st, VNOERROR);
    NOTEID id = 0;
    for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id))
        ids.push_back(id);
    IDDestroyTable(table);
    since = until;
    return ids;
}

// The keys of the database's data and design modified times.
struct ModifiedTimes {
    int64_t data = 0, design = 0;
};
inline ModifiedTimes modifiedTimes(VHANDLE db) {
    TIMEDATE data{}, design{};
    EXPECT_EQ(VSFDbModifiedTime(db, &data, &design), VNOERROR);
    return {keyOf(data), keyOf(design)};
}

}  // namespace vantra::test
