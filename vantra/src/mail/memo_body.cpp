/*
 * Writes the "Body" of a memo in one of two shapes, chosen by whether a part of the request is
 * rich text. The text shape joins the remark and the parts into one string and stores it through
 * replaceText. The rich shape gathers the records of the whole body in one buffer, and
 * appendRichItems then cuts that buffer into items. Old "Body" items go first, since the rich
 * shape appends.
 */
#include "mail/memo_body.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "compound/cd_writer.h"
#include "mail/mail_notes.h"
#include "vantra/vcompound.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::mail {

namespace {

constexpr uint32_t kMemoFont = 0x0A000001;  // 10 points, face 1
constexpr std::string_view kMemoLineBreak("\0", 1);
constexpr const char *kMemoBody = "Body";

bool anyRichText(const formula::MailRequest &request) {
    return std::any_of(request.bodyParts.begin(), request.bodyParts.end(),
                       [](const formula::MailBodyPart &part) { return part.richText; });
}

// A part's records must be whole: they go into the memo as they are.
bool wholeRecords(std::string_view records) {
    const std::span<const unsigned char> bytes(
        reinterpret_cast<const unsigned char *>(records.data()), records.size());
    // The size test comes first so that the cast to 32 bits cannot cut the length.
    return records.size() <= UINT32_MAX &&
           compound::wholeRecordsWithin(bytes, static_cast<uint32_t>(bytes.size())) ==
               records.size();
}

VSTATUS appendRichItems(VHANDLE note, const std::vector<unsigned char> &records) {
    std::span<const unsigned char> rest(records);
    while (!rest.empty()) {
        // Takes the longest run of whole records that fits one item. Zero means the next record is
        // broken or too large, and the loop would not advance.
        const uint32_t take = compound::wholeRecordsWithin(rest, VCOMPOUND_ITEM_MAX);
        if (take == 0) return VERR_MAIL_BAD_VALUE;
        const VSTATUS st = VSFItemAppend(note, 0, kMemoBody, 4, VTYPE_COMPOSITE, rest.data(), take);
        if (st != VNOERROR) return st;
        rest = rest.subspan(take);
    }
    return VNOERROR;
}

}  // namespace

VSTATUS putMemoBody(VHANDLE note, const formula::MailRequest &request) {
    deleteItems(note, kMemoBody);
    if (!anyRichText(request)) {
        std::string text = request.body;
        for (const formula::MailBodyPart &part : request.bodyParts) {
            // An empty remark gets no break after it, so the first part then opens the body.
            if (!text.empty()) text += '\0';
            text += part.bytes;
        }
        return replaceText(note, kMemoBody, text, 0);
    }
    compound::RecordWriter records;
    bool atParagraphStart = true;
    records.paragraphs(kMemoFont, request.body, kMemoLineBreak, atParagraphStart);
    for (const formula::MailBodyPart &part : request.bodyParts) {
        if (!records.bytes().empty()) records.paragraph();
        if (!part.richText) {
            atParagraphStart = true;
            records.paragraphs(kMemoFont, part.bytes, kMemoLineBreak, atParagraphStart);
            continue;
        }
        if (!wholeRecords(part.bytes)) return VERR_MAIL_BAD_VALUE;
        records.bytes().insert(records.bytes().end(), part.bytes.begin(), part.bytes.end());
        // Records start at even offsets, so an odd-sized part gets a padding byte before what
        // follows.
        if (records.bytes().size() % 2 != 0) records.bytes().push_back(0);
    }
    const VSTATUS st = appendRichItems(note, records.bytes());
    // A failure after some items were appended must not leave half a body.
    if (st != VNOERROR) deleteItems(note, kMemoBody);
    return st;
}

}  // namespace vantra::mail
