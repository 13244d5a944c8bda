// Every exported call of the index, view, form and composite families under allocation failure,
// the calls taken from the public headers themselves (ExportedCalls.cmake): a call added to a
// header is run here without a line written for it. Each call runs on a fresh copy of one
// database holding a view, a form and documents, with an index, a document and a composite open,
// its arguments chosen by their declared type and name. A run whose allocation fails must give
// what the call gives without a failure, or running out of memory (never another condition), and
// must leave no memory handle behind once everything is closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "oomtests/oom_calls.h"
#include "vantra/vmem.h"
#include "zkform/form_test_fixture.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;

// What each run starts from: the copy's database and the notes the template holds.
struct RunStart {
    ZKHANDLE database = ZKNULLHANDLE;
    NOTEID viewId = 0;
    NOTEID formId = 0;
    NOTEID documentId = 0;
};

// The arguments of one call, chosen by the parameter's declared type and name, all made before
// the call runs: the index, document and composite a call is handed are opened when it asks for
// them, and every buffer is zeroed.
class CallArguments {
  public:
    CallArguments(const char *call, const RunStart &start, bool armed)
        : call_(call), start_(start), armed_(armed), buffers_(kBuffers) {}

    ZKHANDLE handle(const std::string &name) {
        if (name == "index") return index();
        if (name == "document") return document();
        if (name == "composite" || name == "body") return composite();
        if (name == "source" || name == "target") {
            // A composite call's other object is a composite, a conversion's a document; a
            // design copy goes between databases.
            if (!is("ZKComposite")) return start_.database;
            return is("ConvertDocument") ? document() : composite();
        }
        return start_.database;  // database, viewDatabase, second
    }

    const char *text(const std::string &name) const {
        if (name == "itemName") return "Body";
        if (name == "formula") return "Region = \"East\"";
        if (name == "query") return "East";
        if (name == "text") return "1";
        if (name == "newName") return "Copy";
        if (name == "faceName") return "Helvetica";
        if (name == "path") return "exported.txt";
        if (name == "filter") return nullptr;
        if (name == "popup") return "More";
        if (name == "subform") return "Address";
        if (is("Field") || is("Item")) return "Subject";
        return is("View") ? "Orders" : "Order";
    }

    uint32_t number(const std::string &name) const {
        if (name == "viewId" || name == "viewNoteId") return start_.viewId;
        if (name == "noteId")
            return is("Form") || is("Field") || is("Subform") ? start_.formId : start_.viewId;
        if (name == "mode") return ZKLIST_FIRST;
        if (name == "type" || name == "bufferType") return ZKTYPE_TEXT;
        if (name == "length" || name == "size" || name == "bufferSize" || name == "commentSize")
            return 256;
        if (name == "lineWidth") return 80;
        if (name == "tabSpaces") return 4;
        if (name == "maximum") return 10;
        if (name == "code" || name == "property" || name == "column" || name == "count" ||
            name == "recordNumber" || name == "firstRecord" || name == "recordCount" ||
            name == "ordinal" || name == "restart")
            return 1;
        return 0;  // flags, sort, position, formId, family, faceId
    }

    // A zeroed buffer of its own for the argument; records the library reads texts from point
    // at a text.
    template <class Pointer>
    Pointer buffer() {
        void *memory = buffers_.at(next_++).data();
        prepare(static_cast<Pointer>(memory));
        return static_cast<Pointer>(memory);
    }

    // Runs the call, with the allocations armed around it alone when the run fails one.
    template <class Call>
    uint32_t run(Call &&call) {
        if (!armed_) return call();
        archivon_test::ArmedAllocations armed;
        return call();
    }

  private:
    static constexpr std::size_t kBuffers = 12;
    struct alignas(16) Block {
        unsigned char bytes[16384] = {};
        unsigned char *data() { return bytes; }
    };

    bool is(const char *part) const { return std::strstr(call_, part) != nullptr; }

    ZKHANDLE index() {
        if (index_ == ZKNULLHANDLE) {
            EXPECT_EQ(ZKIndexOpen(start_.database, &index_), ZKSUCCESS);
            EXPECT_EQ(ZKIndexOpenView(index_, 0, start_.viewId, 0), ZKSUCCESS);
            uint32_t noteId = 0;
            EXPECT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, &noteId, nullptr), ZKSUCCESS);
        }
        return index_;
    }
    ZKHANDLE document() {
        if (document_ == ZKNULLHANDLE) {
            EXPECT_EQ(ZKDocumentOpen(start_.database, start_.documentId, 0, &document_), ZKSUCCESS);
        }
        return document_;
    }
    ZKHANDLE composite() {
        if (composite_ == ZKNULLHANDLE) {
            EXPECT_EQ(ZKCompositeCreate(document(), "Body", &composite_), ZKSUCCESS);
        }
        return composite_;
    }

    template <class Record>
    void prepare(Record *) {}
    void prepare(const ZKCDTEXT *record) { const_cast<ZKCDTEXT *>(record)->text = label_; }
    void prepare(ZKCDTEXT *record) { record->text = label_; }
    void prepare(ZKCDBUTTON *record) { record->text = label_; }
    void prepare(ZKCDDOCLINK *record) { record->comment = comment_; }
    void prepare(const ZKINDEXKEY *record) {
        auto *key = const_cast<ZKINDEXKEY *>(record);
        key->type = ZKTYPE_TEXT;
        key->value.text = "East";
    }

    const char *call_;
    const RunStart &start_;
    bool armed_;
    std::vector<Block> buffers_;
    std::size_t next_ = 0;
    ZKHANDLE index_ = ZKNULLHANDLE;
    ZKHANDLE document_ = ZKNULLHANDLE;
    ZKHANDLE composite_ = ZKNULLHANDLE;
    char label_[8] = "Go";
    char comment_[256] = {};
};

struct ExportedCall {
    enum Kind { Status, Value };
    const char *header;
    const char *name;
    Kind kind;
    uint32_t (*run)(CallArguments &a);
};

const ExportedCall kExportedCalls[] = {
#include "exported_calls.inc"
};

class ExportedCallsTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ordersView();
        start_.viewId = createView();
        ASSERT_NE(start_.viewId, 0u);
        FieldDef subject{"Subject"};
        subject.defaultFormula = "\"none\"";
        archivon_test::DesignNote form = archivon_test::formNote(
            {"Order"}, nullptr,
            {join({fieldRecord(subject), paragraph(), fieldRecord({"Region"})})});
        start_.formId = makeDesignNote(form);
        for (const char *region : {"East", "West", "East"}) {
            ZKHANDLE document = ZKNULLHANDLE;
            ASSERT_EQ(ZKDocumentCreate(handle_, start_.formId, &document), ZKSUCCESS);
            ASSERT_EQ(ZKItemPut(document, "Region", ZKTYPE_TEXT,
                                static_cast<uint32_t>(std::strlen(region)), ZKTYPE_TEXT,
                                const_cast<char *>(region), 0),
                      ZKSUCCESS);
            ASSERT_EQ(ZKDocumentSave(document, 0), ZKSUCCESS);
            if (start_.documentId == 0) {
                ASSERT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &start_.documentId),
                          ZKSUCCESS);
            }
            ASSERT_EQ(ZKDocumentClose(document, 0), ZKSUCCESS);
        }
        // The view's index is built once, in the template.
        ZKHANDLE index = ZKNULLHANDLE;
        ASSERT_EQ(ZKIndexOpen(handle_, &index), ZKSUCCESS);
        ASSERT_EQ(ZKIndexOpenView(index, 0, start_.viewId, 0), ZKSUCCESS);
        ASSERT_EQ(ZKIndexClose(index), ZKSUCCESS);
        // Closed, the database is the template each run copies.
        ASSERT_EQ(ZKDatabaseClose(handle_, 0), ZKSUCCESS);
        handle_ = ZKNULLHANDLE;
        char data[VMAXPATH] = {};
        OSGetDataDirectory(data);
        directory_ = data;
    }

    // A fresh copy of the template, open; false when it would not open.
    bool openCopy(RunStart &start) {
        namespace fs = std::filesystem;
        const std::string copy = "run" + std::to_string(++copies_) + ".vsf";
        for (const char *suffix : {"", "-wal"})
            if (fs::exists(directory_ + "/a.vsf" + suffix))
                fs::copy_file(directory_ + "/a.vsf" + suffix, directory_ + "/" + copy + suffix);
        start = start_;
        uint32_t off = 0;
        return ZKDatabaseOpen(nullptr, copy.c_str(), 0, &start.database) == ZKSUCCESS &&
               ZKDatabaseSetProperty(start.database, ZKDATABASE_STRICT_BIND, &off) == ZKSUCCESS;
    }

    // Closes everything the session holds, what the call opened too, and the copy's files.
    void closeCopy() {
        ZKISessionCloseAll(currentSession());
        const std::string copy = directory_ + "/run" + std::to_string(copies_) + ".vsf";
        std::error_code ignored;
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(copy + suffix, ignored);
    }

    // The call's result and recorded status on a fresh copy, with `failing` armed around it.
    void runOnce(const ExportedCall &call, bool failing, uint32_t *result, ZKSTATUS *recorded) {
        RunStart start;
        ASSERT_TRUE(openCopy(start)) << call.name;
        {
            CallArguments arguments(call.name, start, failing);
            *result = call.run(arguments);
        }
        *recorded = recordedError();
        closeCopy();
    }

    // Every call the header declares gives what it gives without a failure, or running out of
    // memory, and leaves nothing behind.
    void everyCallOf(const char *header) {
        std::size_t calls = 0;
        for (const ExportedCall &call : kExportedCalls) {
            if (std::strcmp(call.header, header) != 0) continue;
            ++calls;
            SCOPED_TRACE(call.name);
            uint32_t expected = 0;
            ZKSTATUS expectedRecorded = 0;
            runOnce(call, false, &expected, &expectedRecorded);
            const uint32_t live = OSMemLiveHandles();
            for (const AllocationFailure mode : kFailureModes) {
                archivon_test::forEachAllocationFailure(mode, [&](std::size_t n) {
                    uint32_t result = 0;
                    ZKSTATUS recorded = 0;
                    runOnce(call, true, &result, &recorded);
                    if (recorded == expectedRecorded && result == expected) return;
                    SCOPED_TRACE(::testing::Message() << "allocation " << n);
                    EXPECT_THAT(recorded, acceptedUnderFailure());
                    if (call.kind == ExportedCall::Status) {
                        EXPECT_EQ(result, recorded);
                    } else if (recorded != ZKSUCCESS) {
                        EXPECT_EQ(result, 0u);
                    }
                });
            }
            EXPECT_EQ(OSMemLiveHandles(), live);
        }
        EXPECT_GT(calls, 0u) << header;
    }

    RunStart start_;
    std::string directory_;
    int copies_ = 0;
};

// One test per family header, so that they can run side by side.
TEST_F(ExportedCallsTest, IndexCalls) {
    everyCallOf("zkindex.h");
}
TEST_F(ExportedCallsTest, ViewAndFormCalls) {
    everyCallOf("zkdesign.h");
}
TEST_F(ExportedCallsTest, CompositeCalls) {
    everyCallOf("zkcomposite.h");
}

}  // namespace
}  // namespace zkapi_test
