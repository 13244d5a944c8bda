// Test fixture for encryption: the organisation "O=Acme" with users Ann and Bob, whose
// certificates the address book holds, and Mallory of "O=Other", whose certificate is there too
// but whom no trusted certifier issued. Each has an ID file (no password) in the data directory;
// startAs() restarts the platform with one of them as the ID in use.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "identity/identity_test_support.h"
#include "vantra/vantra.h"

namespace vantra::test {

// Every byte a database keeps on disk: the file and its write-ahead log.
inline std::string diskBytes(const std::string &path) {
    std::string all;
    for (const std::string &file : {path, path + "-wal"}) {
        std::ifstream in(file, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

class KeyHoldersFixture : public identity::test::PlatformFixture {
  protected:
    void SetUp() override {
        identity::test::PlatformFixture::SetUp();
        using identity::test::makeId;
        const identity::OpenedId ann =
            makeId(VSEC_IDKIND_USER, "CN=Ann/O=Acme", &org, "", &annFile);
        const identity::OpenedId bob =
            makeId(VSEC_IDKIND_USER, "CN=Bob/O=Acme", &org, "", &bobFile);
        const identity::OpenedId mallory =
            makeId(VSEC_IDKIND_USER, "CN=Mallory/O=Other", &other, "", &malloryFile);
        for (auto [file, bytes] : {std::pair{"ann.id", &annFile}, std::pair{"bob.id", &bobFile},
                                   std::pair{"mallory.id", &malloryFile}})
            writeFile(data + "/" + file, std::string(bytes->begin(), bytes->end()));
        ASSERT_EQ(VSFDbCreate("names.vsf", 0, VFALSE), VNOERROR);
        VHANDLE book = VNULLHANDLE;
        ASSERT_EQ(VSFDbOpen("names.vsf", &book), VNOERROR);
        for (const identity::OpenedId *person : {&ann, &bob, &mallory}) {
            VHANDLE doc = VNULLHANDLE;
            ASSERT_EQ(VSFNoteCreate(book, &doc), VNOERROR);
            ASSERT_EQ(appendText(doc, "Form", "Person"), VNOERROR);
            ASSERT_EQ(appendText(doc, "FullName", person->name(), VITEM_SUMMARY | VITEM_NAMES),
                      VNOERROR);
            ASSERT_EQ(appendText(doc, "Certificate", person->pub.chain.toText()), VNOERROR);
            ASSERT_EQ(VSFNoteUpdate(doc, 0), VNOERROR);
            VSFNoteClose(doc);
        }
        VSFDbClose(book);
    }

    // Restarts the platform with the ID file as the ID in use ("" for none).
    void startAs(const std::string &idFile) {
        start(idFile.empty() ? std::string() : "KeyFileName=" + idFile + "\n");
    }

    static VSTATUS appendText(VHANDLE note, const std::string &name, const std::string &text,
                              uint16_t flags = VITEM_SUMMARY) {
        return VSFItemAppend(note, flags, name.c_str(), static_cast<uint16_t>(name.size()),
                             VTYPE_TEXT, text.data(), static_cast<uint32_t>(text.size()));
    }

    const identity::OpenedId org =
        identity::test::makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const identity::OpenedId other =
        identity::test::makeId(VSEC_IDKIND_ORGANISATION, "O=Other", nullptr);
    std::vector<unsigned char> annFile, bobFile, malloryFile;
};

}  // namespace vantra::test
