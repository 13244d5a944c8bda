// ZKCompositeListText: the plain text of a composite in pieces that fit the caller's buffer, call
// after call, optionally wrapped to a line width.
//
// The listing keeps its place with the composite: the segment and record it reads, the bytes of
// that record's text already given, and in wrapping mode the line not yet complete. Every piece
// and its NUL stay within the caller's buffer: a unit of output (a character, a tab's spaces, a
// newline, a wrapped line) is taken only when it fits, and a piece never ends inside a multi-byte
// character.
#include <cstdlib>
#include <cstring>

#include "vantra/vods.h"
#include "zkcomp/composite.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zktext/kmbcs_split.h"

namespace {

constexpr uint32_t kEnded = 0xFFFFFFFFu;
constexpr uint16_t kParagraph = 0x81;
constexpr uint16_t kTextRun = 0xFF85;

struct ListingState {
    COMPSEGMENT *segment;  // where listing goes on; null when the records are done
    uint32_t offset;       // of the next record in the segment; kEnded after the last piece
    uint32_t given;        // text bytes of that record already given
    uint32_t width;        // 0: no wrapping
    uint32_t changes;      // the composite's change count the state belongs to
    char *pending;         // wrapping: the line not yet complete
    uint32_t pendingLength;
    uint32_t pendingCapacity;
};

bool isWhite(unsigned char b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
}

bool isLead(unsigned char b) {
    return ZKIKmbcsLeadsTwo(b) || ZKIKmbcsLeadsThree(b);
}

uint32_t characterLength(unsigned char b) {
    return ZKIKmbcsLeadsThree(b) ? 3 : ZKIKmbcsLeadsTwo(b) ? 2 : 1;
}

// Frees the state and its pending line.
void freeState(ListingState *state) {
    if (state == nullptr) return;
    std::free(state->pending);
    std::free(state);
}

class Lister {
  public:
    Lister(SESSION *session, ListingState &state, uint32_t tabSpaces, uint32_t size, char *out)
        : newline_(session->newlineDelimiter),
          newlineLength_(session->newlineDelimiterLength),
          state_(state),
          tabSpaces_(tabSpaces),
          size_(size),
          out_(out) {}

    // The fill limit: the output is not taken further once it reaches it.
    void setLimit(uint32_t limit) { limit_ = limit; }

    uint32_t run(uint32_t *length) {
        uint32_t status = walk();
        if (status != ZKSUCCESS) return status;
        if (state_.segment == nullptr && !stopped_) {
            // The records are done: the last line goes out when it fits.
            if (state_.width != 0 && state_.pendingLength > 0) {
                if (fits(state_.pendingLength)) {
                    put(state_.pending, state_.pendingLength);
                    state_.pendingLength = 0;
                    taken_ = true;
                } else {
                    stopped_ = true;
                }
            }
            if (!stopped_) {
                state_.offset = kEnded;
                state_.given = 0;
                taken_ = true;
            }
        }
        if (!taken_) return ZKFAIL_OVERFLOW;  // not even one unit fits the buffer
        out_[used_] = '\0';
        *length = used_;
        return ZKSUCCESS;
    }

  private:
    bool fits(uint32_t count) const { return used_ + count + 1 <= size_; }
    bool belowLimit() const { return used_ < limit_; }

    void put(const char *bytes, uint32_t count) {
        std::memcpy(out_ + used_, bytes, count);
        used_ += count;
        raw_ = 0;
    }

    uint32_t walk() {
        const uint32_t textFixed = ODSLength(ODS_CDTEXT);
        while (state_.segment != nullptr) {
            COMPSEGMENT *segment = state_.segment;
            const bool wasLocked = segment->locked != 0;
            const unsigned char *records = ZKICompSegmentRecords(segment);
            if (records == nullptr) return ZKFAIL_BAD_FORMAT;
            uint32_t status = ZKSUCCESS;
            while (status == ZKSUCCESS && !stopped_ && state_.offset < segment->bytesUsed) {
                uint16_t signature = 0;
                uint32_t length = 0;
                const unsigned char *record = records + state_.offset;
                if (!ZKICDCheckedHeader(record, segment->bytesUsed - state_.offset, &signature,
                                        &length)) {
                    status = ZKFAIL_BAD_FORMAT;
                    break;
                }
                if (!belowLimit()) {
                    stopped_ = true;
                    break;
                }
                if (signature == kParagraph) {
                    if (!lineBreak()) break;
                } else if (signature == kTextRun && length >= textFixed) {
                    status = text(record + textFixed, length - textFixed);
                    if (status != ZKSUCCESS || stopped_) break;
                }
                state_.offset += length + (length & 1u);
                state_.given = 0;
            }
            if (!wasLocked) ZKICompSegmentUnlock(segment);
            if (status != ZKSUCCESS || stopped_) return status;
            state_.segment = segment->next;
            state_.offset = 0;
            state_.given = 0;
        }
        return ZKSUCCESS;
    }

    // A paragraph start or a NUL in a text run: the pending line and the newline text. False
    // (and stopped) when they do not fit.
    bool lineBreak() {
        const uint32_t pending = state_.width != 0 ? state_.pendingLength : 0;
        if (!fits(pending + newlineLength_)) {
            stopped_ = true;
            return false;
        }
        if (pending > 0) put(state_.pending, pending);
        state_.pendingLength = 0;
        put(newline_, newlineLength_);
        taken_ = true;
        return true;
    }

    // Gives the text bytes of a run from those already given on.
    uint32_t text(const unsigned char *bytes, uint32_t length) {
        if (state_.given > length) return ZKFAIL_PROGRAM;  // the state no longer fits the record
        raw_ = 0;
        while (state_.given < length) {
            const unsigned char b = bytes[state_.given];
            bool taken;
            if (b == '\0') {
                taken = lineBreak();
            } else if (state_.width != 0) {
                taken = wrapByte(b);
            } else {
                taken = plainByte(b);
            }
            if (!taken) return stopInRun(bytes, length);
            ++state_.given;
            // Full: the walk stops inside the run, with its bytes given so far kept.
            if (!belowLimit()) return stopInRun(bytes, length);
        }
        return ZKSUCCESS;
    }

    // Ends the piece inside a text run. Without wrapping, a multi-byte character cut at the end
    // is given again by the next call; only bytes this piece took from the run are held back.
    // A character that would leave the piece empty goes out whole instead, so that every call
    // makes progress.
    uint32_t stopInRun(const unsigned char *bytes, uint32_t length) {
        stopped_ = true;
        if (state_.width != 0) return ZKSUCCESS;
        const uint32_t drop = cutCharacter();
        if (drop == 0) return ZKSUCCESS;
        if (drop < used_) {
            used_ -= drop;
            state_.given -= drop;
            return ZKSUCCESS;
        }
        const uint32_t whole = characterLength(static_cast<unsigned char>(out_[0]));
        uint32_t missing = whole > used_ ? whole - used_ : 0;
        if (missing > length - state_.given) missing = length - state_.given;
        if (!fits(missing)) return ZKFAIL_OVERFLOW;
        for (; missing > 0; --missing) out_[used_++] = static_cast<char>(bytes[state_.given++]);
        return ZKSUCCESS;
    }

    // The bytes of a multi-byte character cut at the end of the output.
    uint32_t cutCharacter() const {
        const auto *o = reinterpret_cast<const unsigned char *>(out_);
        const uint32_t n = used_;
        uint32_t drop = 0;
        if (n >= 1 && isLead(o[n - 1])) {
            drop = n >= 2 && ZKIKmbcsLeadsThree(o[n - 2]) ? 2 : 1;
        } else if (n >= 2 && ZKIKmbcsLeadsThree(o[n - 2])) {
            drop = n >= 3 && ZKIKmbcsLeadsThree(o[n - 3]) ? 0 : 2;
        }
        return drop <= raw_ ? drop : 0;
    }

    bool plainByte(unsigned char b) {
        if (b == '\t' && tabSpaces_ != ZKCOMPTEXT_KEEP_TABS) {
            if (!fits(tabSpaces_)) return false;
            for (uint32_t i = 0; i < tabSpaces_; ++i) out_[used_++] = ' ';
            raw_ = 0;
        } else {
            if (!fits(1)) return false;
            out_[used_++] = static_cast<char>(b);
            ++raw_;
        }
        taken_ = true;
        return true;
    }

    // Adds a byte (a tab's spaces) to the pending line and breaks the line when it is full. A
    // byte is taken only when the longest line it can complete fits with its newline.
    bool wrapByte(unsigned char b) {
        uint32_t count = 1;
        char fill = static_cast<char>(b);
        if (b == '\t' && tabSpaces_ != ZKCOMPTEXT_KEEP_TABS) {
            count = tabSpaces_;
            fill = ' ';
        }
        const uint32_t after = state_.pendingLength + count;
        if (after > state_.pendingCapacity || !fits(after + newlineLength_)) return false;
        std::memset(state_.pending + state_.pendingLength, fill, count);
        state_.pendingLength = after;
        taken_ = true;
        if (state_.pendingLength >= state_.width + 1) breakLine();
        return true;
    }

    // How many bytes of the full pending line move on to the next line; -1 when the line cannot
    // be broken yet (it holds a single multi-byte character).
    int64_t carried() const {
        const auto *line = reinterpret_cast<const unsigned char *>(state_.pending);
        const int64_t n = state_.pendingLength;
        const int64_t w = state_.width;
        if (isWhite(line[n - 1]) || isLead(line[n - 1])) return 1;
        int64_t p = n - 2;
        while (p >= 1 && !isWhite(line[p]) && !isLead(line[p])) --p;
        if (p >= 1 && ZKIKmbcsLeadsThree(line[p]) && ZKIKmbcsLeadsThree(line[p - 1])) --p;
        if (p >= 1) {
            if (isWhite(line[p])) return w - p > 0 ? w - p : 0;
            const int64_t k = characterLength(line[p]);
            if (w - p >= k) return n - p - k > 1 ? n - p - k : 1;
            return n - p;
        }
        if (!isLead(line[0])) return 1;
        const int64_t k = characterLength(line[0]);
        return n >= k + 1 ? n - k : -1;
    }

    void breakLine() {
        const int64_t c = carried();
        if (c < 0) return;
        const auto keep = static_cast<uint32_t>(state_.pendingLength - c);
        std::memcpy(out_ + used_, state_.pending, keep);
        used_ += keep;
        // The carried bytes start the pending line, without their leading white space.
        uint32_t from = keep;
        while (from < state_.pendingLength &&
               isWhite(static_cast<unsigned char>(state_.pending[from])))
            ++from;
        std::memmove(state_.pending, state_.pending + from, state_.pendingLength - from);
        state_.pendingLength -= from;
        // White space at the end of the output goes, never further back than the piece's start.
        while (used_ > 0 && isWhite(static_cast<unsigned char>(out_[used_ - 1]))) --used_;
        put(newline_, newlineLength_);
    }

    const char *newline_;
    uint32_t newlineLength_;
    ListingState &state_;
    uint32_t tabSpaces_;
    uint32_t size_;
    char *out_;
    uint32_t limit_ = 0;
    uint32_t used_ = 0;
    uint32_t raw_ = 0;  // bytes at the end of the output copied from the current run as they are
    bool stopped_ = false;
    bool taken_ = false;
};

}  // namespace

extern "C" {

void ZKICompFreeTextListing(COMPOSITE *composite) {
    freeState(static_cast<ListingState *>(composite->textListing));
    composite->textListing = nullptr;
}

ZKSTATUS ZKCompositeListText(ZKHANDLE composite, uint32_t restart, uint32_t lineWidth,
                             uint32_t tabSpaces, uint32_t bufferSize, char *buffer,
                             uint32_t *length) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (buffer == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        if (length != nullptr) *length = 0;
        // A buffer of no bytes is not written at all.
        if (bufferSize == 0) return call.fail(ZKFAIL_NO_ACTION);
        buffer[0] = '\0';
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        if (c->segments == nullptr) return ZKError(ZKFAIL_END_OF_DATA);

        auto *state = static_cast<ListingState *>(c->textListing);
        if (restart == 0 && state != nullptr) {
            if (state->offset == kEnded) return ZKError(ZKFAIL_END_OF_DATA);
            // The records changed since the last piece: the place kept may be gone.
            if (state->changes != c->changes) return ZKError(ZKFAIL_PROGRAM);
        } else {
            if (state == nullptr) {
                state = static_cast<ListingState *>(std::calloc(1, sizeof(ListingState)));
                if (state == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
                c->textListing = state;
            }
            state->segment = c->segments;
            state->offset = 0;
            state->given = 0;
            state->width = lineWidth;
            state->changes = c->changes;
            state->pendingLength = 0;
        }

        const uint32_t newline = session->newlineDelimiterLength;
        const bool expands = tabSpaces != 0 && tabSpaces != ZKCOMPTEXT_KEEP_TABS;
        const uint32_t reserve = expands ? tabSpaces - 1 : 0;
        if (bufferSize < newline || bufferSize < reserve) return ZKError(ZKFAIL_OVERFLOW);
        const uint32_t w = state->width;
        uint32_t limit;
        if (w != 0) {
            if (bufferSize < w + 1) return ZKError(ZKFAIL_OVERFLOW);
            limit = bufferSize - (w + 1);
            if (limit < (w + 1) + newline) return ZKError(ZKFAIL_OVERFLOW);
            // Room for a full line, a tab's spaces and a multi-byte character that cannot be
            // broken.
            const uint64_t capacity = uint64_t{w} + (expands ? tabSpaces : 1) + 3;
            if (capacity > 0xFFFFFFFFu) return ZKError(ZKFAIL_OVERFLOW);
            if (state->pendingCapacity < capacity) {
                auto *grown = static_cast<char *>(std::realloc(state->pending, capacity));
                if (grown == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
                state->pending = grown;
                state->pendingCapacity = static_cast<uint32_t>(capacity);
            }
        } else {
            limit = bufferSize - (newline > reserve ? newline : reserve);
        }

        Lister lister(session, *state, tabSpaces, bufferSize, buffer);
        lister.setLimit(limit);
        uint32_t given = 0;
        const uint32_t status = lister.run(&given);
        if (status != ZKSUCCESS) {
            buffer[0] = '\0';
            return ZKError(status);
        }
        if (length != nullptr) *length = given;
        return ZKSUCCESS;
    });
}

}  // extern "C"
