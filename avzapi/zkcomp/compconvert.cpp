// _CompConvert: text to rich text and back, reading a document's rich-text items into a
// composite, and writing composites back into items.
#include <cstdlib>
#include <cstring>

#include "vantra/vcompound.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/document_seam.h"
#include "zkconv/engine/engine.h"
#include "zkconv/engine/item_deletion.h"
#include "zkdbase/database.h"
#include "zksess/callframe.h"

namespace {

// The font of converted text: face 1, 10 points.
constexpr uint32_t kConvertFont = 0x0A000001;
constexpr uint32_t kConvertFlags = 4;
// The item flags a caller may give a rich-text write through ZKITEMF_OVERRIDE_FLAGS.
constexpr uint32_t kOverridableFlags = ZKITEMF_SIGN | ZKITEMF_ENCRYPT | ZKITEMF_PROTECTED;

// Keeps the low 14 bits of a platform status, so 0x4123 is reported as 0x0123. Platform errors in
// this file pass through here before they are returned.
uint32_t masked(VSTATUS status) {
    return status & 0x3FFFu;
}

// The rich-text block (type word, then records) made from a text; the caller frees it.
uint32_t textToRichText(SESSION *session, uint32_t sourceLength, const void *source, VHANDLE &block,
                        uint32_t &blockLength) {
    const auto *text = static_cast<const char *>(source);
    // A source length of 0 means the text is NUL-terminated and gets measured here, so an empty
    // text must still point at a NUL.
    const uint32_t length =
        sourceLength != 0 ? sourceLength : static_cast<uint32_t>(std::strlen(text));
    VHANDLE textBlock = VNULLHANDLE;
    // The three extra bytes are the type word in front and a NUL behind. For "abc" the block has 6
    // bytes, and the conversion below is told 5 because the NUL is not part of the value.
    VSTATUS st = OSMemAlloc(0, length + 3, &textBlock);
    if (st != VNOERROR) return masked(st);
    auto *at = static_cast<unsigned char *>(OSLockObject(textBlock));
    // The type word is stored low byte first, as the head of an item value.
    at[0] = static_cast<unsigned char>(VTYPE_TEXT);
    at[1] = static_cast<unsigned char>(VTYPE_TEXT >> 8);
    std::memcpy(at + 2, text, length);
    at[length + 2] = '\0';
    OSUnlockObject(textBlock);
    // The result is a new block with its own type word. Lines are recognised by the session's
    // newline delimiter, the same one that extraction writes for a paragraph, so text survives the
    // round trip.
    st = ConvertItemToComposite(textBlock, length + 2, kConvertFont, session->newlineDelimiter,
                                kConvertFlags, &block, &blockLength);
    // The text block is only input, so it goes whether or not the conversion worked.
    OSMemFree(textBlock);
    return st == VNOERROR ? ZKSUCCESS : masked(st);
}

// Appends the records of a rich-text block (type word first) as items, handing the block to the
// note when it fits one item. The block is the note's or freed afterwards.
uint32_t appendRichTextBlock(VHANDLE note, const char *name, uint16_t nameLength, uint16_t flags,
                             VHANDLE block, uint32_t blockLength) {
    // A block of just the type word has no records. Nothing is appended and the write still
    // succeeds, so the caller goes on to delete the old items and the note ends up without the
    // item.
    if (blockLength <= 2) {
        OSMemFree(block);
        return ZKSUCCESS;
    }
    // The type word does not count towards the item limit, but the length given to the note
    // includes it. Once the append succeeds the note owns the block; after a failure it is still
    // ours and must be freed.
    if (blockLength - 2 < ZKI_COMP_ITEM_MAX) {
        const VSTATUS st = VSFItemAppendByBLOCKID(note, flags, name, nameLength, VBLOCKID{block, 0},
                                                  blockLength, nullptr);
        if (st != VNOERROR) OSMemFree(block);
        return st == VNOERROR ? ZKSUCCESS : masked(st);
    }
    // The pointer skips the type word because VSFItemAppend receives the type as an argument of
    // its own.
    const auto *records = static_cast<const unsigned char *>(OSLockObject(block)) + 2;
    uint32_t rest = blockLength - 2;
    uint32_t status = ZKSUCCESS;
    while (rest > 0 && status == ZKSUCCESS) {
        // Cuts only between whole records. 70 records of 1000 bytes, for example, become pieces of
        // 60000 and 10000 bytes.
        const uint32_t piece = CompSplitBuffer(records, rest);
        // No whole record fits, because the next one is too long or its header is damaged. Going
        // on would loop forever, since neither the pointer nor the rest would move.
        if (piece == 0) {
            status = ZKFAIL_PROGRAM;
            break;
        }
        const VSTATUS st =
            VSFItemAppend(note, flags, name, nameLength, VTYPE_COMPOSITE, records, piece);
        // A failure ends the loop but leaves the pieces already appended in the note; writeMode
        // removes them with the item count it took beforehand.
        if (st != VNOERROR) status = masked(st);
        records += piece;
        rest -= piece;
    }
    OSUnlockObject(block);
    OSMemFree(block);
    return status;
}

// Segments over a rich-text block: the block itself when it fits one item, else heap pieces cut
// between records (the block is then freed). *head is null for an empty block.
uint32_t segmentsFromBlock(VHANDLE block, uint32_t blockLength, COMPSEGMENT **head, bool &whole) {
    *head = nullptr;
    // Stays true for an empty block as well. The caller uses it to decide whether the new
    // composite keeps its item name.
    whole = true;
    if (blockLength <= 2) {
        OSMemFree(block);
        return ZKSUCCESS;
    }
    if (blockLength - 2 < ZKI_COMP_ITEM_MAX) {
        COMPSEGMENT *segment = ZKICompNewSegment();
        if (segment == nullptr) {
            OSMemFree(block);
            return ZKFAIL_OUT_OF_MEMORY;
        }
        // The segment takes over the block and starts reading behind the type word. This is the
        // layout blocksCanBeHandedOver looks for, so the same block can later become an item
        // without being copied.
        segment->block = VBLOCKID{block, 0};
        segment->firstOffset = 2;
        segment->bytesUsed = blockLength - 2;
        segment->ownsMemory = 1;
        *head = segment;
        return ZKSUCCESS;
    }
    whole = false;
    const auto *records = static_cast<const unsigned char *>(OSLockObject(block)) + 2;
    uint32_t rest = blockLength - 2;
    uint32_t status = ZKSUCCESS;
    COMPSEGMENT **tail = head;
    while (rest > 0) {
        const uint32_t piece = CompSplitBuffer(records, rest);
        // A piece of 0 leaves the segment null, and a null segment leaves the copy null, so the
        // one test below catches all three failures and the piece tells them apart.
        COMPSEGMENT *segment = piece == 0 ? nullptr : ZKICompNewSegment();
        auto *copy =
            segment == nullptr ? nullptr : static_cast<unsigned char *>(std::malloc(piece));
        if (copy == nullptr) {
            // The segment is not linked into the list yet, so freeing the list later would miss
            // it.
            std::free(segment);
            status = piece == 0 ? ZKFAIL_PROGRAM : ZKFAIL_OUT_OF_MEMORY;
            break;
        }
        std::memcpy(copy, records, piece);
        segment->direct = copy;
        segment->bytesUsed = piece;
        segment->ownsMemory = 1;
        *tail = segment;
        // The tail moves to the new segment's link, which keeps the pieces in record order without
        // walking the list.
        tail = &segment->next;
        records += piece;
        rest -= piece;
    }
    OSUnlockObject(block);
    OSMemFree(block);
    // Frees the pieces made so far and clears the head, so the caller's own cleanup finds nothing
    // to free a second time.
    if (status != ZKSUCCESS) {
        ZKICompFreeSegments(*head);
        *head = nullptr;
    }
    return status;
}

// True when every segment is a whole memory block of the composite's own, type word first, that
// the note can take as an item.
bool blocksCanBeHandedOver(const COMPOSITE *composite) {
    // Segments that read an existing item in place do not own their memory and fail here, as do
    // heap pieces; both are copied by CompStoreItem instead. A composite without segments passes,
    // and handing over then appends nothing.
    for (const COMPSEGMENT *s = composite->segments; s != nullptr; s = s->next)
        if (s->direct != nullptr || s->ownsMemory == 0 || s->firstOffset != 2 ||
            s->block.offset != 0 || s->bytesUsed > ZKI_COMP_ITEM_MAX ||
            OSMemGetSize(s->block.pool) < s->bytesUsed + 2)
            return false;
    return true;
}

// Makes one item of each segment, in list order, without copying. It relies on
// blocksCanBeHandedOver having accepted the whole list.
uint32_t handOverBlocks(VHANDLE note, COMPOSITE *composite, const char *name, uint16_t nameLength,
                        uint16_t flags) {
    for (COMPSEGMENT *s = composite->segments; s != nullptr; s = s->next) {
        ZKICompSegmentUnlock(s);
        // The 2 added bytes are the type word, which bytesUsed leaves out.
        const VSTATUS st = VSFItemAppendByBLOCKID(note, flags, name, nameLength, s->block,
                                                  s->bytesUsed + 2, nullptr);
        if (st != VNOERROR) return masked(st);
        s->ownsMemory = 0;  // the note's now; the segment still reads it where it is
    }
    return ZKSUCCESS;
}

// Two composite views name one note: the same document, or the same saved note of one database.
bool sameNote(const ZKICOMPDOC *a, const ZKICOMPDOC *b) {
    if (a == nullptr || b == nullptr) return false;
    // The same open note handle is enough; the ids matter only when one note is open through two
    // handles.
    if (a == b || a->note == b->note) return true;
    NOTEID idA = 0;
    NOTEID idB = 0;
    VSFNoteGetInfo(a->note, VNOTE_INFO_ID, &idA);
    VSFNoteGetInfo(b->note, VNOTE_INFO_ID, &idB);
    // An unsaved note has id 0, so two new notes would look equal without the test for 0. Ids are
    // unique only within a database, hence the comparison of the database information too.
    return idA != 0 && idA == idB && a->database != nullptr && b->database != nullptr &&
           a->database->dbInfo == b->database->dbInfo;
}

// The source is a pointer to a composite handle. It is copied out bytewise, so it need not be
// aligned. A null source gives null, which callers report as an invalid composite.
COMPOSITE *sourceComposite(SESSION *session, const void *source) {
    if (source == nullptr) return nullptr;
    ZKHANDLE handle = 0;
    std::memcpy(&handle, source, sizeof handle);
    return ZKIFindComposite(session, handle);
}

// Writes the composite's records as the note's items of the name in place of the old ones.
uint32_t writeRichText(SESSION *session, VHANDLE note, COMPOSITE *composite, const char *name,
                       uint16_t nameLength, uint16_t flags) {
    // The count has to be taken before anything is appended, since it marks where the old items
    // end and this write's begin.
    const uint32_t before = ZKICompItemCount(note, name);
    // The replacement runs in a fixed order: note the old items for deletion, append the new ones,
    // then delete the old. The old value is thus given up only when the new one is complete.
    uint32_t status = _DeleteItemPrep(session, note, name, nameLength);
    if (status != ZKSUCCESS) return ZKError(status);
    status = blocksCanBeHandedOver(composite)
                 ? handOverBlocks(note, composite, name, nameLength, flags)
                 : CompStoreItem(note, composite, name, flags);
    if (status != ZKSUCCESS) {
        // The old items stay; what this write appended goes.
        _DeleteItemForget(session);
        ZKICompRemoveAppended(note, name, before);
        return ZKError(status);
    }
    // No name is passed: what goes is the set of items prepared above. Deleting by name would also
    // hit the new items.
    _DeleteItem(session, note, nullptr, 0);
    // Cleared only after success, so a composite whose write failed still counts as changed and
    // can be written again.
    composite->modified = 0;
    return ZKSUCCESS;
}

// Handles the three writes that remain after ZKICompConvert's type check: composite to text item,
// text to rich-text items, and composite to rich-text items. Each prepares the deletion of the old
// items first and completes it last.
uint32_t writeMode(SESSION *session, ZKICOMPDOC *document, uint16_t sourceType,
                   uint32_t sourceLength, const void *source, uint16_t targetType,
                   const char *itemName, uint32_t mode, const ZKIVALUEFORMAT *format) {
    if (document == nullptr) return ZKError(ZKFAIL_INVALID_CONVERT);
    const auto nameLength = static_cast<uint16_t>(std::strlen(itemName));
    COMPOSITE *composite = nullptr;
    if (sourceType == ZKTYPE_COMPOSITE) {
        composite = sourceComposite(session, source);
        if (composite == nullptr) return ZKError(ZKFAIL_INVALID_COMPOSITE);
        // An unmodified composite of this very note is not written again. Writing it as text, or
        // into another note, always goes ahead.
        if (targetType == ZKTYPE_COMPOSITE && composite->modified == 0 &&
            sameNote(composite->document, document))
            return ZKSUCCESS;
        // Without a format from the caller, the composite's own item attributes supply the flags.
        if (format == nullptr) format = composite->itemAttributes;
    }
    // The override replaces the flags from the format rather than adding to them, and only the
    // sign, encrypt and protected bits of the mode get through.
    uint16_t flags = format != nullptr ? format->itemFlags : 0;
    if ((mode & ZKITEMF_OVERRIDE_FLAGS) != 0)
        flags = static_cast<uint16_t>(mode & kOverridableFlags);

    if (sourceType == ZKTYPE_COMPOSITE && targetType == ZKTYPE_TEXT) {
        uint32_t status = _DeleteItemPrep(session, document->note, itemName, nameLength);
        if (status != ZKSUCCESS) return ZKError(status);
        // The extraction appends the text item itself, so there is no buffer or length to pass.
        // The composite's modified mark is left as it was.
        status = _CompConvertToText(session, document, itemName, nameLength, composite, nullptr,
                                    nullptr, CONVF_WRITE_ITEM, flags);
        if (status != ZKSUCCESS) {
            _DeleteItemForget(session);
            return ZKError(status);
        }
        _DeleteItem(session, document->note, nullptr, 0);
        return ZKSUCCESS;
    }
    if (sourceType == ZKTYPE_TEXT) {
        VHANDLE block = VNULLHANDLE;
        uint32_t blockLength = 0;
        // The conversion comes before any change to the note, so text that cannot be converted
        // leaves the items untouched.
        uint32_t status = textToRichText(session, sourceLength, source, block, blockLength);
        if (status != ZKSUCCESS) return ZKError(status);
        const uint32_t before = ZKICompItemCount(document->note, itemName);
        status = _DeleteItemPrep(session, document->note, itemName, nameLength);
        if (status != ZKSUCCESS) {
            // Up to this point the block is ours to free. appendRichTextBlock disposes of it on
            // every path, so it must not be freed after that call.
            OSMemFree(block);
            return ZKError(status);
        }
        status =
            appendRichTextBlock(document->note, itemName, nameLength, flags, block, blockLength);
        if (status != ZKSUCCESS) {
            _DeleteItemForget(session);
            ZKICompRemoveAppended(document->note, itemName, before);
            return ZKError(status);
        }
        _DeleteItem(session, document->note, nullptr, 0);
        return ZKSUCCESS;
    }
    // Only composite to composite is left, so the composite was looked up above and is not null.
    return writeRichText(session, document->note, composite, itemName, nameLength, flags);
}

// Stores a new composite's handle in the output (or in a new 4-byte block in allocate mode).
uint32_t giveHandle(SESSION *session, COMPOSITE *composite, uint32_t mode, void *output,
                    uint32_t *length) {
    ZKHANDLE *target = nullptr;
    // The memory is obtained before the composite is registered, so running out of it leaves no
    // registered composite to undo. On failure the composite still belongs to the caller.
    if ((mode & CONVF_ALLOCATE) != 0) {
        target = static_cast<ZKHANDLE *>(std::malloc(sizeof(ZKHANDLE)));
        if (target == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    }
    const ZKHANDLE handle = _AddComposite(session, composite);
    if (handle == ZKNULLHANDLE) {
        std::free(target);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    if (target != nullptr) {
        *target = handle;
        *static_cast<ZKHANDLE **>(output) = target;
    } else {
        // A bytewise copy, because the caller's output need not be aligned for a handle.
        std::memcpy(output, &handle, sizeof handle);
    }
    if (length != nullptr) *length = sizeof(ZKHANDLE);
    return ZKSUCCESS;
}

// Serves requests that return a value: text out of the document's items, or a new registered
// composite made from text or from those items.
uint32_t readMode(SESSION *session, ZKICOMPDOC *document, uint16_t sourceType,
                  uint32_t sourceLength, const void *source, uint16_t targetType, uint32_t limit,
                  void *output, uint32_t *length, const char *itemName, uint32_t mode) {
    if (targetType == ZKTYPE_TEXT) {
        // The text of the document's rich-text items of the name.
        const auto nameLength =
            static_cast<uint16_t>(itemName == nullptr ? 0 : std::strlen(itemName));
        // Carries the capacity in and the text's length out, so the caller's length is never read
        // as a capacity here.
        uint32_t produced = limit;
        const uint32_t status = _CompConvertToText(session, document, itemName, nameLength, nullptr,
                                                   &produced, output, mode & CONVF_ALLOCATE, 0);
        if (length != nullptr) *length = status == ZKSUCCESS ? produced : 0;
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    }
    if (output == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    COMPSEGMENT *segments = nullptr;
    const char *boundName = itemName;
    uint32_t status;
    if (sourceType == ZKTYPE_TEXT) {
        VHANDLE block = VNULLHANDLE;
        uint32_t blockLength = 0;
        status = textToRichText(session, sourceLength, source, block, blockLength);
        bool whole = true;
        if (status == ZKSUCCESS) status = segmentsFromBlock(block, blockLength, &segments, whole);
        if (whole) boundName = nullptr;  // a composite made from short text is not bound
    } else {
        // The source is not looked at in this case: the composite is built over the document's
        // items of the name, and keeps that name for writing back.
        status = itemName == nullptr
                     ? ZKFAIL_NULL_PARAMETER
                     : ZKICompSegmentsFromItems(document->note, itemName, &segments);
    }
    if (status == ZKSUCCESS) {
        COMPOSITE *composite = ZKICompNew(document, boundName);
        if (composite == nullptr) {
            status = ZKFAIL_OUT_OF_MEMORY;
        } else {
            composite->segments = segments;
            // The composite owns the segments now. Clearing the pointer keeps the cleanup below
            // from freeing again what _CompFree has already released.
            segments = nullptr;
            status = giveHandle(session, composite, mode, output, length);
            if (status != ZKSUCCESS) _CompFree(session, composite);
        }
    }
    if (status != ZKSUCCESS) {
        ZKICompFreeSegments(segments);
        // In the caller's own buffer a failure leaves a null handle. In allocate mode the output
        // is not touched, so it must not be read after an error.
        if ((mode & CONVF_ALLOCATE) == 0) std::memset(output, 0, sizeof(ZKHANDLE));
        if (length != nullptr) *length = 0;
        return ZKError(status);
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKICompConvert(SESSION *session, ZKICOMPDOC *document, uint16_t sourceType,
                        uint32_t sourceLength, const void *source, uint16_t targetType,
                        uint32_t limit, void *output, uint32_t *length, const char *itemName,
                        uint32_t mode, const ZKIVALUEFORMAT *format) {
    // One side at least must be rich text; text to text is refused along with the other types.
    const bool typesKnown = (sourceType == ZKTYPE_TEXT || sourceType == ZKTYPE_COMPOSITE) &&
                            (targetType == ZKTYPE_TEXT || targetType == ZKTYPE_COMPOSITE) &&
                            !(sourceType == ZKTYPE_TEXT && targetType == ZKTYPE_TEXT);
    if (!typesKnown) return ZKError(ZKFAIL_PROGRAM);
    if ((mode & CONVF_WRITE_ITEM) != 0) {
        // This comes before the document is checked, so a write without a name succeeds and
        // changes nothing even when there is no document.
        if (itemName == nullptr || itemName[0] == '\0') return ZKSUCCESS;
        if (sourceType == ZKTYPE_TEXT && source == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        return writeMode(session, document, sourceType, sourceLength, source, targetType, itemName,
                         mode, format);
    }
    // Without a document there are no items to read and no owner for a new composite, so the
    // source must be a registered composite, and its text goes to the caller's buffer.
    if (document == nullptr) {
        if (sourceType != ZKTYPE_COMPOSITE || (mode & CONVF_ALLOCATE) != 0)
            return ZKError(ZKFAIL_INVALID_CONVERT);
        COMPOSITE *composite = sourceComposite(session, source);
        if (composite == nullptr) {
            if (length != nullptr) *length = 0;
            return ZKError(ZKFAIL_INVALID_COMPOSITE);
        }
        // The length is both input and output of the extraction: the limit goes in as the
        // capacity, where 0 selects the default of 65500, and the text's length comes back.
        if (length != nullptr) *length = limit;
        const uint32_t status =
            _CompConvertToText(session, nullptr, nullptr, 0, composite, length, output, 0, 0);
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    }
    if (sourceType == ZKTYPE_TEXT && source == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    return readMode(session, document, sourceType, sourceLength, source, targetType, limit, output,
                    length, itemName, mode);
}

// The engine's entry point: it swaps the document for its composite view and leaves the rest to
// ZKICompConvert.
uint32_t _CompConvert(SESSION *session, DOCUMENT *document, uint16_t sourceType,
                      uint32_t sourceLength, const void *source, uint16_t targetType,
                      uint32_t limit, void *output, uint32_t *length, const char *itemName,
                      uint32_t mode, const ZKIVALUEFORMAT *format) {
    return ZKICompConvert(session, ZKIDocumentCompDoc(document), sourceType, sourceLength, source,
                          targetType, limit, output, length, itemName, mode, format);
}

// Does not look at the modified mark, so an unchanged composite is rewritten too; a caller that
// wants to spare the write has to test the mark first.
uint32_t ZKICompWriteBack(SESSION *session, COMPOSITE *composite) {
    if (composite->itemName == nullptr || composite->document == nullptr) return ZKSUCCESS;
    const ZKIVALUEFORMAT *attributes = composite->itemAttributes;
    const uint16_t flags = attributes != nullptr ? attributes->itemFlags : 0;
    return writeRichText(session, composite->document->note, composite, composite->itemName,
                         static_cast<uint16_t>(std::strlen(composite->itemName)), flags);
}

}  // extern "C"
