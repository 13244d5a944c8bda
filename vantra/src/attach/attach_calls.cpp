// Attaching files to notes, extracting them, and detaching them.
#include <string>
#include <string_view>
#include <vector>

#include "attach/destination_file.h"
#include "attach/file_object.h"
#include "attach/source_file.h"
#include "attach/zlib_codec.h"
#include "encryption/attachment_seal.h"
#include "kmbcs/kmbcs.h"
#include "note/note.h"
#include "objects/object_ref.h"
#include "objects/object_table.h"
#include "objects/open_note_objects.h"
#include "runtime/call_boundary.h"
#include "vantra/vattach.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::attach {
namespace {

// The part of a path after its last '/' or '\'.
std::string_view lastPart(std::string_view path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The file data as it will be stored, read and compressed before the note is locked.
struct PreparedData {
    SourceFile source;
    objects::ObjectRow row;
};

VSTATUS prepareData(const store::DbFileRef &file, const char *path, bool compress,
                    PreparedData &prepared) {
    uint32_t limit = file->withConnection(
        [](store::Connection &connection) { return objects::maxObjectBytes(connection); });
    VSTATUS st = readSourceFile(path, limit, prepared.source);
    if (st != VNOERROR) return st;
    objects::ObjectRow &row = prepared.row;
    row.objectType = VOBJECT_FILE;
    row.size = static_cast<uint32_t>(prepared.source.data.size());
    if (compress) {
        std::vector<unsigned char> packed;
        if ((st = zlibCompress(prepared.source.data, packed)) != VNOERROR) return st;
        if (packed.size() > limit) return VERR_OBJECT_TOO_BIG;
        row.flags = objects::kObjectCompressed;
        row.data = std::make_shared<const std::vector<unsigned char>>(std::move(packed));
        prepared.source.data.clear();
        prepared.source.data.shrink_to_fit();
    } else {
        row.data =
            std::make_shared<const std::vector<unsigned char>>(std::move(prepared.source.data));
    }
    return VNOERROR;
}

// Writes the attachment's data to the destination, checking it against its record.
VSTATUS writeData(const VFILEOBJECT &record, const objects::ObjectRow &row,
                  const std::string &destination) {
    static const std::vector<unsigned char> kEmpty;
    const std::vector<unsigned char> &data = row.data ? *row.data : kEmpty;
    bool compressed = (row.flags & objects::kObjectCompressed) != 0;
    if (row.size != record.fileSize || (!compressed && data.size() != record.fileSize))
        return VERR_ATTACH_DAMAGED;
    DestinationFile out;
    VSTATUS st = out.open(destination);
    if (st != VNOERROR) return st;
    if (compressed)
        st = zlibDecompress(data, record.fileSize, [&](const unsigned char *bytes, std::size_t n) {
            return out.write(bytes, n);
        });
    else
        st = out.write(data.data(), data.size());
    return st == VNOERROR ? out.commit() : st;
}

// The live item named by a BLOCKID of the note.
VSTATUS liveItem(const note::Note &note, VBLOCKID item, std::size_t &index) {
    std::optional<std::size_t> found = note.indexOf(item);
    if (!found || note.item(*found).deleted) return VERR_ITEM_NOT_FOUND;
    index = *found;
    return VNOERROR;
}

}  // namespace
}  // namespace vantra::attach

using namespace vantra;
using namespace vantra::attach;

extern "C" VSTATUS VSFNoteAttachFile(VHANDLE noteHandle, const char *itemName,
                                     uint16_t itemNameLength, const char *sourcePath,
                                     const char *attachmentName, uint16_t encoding) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        if (itemName == nullptr || sourcePath == nullptr || sourcePath[0] == '\0')
            return VERR_BAD_PARAM;
        std::string_view item(itemName, itemNameLength);
        if ((st = note::checkItemName(item)) != VNOERROR) return st;
        if ((encoding & ~(VFILE_HOST_MASK | VATTACH_COMPRESS)) != 0) return VERR_BAD_PARAM;
        // A name taken from the source path is host text: it is stored translated, like every text.
        const bool named = attachmentName != nullptr && attachmentName[0] != '\0';
        const std::string pathName = named ? std::string() : toKmbcs(lastPart(sourcePath));
        std::string_view name =
            named ? std::string_view(attachmentName) : std::string_view(pathName);
        if (name.empty() || name.size() > kMaxFileName) return VERR_BAD_PARAM;

        store::DbFileRef file;
        {
            std::lock_guard lock(note->mutex);
            file = note->file;
        }
        PreparedData prepared;
        // The file is read and compressed without holding the note.
        if ((st = prepareData(file, sourcePath, (encoding & VATTACH_COMPRESS) != 0, prepared)) !=
            VNOERROR)
            return st;

        std::lock_guard lock(note->mutex);
        objects::ObjectRow &row = prepared.row;
        row.objectClass = note->noteClass;
        if ((st = objects::newCarriedId(*note, row.id)) != VNOERROR) return st;
        VFILEOBJECT record{};
        record.header.objectType = VOBJECT_FILE;
        record.header.objectId = row.id;
        record.hostType = static_cast<uint16_t>(encoding & VFILE_HOST_MASK);
        record.compression = (row.flags & objects::kObjectCompressed) != 0 ? VFILE_COMPRESS_ZLIB
                                                                           : VFILE_COMPRESS_NONE;
        record.fileSize = row.size;
        record.created = prepared.source.created;
        record.modified = prepared.source.modified;
        std::vector<unsigned char> value = fileObjectValue(record, name);
        if ((st = note->append(VITEM_SUMMARY, item, value)) != VNOERROR) return st;
        // Kept with the note; its next update stores the data together with the item.
        note->objects.pending[row.id] = std::move(row);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteExtractFile(VHANDLE noteHandle, VBLOCKID item,
                                      const char *destinationPath, const void *key) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        if (destinationPath == nullptr || destinationPath[0] == '\0') return VERR_BAD_PARAM;
        VFILEOBJECT record{};
        objects::ObjectRow row;
        {
            std::lock_guard lock(note->mutex);
            std::size_t index = 0;
            if ((st = liveItem(*note, item, index)) != VNOERROR) return st;
            // The stored name is only read to check the record: it never decides where data goes.
            std::string_view storedName;
            if ((st = readFileObject(note->item(index).bytes(), record, storedName)) != VNOERROR)
                return st;
            if ((st = objects::readNoteObject(*note, record.header.objectId, row)) != VNOERROR)
                return st;
        }
        // The attachment of an encrypted document opens only with the key the caller holds, even
        // when the note is decrypted in memory: the key is what proves the caller may read it.
        if ((st = encryption::openFileObject(row, static_cast<const unsigned char *>(key))) !=
            VNOERROR)
            return st;
        // The file is written without holding the note; `row` shares the data.
        return writeData(record, row, destinationPath);
    });
}

extern "C" VSTATUS VSFNoteDetachFile(VHANDLE noteHandle, VBLOCKID item) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        std::lock_guard lock(note->mutex);
        std::size_t index = 0;
        if ((st = liveItem(*note, item, index)) != VNOERROR) return st;
        if (note->item(index).type != VTYPE_OBJECT) return VERR_ITEM_TYPE;
        std::optional<objects::ObjectRef> ref = objects::objectRefOf(note->item(index).bytes());
        note->remove(index);
        if (!ref) return VNOERROR;
        // Data not stored yet goes at once, unless another item still names it. Stored data goes
        // with the next update, which no longer refers to it.
        for (std::size_t i = 0; i < note->itemSlots(); ++i) {
            const note::Item &other = note->item(i);
            if (other.deleted) continue;
            std::optional<objects::ObjectRef> otherRef = objects::objectRefOf(other.bytes());
            if (otherRef && otherRef->id == ref->id) return VNOERROR;
        }
        note->objects.pending.erase(ref->id);
        return VNOERROR;
    });
}
