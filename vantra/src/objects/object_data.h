// Object data as it travels with notes: a row of the "objects" table held in memory, and what an
// open note carries until its next save.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vantra::objects {

// objects.flags: the data is a zlib stream (compressed attachment data).
inline constexpr uint16_t kObjectCompressed = 0x0001;
// objects.flags: the data is encrypted with its document's attachment key (the attachment of an
// encrypted document; encryption/attachment_seal.h). Compression, when set, lies inside.
inline constexpr uint16_t kObjectSealed = 0x0002;
// objects.object_type of a database object no saved item refers to yet.
inline constexpr uint16_t kTypeUnreferenced = 0xFFFF;

struct ObjectRow {
    uint32_t id = 0;
    uint16_t objectClass = 0;  // a note class
    uint16_t objectType = 0;   // the object type of the descriptor that refers to it
    uint16_t flags = 0;        // kObject bits
    uint32_t size = 0;         // the object's size: of the data, or of the file before compression
    // The stored bytes; shared, because copies of a note carry the same data.
    std::shared_ptr<const std::vector<unsigned char>> data;
};

// Object rows by object id.
using ObjectSet = std::map<uint32_t, ObjectRow>;

// What an open note carries besides its items: data attached to it or copied into it and not yet
// stored, and whether its items came from another database (after a move, the ids its items refer
// to name nothing in the database it now belongs to until the next save stores the data).
struct NoteObjects {
    ObjectSet pending;
    bool foreign = false;
};

}  // namespace vantra::objects
