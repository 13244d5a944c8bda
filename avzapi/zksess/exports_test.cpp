#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Callers bind these by name from the shared library.
const char *const kExported[] = {
    "_ZKInit",
    "ZKTerm",
    "ZKGetAPILibraryVersion",
    "ZKError",
    "ZKErrorFetch",
    "ZKErrorGetInfo",
    "ZKErrorSetBuffer",
    "ZKErrorSetProcedure",
    "pgSessPool",
    // Databases.
    "ZKDatabaseOpen",
    "ZKDatabaseClose",
    "ZKDatabaseReopen",
    "ZKDatabaseGetVantraHandle",
    "ZKDatabaseGetProperty",
    "ZKDatabaseSetProperty",
    // Documents.
    "ZKDocumentOpen",
    "ZKDocumentCreate",
    "ZKDocumentSave",
    "ZKDocumentClose",
    "ZKDocumentValidate",
    "ZKDocumentCopy",
    "ZKDocumentDelete",
    "ZKDocumentLocateByUnid",
    "ZKDocumentLocateByClass",
    "ZKDocumentGetVantraHandle",
    // Navigators.
    "ZKNavigatorList",
    "ZKNavigatorLocateByName",
    "ZKNavigatorCopy",
    "ZKNavigatorDelete",
    // Fields.
    "ZKFieldGetCount",
    "ZKFieldList",
    "ZKFieldFetch",
    // Composites and their records.
    "ZKCompositeCreate",
    "ZKCompositeOpen",
    "ZKCompositeClose",
    "ZKCompositeGetProperty",
    "ZKCDRecordGetCount",
    "ZKCDRecordList",
    "ZKCDRecordInsert",
    "ZKCDRecordUpdate",
    "ZKCDRecordDelete",
    "ZKCDRecordGetInfo",
    "ZKCDRecordFetch",
    "ZKCDRecordGetPointer",
    "ZKCDRecordMakeDoclink",
    "ZKCDPABDEF_DEFAULT",
    "ZKCDFIELD_DEFAULT",
    "ZKCDBUTTON_DEFAULT",
};

TEST(Exports, LibraryExportsItsCallsAndThePool) {
    void *library = dlopen(AVZAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : kExported) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
        // Found in the library itself, not in one it depends on.
        Dl_info info{};
        void *address = dlsym(library, name);
        ASSERT_NE(dladdr(address, &info), 0) << name;
        EXPECT_STREQ(info.dli_sname, name);
    }
    dlclose(library);
}

}  // namespace
