// The instance's memory, strings and error traps. Every block and string the instance gives out
// is counted until it comes back, so that a test can see an extension free all it took.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_instance.h"

namespace vantra::script {

namespace {
// Each block starts behind a header as wide as the strictest alignment, which holds the instance
// the block came from.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
static_assert(kBlockHeader >= sizeof(void *));
}  // namespace

void *EngineInstance::allocateBlock(std::size_t size) {
    if (size > SIZE_MAX - kBlockHeader) return nullptr;
    auto *raw = static_cast<char *>(std::malloc(size + kBlockHeader));
    if (raw == nullptr) return nullptr;
    EngineInstance *self = this;
    std::memcpy(raw, &self, sizeof self);
    void *block = raw + kBlockHeader;
    try {
        blocks_.emplace(block, size);
    } catch (...) {
        std::free(raw);
        throw;
    }
    return block;
}

void EngineInstance::releaseBlock(void *block) {
    if (block == nullptr) return;
    auto found = blocks_.find(block);
    EngineInstance *owner = nullptr;
    if (found != blocks_.end())
        std::memcpy(&owner, static_cast<char *>(block) - kBlockHeader, sizeof owner);
    if (owner != this) {
        // Not a block of this instance: freeing it would corrupt memory.
        ++misuses_;
        std::fprintf(stderr, "script engine: an extension freed memory it did not get here\n");
        return;
    }
    blocks_.erase(found);
    std::free(static_cast<char *>(block) - kBlockHeader);
}

void *EngineInstance::newString(std::size_t bytes, bool wide) {
    void *string = std::malloc(bytes);
    if (string == nullptr) throw std::bad_alloc();
    try {
        StringRecord record;
        record.wide = wide;
        strings_.emplace(string, record);
    } catch (...) {
        std::free(string);
        throw;
    }
    return string;
}

KSCHAR *EngineInstance::makeEngineString(const std::string &utf8) {
    const std::u16string units = utf8ToUnits(utf8.data(), utf8.size());
    auto *string = static_cast<KSCHAR *>(newString((units.size() + 1) * 2, true));
    std::memcpy(string, units.c_str(), (units.size() + 1) * 2);
    return string;
}

std::string EngineInstance::readEngineString(const KSCHAR *string) const {
    if (string == nullptr) return {};
    auto found = strings_.find(const_cast<KSCHAR *>(string));
    if (found != strings_.end() && !found->second.wide)
        return reinterpret_cast<const char *>(string);  // platform text
    std::size_t n = 0;
    while (string[n] != 0) ++n;
    return unitsToUtf8(reinterpret_cast<const char16_t *>(string), n);
}

// The engine keeps a string handed over to it until the extension call that handed it over has
// returned and the engine has read its result.
void EngineInstance::handOver(void *string) {
    auto found = strings_.find(string);
    if (found == strings_.end()) return;
    handedOver_.push_back(string);
    ++found->second.references;
}

void EngineInstance::releaseHandedOver() {
    std::vector<void *> held;
    held.swap(handedOver_);
    for (void *string : held) freeEngineString(string);
}

void EngineInstance::freeEngineString(void *string) {
    if (string == nullptr) return;
    auto found = strings_.find(string);
    if (found == strings_.end()) {
        ++misuses_;
        std::fprintf(stderr, "script engine: an extension freed a string it did not get here\n");
        return;
    }
    if (--found->second.references > 0) return;
    strings_.erase(found);
    std::free(string);
}

// ---- Error traps ----

void EngineInstance::installTrap(KSTRAPRECORD *trap) {
    if (trap == nullptr) return;
    trap->status = 0;
    trap->previous = topTrap_;
    topTrap_ = trap;
}

void EngineInstance::removeTrap(KSTRAPRECORD *trap) {
    for (KSTRAPRECORD **link = &topTrap_; *link != nullptr; link = &(*link)->previous) {
        if (*link == trap) {
            *link = trap->previous;
            trap->previous = nullptr;
            return;
        }
    }
}

// After a trapped error: the trap that took it is gone, and so is the error.
void EngineInstance::recoverTrap() {
    if (topTrap_ != nullptr) {
        KSTRAPRECORD *trap = topTrap_;
        topTrap_ = trap->previous;
        trap->previous = nullptr;
    }
    raised_ = false;
}

void EngineInstance::recordRaised(uint32_t errorNumber, const char *text) {
    raised_ = true;
    raisedNumber_ = errorNumber;
    std::snprintf(raisedText_, sizeof raisedText_, "%s", text != nullptr ? text : "");
}

// Nothing between the trap's installation and here holds an object with a destructor: the
// extension's frames are plain, and the host's service entries call this last.
void EngineInstance::jumpToTrap(uint32_t errorNumber) {
    topTrap_->status = errorNumber;
    std::longjmp(topTrap_->jumpBuffer, 1);
}

void EngineInstance::throwRaised(const std::string &what) {
    if (!raised_) return;
    raised_ = false;
    std::string message = what + ": error " + std::to_string(raisedNumber_);
    if (raisedText_[0] != '\0') message += ": " + std::string(raisedText_);
    throw ScriptError(message);
}

}  // namespace vantra::script
