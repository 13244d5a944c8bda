// ZKCompositeImport and ZKCompositeExport: rich text read from and written to files, directly as
// record files or through the filter libraries the settings name. The Windows build does the
// work; on UNIX the calls answer ZKFAIL_NOT_SUPPORTED.
#include "zkcomp/import_export.h"

#include <cstdlib>
#include <cstring>

#include "vantra/vloader.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/document_seam.h"
#include "zkconv/types/valuetypes.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zksys/files.h"

namespace {

// The package of a filter's own statuses.
constexpr uint32_t kImportPackage = 29;
constexpr uint32_t kExportPackage = 30;
// The mode word filters are called with.
constexpr uint16_t kFilterMode = 3;
// Face 1 at 10 points, for filters when the caller names no font.
constexpr uint32_t kDefaultFilterFont = 0x0A000001;
constexpr uint16_t kWriteBinary = ZKIFILE_WRITE | ZKIFILE_BINARY;

// What an import filter is given: the temporary file it writes and the default font.
struct NameBlock {
    char name[100];
    uint32_t font;
};
static_assert(sizeof(NameBlock) == 104, "the name block is 104 bytes");

bool isEmpty(const char *text) {
    return text == nullptr || text[0] == '\0';
}

// A loaded filter library, unloaded on every path.
class FilterLibrary {
  public:
    FilterLibrary() = default;
    ~FilterLibrary() {
        if (module_ != 0) OSFreeLibrary(module_);
    }
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    // Finds the filter of the kind by its display name and loads its library.
    uint32_t load(SESSION *session, ZKIFilterKind kind, const char *displayName) {
        uint32_t status = ZKIFindFilter(session, kind, displayName, &entry_);
        if (status != ZKSUCCESS) return status;
        if (kind == ZKIFilterKind::Export && (entry_.number & 2u) == 0)
            return ZKFAIL_INVALID_IMPEXP;
        void *entry = nullptr;
        if (ZKIVantraLibLoad(entry_.firstLibrary, &module_, &entry) != VNOERROR || entry == nullptr)
            return ZKFAIL_INVALID_IMPEXP;
        entry_point_ = reinterpret_cast<VFILTERENTRY>(entry);
        return ZKSUCCESS;
    }

    // Runs the filter; a failure is reported, a filter's own with the text the library gives.
    uint32_t run(SESSION *session, void *names, const char *path, uint32_t package) {
        const VSTATUS st = entry_point_(names, kFilterMode, 0, entry_.secondLibrary, path);
        if (st == VNOERROR) return ZKSUCCESS;
        const uint32_t status = static_cast<uint32_t>(st) & 0x3FFFu;
        if (((status >> 8) & 0x3Fu) != package) return ZKError(status);
        const VHMODULE platform = session->messageModule;
        session->messageModule = module_;
        ZKError(status);
        session->messageModule = platform;
        return status;
    }

  private:
    ZKIFILTERENTRY entry_{};
    VHMODULE module_ = 0;
    VFILTERENTRY entry_point_ = nullptr;
};

// Reads the file into a new composite of the document bound to `itemName` and, with a name,
// writes it into the document's items at once. The document's items stay as they were until the
// file has been read whole, and after a failed write.
uint32_t readInto(SESSION *session, ZKICOMPDOC *document, const char *itemName, const char *file,
                  COMPOSITE **made) {
    COMPOSITE *composite = nullptr;
    uint32_t status = ZKICompAddNew(session, document, itemName, nullptr, &composite);
    if (status != ZKSUCCESS) return ZKError(status);
    status = CompAppendFile(composite, file);
    if (status != ZKSUCCESS) {
        ZKICompDiscard(session, composite);
        return ZKError(status);
    }
    if (!isEmpty(itemName)) {
        status = ZKICompWriteBack(session, composite);  // reports its failure
        if (status != ZKSUCCESS) {
            ZKICompDiscard(session, composite);
            return status;
        }
        ZKICompDropBound(session, document, itemName, composite->link.handle);
    }
    *made = composite;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKICompositeImportCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                                const char *path, const char *filter, const uint32_t *font,
                                ZKHANDLE *out) {
    if (isEmpty(itemName)) itemName = nullptr;
    if (itemName != nullptr) {
        uint16_t type = 0;
        const uint32_t status = ZKIDocumentFieldType(document, itemName, ZKTYPE_COMPOSITE, &type);
        if (status != ZKSUCCESS) return ZKError(status);
    }
    const char *file = path;
    NameBlock names{};
    FilterLibrary library;
    if (!isEmpty(filter)) {
        uint32_t status = library.load(session, ZKIFilterKind::Import, filter);
        if (status != ZKSUCCESS) return ZKError(status);
        // The filter writes the records into a temporary file of a free name.
        FILE *temporary = ZKIFileOpenTemp(names.name, kWriteBinary);
        if (temporary == nullptr) return ZKError(ZKFAIL_PROGRAM);
        ZKIFileClose(temporary);
        ZKIFileDelete(names.name);
        names.font = kDefaultFilterFont;
        if (font != nullptr) {
            std::memcpy(&names.font, font, sizeof names.font);
            CheckFont(&names.font);
        }
        status = library.run(session, &names, path, kImportPackage);
        if (status != ZKSUCCESS) {
            ZKIFileDelete(names.name);
            return status;
        }
        file = names.name;
    }
    COMPOSITE *composite = nullptr;
    const uint32_t status = readInto(session, document, itemName, file, &composite);
    if (file != path) ZKIFileDelete(file);
    if (status != ZKSUCCESS) return status;
    if (out != nullptr)
        *out = composite->link.handle;
    else
        ZKICompDiscard(session, composite);  // its records are in the document's items
    return ZKSUCCESS;
}

uint32_t ZKICompositeExportCore(SESSION *session, COMPOSITE *composite, const char *path,
                                const char *filter) {
    if (isEmpty(filter)) {
        FILE *target = ZKIFileOpen(path, kWriteBinary);
        if (target == nullptr) return ZKError(ZKFAIL_PROGRAM);
        const uint32_t status = ZKICompWriteRecordFile(composite, target);
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    }
    FilterLibrary library;
    uint32_t status = library.load(session, ZKIFilterKind::Export, filter);
    if (status != ZKSUCCESS) return ZKError(status);
    char temporaryName[ZKI_TEMP_NAME_SIZE] = {};
    FILE *temporary = ZKIFileOpenTemp(temporaryName, kWriteBinary);
    if (temporary == nullptr) return ZKError(ZKFAIL_PROGRAM);
    status = ZKICompWriteRecordFile(composite, temporary);
    if (status == ZKSUCCESS)
        status = library.run(session, temporaryName, path, kExportPackage);
    else
        ZKError(status);
    ZKIFileDelete(temporaryName);
    return status;
}

ZKSTATUS ZKCompositeImport(ZKHANDLE document, const char *itemName, const char *path,
                           const char *filter, const uint32_t *font, ZKHANDLE *composite) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompDocCall call(document);
        if (!call) return call.status();
#if defined(_WIN32)
        if (isEmpty(path)) return call.fail(ZKFAIL_NULL_PARAMETER);
        if (composite != nullptr)
            *composite = ZKNULLHANDLE;
        else if (isEmpty(itemName))
            return call.fail(ZKFAIL_NO_ACTION);  // the import would leave nothing
        ZKICOMPDOC *target = call.find();
        if (target == nullptr) return call.status();
        return call.report(ZKICompositeImportCore(call.session(), target, itemName, path, filter,
                                                  font, composite));
#else
        (void)itemName, (void)path, (void)filter, (void)font, (void)composite;
        return call.fail(ZKFAIL_NOT_SUPPORTED);
#endif
    });
}

ZKSTATUS ZKCompositeExport(ZKHANDLE composite, const char *path, const char *filter) {
    return ZKICallBoundary([&]() -> uint32_t {
#if defined(_WIN32)
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (isEmpty(path)) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *found = call.find();
        if (found == nullptr) return call.status();
        return call.report(ZKICompositeExportCore(call.session(), found, path, filter));
#else
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        (void)path, (void)filter;
        return call.fail(ZKFAIL_NOT_SUPPORTED);
#endif
    });
}

}  // extern "C"
