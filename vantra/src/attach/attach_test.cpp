// Attaching, extracting and detaching files on one note.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "attach/attach_test_support.h"
#include "testsupport/symbolic_links.h"

namespace vantra {
namespace {

using test::appendRaw;
using test::fileItem;
using test::fileRecord;
using test::fileValue;
using test::itemValue;
using test::readFile;

// Steps a linear congruential generator from a fixed seed, so a given size yields the same bytes
// on each run and a failure can be repeated. The unsigned arithmetic wraps at 32 bits by design.
// The top byte is taken because the low bits of such a generator repeat after short periods: the
// first state is 3554416254, whose top byte is 211. Size 0 gives an empty string.
std::string binaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Every regular file and link below a directory.
std::set<std::string> treeOf(const std::string &root) {
    std::set<std::string> paths;
    // The iterator yields directories too, so they are part of the snapshot, and by default it
    // does not descend through links to directories. Collecting into a set makes two snapshots
    // comparable with == whatever order the listing came in.
    for (auto &entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(entry.path().string());
    return paths;
}

class AttachCalls : public test::AttachTest {
  protected:
    void SetUp() override {
        // The base fixture runs first because it creates the folder that source() writes into.
        AttachTest::SetUp();
        db = createOpen("attach.vsf");
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    }
    void TearDown() override {
        // A test that closes the note itself must reset the handle to VNULLHANDLE, or it would be
        // closed a second time here. The note goes before its database.
        if (note != VNULLHANDLE) VSFNoteClose(note);
        VSFDbClose(db);
        AttachTest::TearDown();
    }
    // With a null `name` the attachment is named after the last part of `path`.
    VSTATUS attach(const std::string &path, const char *name, uint16_t encoding) {
        return VSFNoteAttachFile(note, "$FILE", 5, path.c_str(), name, encoding);
    }
    VSTATUS extract(VBLOCKID item, const std::string &to) {
        return VSFNoteExtractFile(note, item, to.c_str(), nullptr);
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
};

TEST_F(AttachCalls, FilesComeBackByteForByteBeforeAndAfterStorage) {
    const struct {
        const char *name;
        std::string bytes;
        uint16_t encoding;
    } cases[] = {
        {"empty.txt", "", VFILE_HOST_LOCAL},
        {"empty-packed.txt", "", VFILE_HOST_LOCAL | VATTACH_COMPRESS},
        {"notes.txt", "line one\r\nline two\n", 0x0300},
        {"random.bin", binaryBytes(300000), VFILE_HOST_LOCAL | VATTACH_COMPRESS},
        {"zeros.bin", std::string(2000000, '\0'), VFILE_HOST_LOCAL | VATTACH_COMPRESS},
        {"plain.bin", binaryBytes(70000), VFILE_HOST_LOCAL},
    };
    // All cases go onto one note in table order, so the n-th "$FILE" item belongs to case n. The
    // checks below rely on that.
    for (const auto &c : cases) ASSERT_EQ(attach(source(c.name, c.bytes), nullptr, c.encoding), 0);

    // Runs once while the data is still held by the open note and once after it has been read back
    // from the database, so both sources of an object are covered.
    auto check = [&](const char *when) {
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            SCOPED_TRACE(std::string(when) + " " + cases[i].name);
            VBLOCKID item = fileItem(note, i);
            std::string name;
            VFILEOBJECT record = fileRecord(note, item, &name);
            EXPECT_EQ(name, cases[i].name);
            EXPECT_EQ(record.header.objectType, VOBJECT_FILE);
            EXPECT_NE(record.header.objectId, 0u);
            // The recorded size is that of the file before compression, so 2000000 for "zeros.bin"
            // however small its packed form is.
            EXPECT_EQ(record.fileSize, cases[i].bytes.size());
            EXPECT_EQ(record.hostType, cases[i].encoding & VFILE_HOST_MASK);
            EXPECT_EQ(record.compression, (cases[i].encoding & VATTACH_COMPRESS) != 0
                                              ? VFILE_COMPRESS_ZLIB
                                              : VFILE_COMPRESS_NONE);
            // The same destination serves each case, so an extraction after the first also has to
            // replace the longer or shorter file left there.
            std::string out = dir.file("out.bin");
            // A failed ASSERT returns from the lambda only: the remaining cases of this pass are
            // skipped, but the test still goes on to the next pass.
            ASSERT_EQ(extract(item, out), VNOERROR);
            // Compared inside EXPECT_TRUE so that a mismatch does not print up to two million
            // bytes.
            EXPECT_TRUE(readFile(out) == cases[i].bytes);
        }
    };
    check("not yet stored");
    note = reopen(db, note);
    check("stored");
}

TEST_F(AttachCalls, RecordIsCanonicalWithTheNameAfterItsFixedPart) {
    // The offsets used below follow from these lengths: a 2-byte type word, then the 6-byte
    // descriptor, so the first field after the descriptor is at 8 and the name starts at 2 + 36 =
    // 38.
    ASSERT_EQ(ODSLength(ODS_OBJECTDESCRIPTOR), 6);
    ASSERT_EQ(ODSLength(ODS_FILEOBJECT), 36);
    ASSERT_EQ(attach(source("a.txt", "12345"), "Report.TXT", 0x0600 | VATTACH_COMPRESS), 0);
    std::string v = itemValue(note, fileItem(note));
    // The 10 bytes are "Report.TXT" without a terminator.
    ASSERT_EQ(v.size(), 2u + 36u + 10u);
    // Reads a little-endian word. The casts to unsigned char keep bytes of 0x80 and above from
    // being sign-extended into the result.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(v[at]) |
                                     (static_cast<unsigned char>(v[at + 1]) << 8));
    };
    EXPECT_EQ(u16(0), VTYPE_OBJECT);
    EXPECT_EQ(u16(2), VOBJECT_FILE);
    EXPECT_EQ(u16(8), 10u);                    // name length
    // The compression bit passed in the encoding is masked off here and shows up only in the
    // compression field.
    EXPECT_EQ(u16(10), 0x0600u);               // host type
    EXPECT_EQ(u16(12), VFILE_COMPRESS_ZLIB);   // compression
    EXPECT_EQ(u16(14), 0u);                    // attributes
    EXPECT_EQ(u16(16), 0u);                    // flags
    // Two words joined low first. The value is 5, the length of "12345", although the data is
    // stored compressed.
    EXPECT_EQ(u16(18) | (u16(20) << 16), 5u);  // file size
    EXPECT_EQ(v.substr(38), "Report.TXT");
    VBLOCKID item{};
    uint16_t type = 0, flags = 0;
    // Looked up in lower case although it was attached as "$FILE": item names match regardless of
    // case.
    ASSERT_EQ(VSFItemInfo(note, "$file", 5, &item, &type, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(type, VTYPE_OBJECT);
    EXPECT_EQ(flags, VITEM_SUMMARY);
}

TEST_F(AttachCalls, AnAttachmentNameNeverChangesWhereExtractionWrites) {
    ASSERT_EQ(attach(source("payload", "secret payload"), nullptr, VFILE_HOST_LOCAL), 0);
    // The genuine record is reused, so each crafted item names the same stored object and differs
    // only in its name and name length.
    VFILEOBJECT record = fileRecord(note, fileItem(note));
    std::string outside = dir.file("outside-target");
    // Two of these names lead to `outside`. The one with an embedded zero byte needs its length of
    // 10 spelled out, or the string would end after "a".
    const std::string hostile[] = {
        "../../etc/x",  "../outside-target",  outside, std::string("a\0/../../b", 10), "..", "/",
        "sub/dir/file", std::string(300, 'n')};
    for (const std::string &name : hostile)
        ASSERT_EQ(appendRaw(note, "$FILE", fileValue(record, name)), 0);
    std::filesystem::create_directories(dir.file("dest"));
    std::string working = std::filesystem::current_path().string();
    // Starts at 1 because item 0 is the genuine attachment.
    for (int i = 1; i <= static_cast<int>(std::size(hostile)); ++i) {
        SCOPED_TRACE(i);
        // Taken anew in each round, since the files extracted in earlier rounds stay in the tree.
        std::set<std::string> before = treeOf(dir.path());
        std::string destination = dir.file("dest/out" + std::to_string(i));
        // An odd stored name is no reason to refuse: extraction succeeds and simply ignores it.
        ASSERT_EQ(extract(fileItem(note, i), destination), VNOERROR);
        std::set<std::string> after = treeOf(dir.path());
        before.insert(std::filesystem::path(destination).make_preferred().string());  // as listed
        EXPECT_EQ(after, before) << "only the destination may appear";
        EXPECT_EQ(readFile(destination), "secret payload");
        EXPECT_FALSE(std::filesystem::exists(outside));
        EXPECT_EQ(std::filesystem::current_path().string(), working);
    }
}

TEST_F(AttachCalls, ExtractionReplacesTheDestinationAtomically) {
    if (!archivon_test::symbolicLinksCanBeMade())
        GTEST_SKIP() << "symbolic links cannot be made here";
    ASSERT_EQ(attach(source("new.txt", "new content"), nullptr, VFILE_HOST_LOCAL), 0);
    VBLOCKID good = fileItem(note);
    VFILEOBJECT record = fileRecord(note, good);

    // A symbolic link at the destination is replaced by the file; its target stays as it was.
    std::string target = dir.file("link-target");
    test::writeFile(target, "untouched");
    std::string link = dir.file("dest-link");
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(extract(good, link), VNOERROR);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(link), "new content");
    EXPECT_EQ(readFile(target), "untouched");

    // Data that does not come to the recorded size is refused; what was there stays and no
    // temporary file is left behind.
    record.fileSize += 1;
    ASSERT_EQ(appendRaw(note, "$FILE", fileValue(record, "new.txt")), 0);
    std::string existing = dir.file("existing.txt");
    test::writeFile(existing, "old content");
    std::set<std::string> before = treeOf(dir.path());
    EXPECT_EQ(extract(fileItem(note, 1), existing), VERR_ATTACH_DAMAGED);
    EXPECT_EQ(readFile(existing), "old content");
    EXPECT_EQ(treeOf(dir.path()), before);

    // The folder of the destination must exist already; extraction does not create it.
    EXPECT_EQ(extract(good, dir.file("no-such-dir/x")), VERR_NOEXIST);
    std::filesystem::create_directories(dir.file("a-directory"));
    EXPECT_EQ(extract(good, dir.file("a-directory")), VERR_ATTACH_DESTINATION);
    EXPECT_EQ(extract(good, dir.file("ends-in-slash/")), VERR_BAD_PARAM);
}

TEST_F(AttachCalls, BadArgumentsAndItemsAreRefusedAndChangeNothing) {
    std::string file = source("f.txt", "x");
    const struct {
        const char *what;
        std::string path;
        uint16_t encoding;
        VSTATUS expected;
    } attachCases[] = {
        {"missing file", files + "/no-such-file", VFILE_HOST_LOCAL, VERR_NOEXIST},
        {"a directory", files, VFILE_HOST_LOCAL, VERR_ATTACH_NOT_FILE},
        {"no name after the last slash", files + "/", VFILE_HOST_LOCAL, VERR_BAD_PARAM},
        {"unknown encoding bit", file, VFILE_HOST_LOCAL | 0x0002, VERR_BAD_PARAM},
    };
    // The path ending in a slash and the unknown bit are refused before the source is read. The
    // directory gets further, because its last part "files" is a valid name, and fails when it is
    // read.
    for (const auto &c : attachCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(attach(c.path, nullptr, c.encoding), c.expected);
    }
    EXPECT_EQ(VSFNoteAttachFile(note, "$FILE", 5, "", nullptr, 0), VERR_BAD_PARAM);
    EXPECT_EQ(VSFNoteAttachFile(note, "", 0, file.c_str(), nullptr, 0), VERR_ITEM_NAME);
    // fileItem gives a zero BLOCKID when there is no such item. The item is appended only after
    // the arguments are checked and the source is read, so none of the failures above may leave
    // one.
    EXPECT_EQ(fileItem(note).pool, VNULLHANDLE) << "a failed attach appended an item";

    // Items that are no file attachments.
    ASSERT_EQ(test::appendText(note, "Text", "plain"), VNOERROR);
    // Lengths are given explicitly because the values contain zero bytes. This one is also shorter
    // than a file record, yet VERR_ITEM_TYPE is expected, so the object type has to be judged
    // before the length.
    const std::string leftToDo("\x03\x00\x03\x00\x01\x02\x03\x04", 8);
    const std::string cutShort("\x03\x00\x00\x00\x01\x02\x03\x04\x05\x00", 10);
    VFILEOBJECT record{};
    record.header.objectId = 77;
    std::string nameTooLong = fileValue(record, "abc");
    // Offset 8 is the low byte of the name length, after the type word and the descriptor.
    // fileValue had set it to 3.
    nameTooLong[8] = 4;  // the name length says 4; 3 bytes follow
    ASSERT_EQ(appendRaw(note, "LeftToDo", leftToDo), VNOERROR);
    ASSERT_EQ(appendRaw(note, "Short", cutShort), VNOERROR);
    ASSERT_EQ(appendRaw(note, "Long", nameTooLong), VNOERROR);
    const struct {
        const char *item;
        VSTATUS expected;
    } extractCases[] = {
        {"Text", VERR_ITEM_TYPE},
        {"LeftToDo", VERR_ITEM_TYPE},
        {"Short", VERR_OBJECT_BAD},
        {"Long", VERR_OBJECT_BAD},
    };
    for (const auto &c : extractCases) {
        SCOPED_TRACE(c.item);
        VBLOCKID item{};
        ASSERT_EQ(VSFItemInfo(note, c.item, static_cast<uint16_t>(std::strlen(c.item)), &item,
                              nullptr, nullptr, nullptr),
                  VNOERROR);
        EXPECT_EQ(extract(item, dir.file("out")), c.expected);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    }
    VBLOCKID text{};
    ASSERT_EQ(VSFItemInfo(note, "Text", 4, &text, nullptr, nullptr, nullptr), VNOERROR);
    EXPECT_EQ(VSFNoteDetachFile(note, text), VERR_ITEM_TYPE);
    EXPECT_EQ(test::textOf(note, "Text"), "plain");
}

TEST_F(AttachCalls, DetachedDataLeavesTheDatabaseWithTheNextUpdate) {
    ASSERT_EQ(attach(source("keep.txt", "keep"), nullptr, VFILE_HOST_LOCAL), 0);
    ASSERT_EQ(attach(source("drop.txt", "drop"), nullptr, VFILE_HOST_LOCAL), 0);
    // Stores both objects. The ids are read afterwards because an update may store an object under
    // a new id.
    note = reopen(db, note);
    uint32_t keepId = fileRecord(note, fileItem(note, 0)).header.objectId;
    uint32_t dropId = fileRecord(note, fileItem(note, 1)).header.objectId;
    // Gives only the status of reading the object, and frees the block a successful read hands
    // out.
    auto stored = [&](uint32_t id) {
        VHANDLE block = VNULLHANDLE;
        VSTATUS st = VSFDbReadObject(db, id, 0, VOBJECT_READ_ALL, &block);
        if (block != VNULLHANDLE) OSMemFree(block);
        return st;
    };
    ASSERT_EQ(stored(dropId), VNOERROR);

    VBLOCKID drop = fileItem(note, 1);
    ASSERT_EQ(VSFNoteDetachFile(note, drop), VNOERROR);
    // `drop` still names the removed item, which is marked deleted, so both calls find no live
    // item.
    EXPECT_EQ(extract(drop, dir.file("x")), VERR_ITEM_NOT_FOUND);
    EXPECT_EQ(VSFNoteDetachFile(note, drop), VERR_ITEM_NOT_FOUND);
    EXPECT_EQ(stored(dropId), VNOERROR) << "the stored note still refers to it";
    // The update inside reopen writes the note without the item, and that is when the object goes.
    note = reopen(db, note);
    EXPECT_EQ(stored(dropId), VERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(stored(keepId), VNOERROR);
    EXPECT_EQ(fileItem(note, 1).pool, VNULLHANDLE);

    // Deleting the note takes the rest of its data.
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    ASSERT_EQ(VSFNoteDelete(db, id, 0), VNOERROR);
    EXPECT_EQ(stored(keepId), VERR_OBJECT_NOT_FOUND);
}

TEST_F(AttachCalls, DataOfANoteClosedWithoutUpdateIsDiscarded) {
    ASSERT_EQ(attach(source("a.txt", "first"), nullptr, VFILE_HOST_LOCAL), 0);
    // Stores the note with its first attachment, so that there is a saved state to return to.
    note = reopen(db, note);
    ASSERT_EQ(attach(source("b.txt", "second"), nullptr, VFILE_HOST_LOCAL), 0);
    // The id has to be read now: once the note is closed, the item that names it is gone.
    uint32_t unsaved = fileRecord(note, fileItem(note, 1)).header.objectId;
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    ASSERT_EQ(VSFNoteClose(note), VNOERROR);
    // Keeps TearDown from closing the old handle again if the test stops before the note is
    // reopened.
    note = VNULLHANDLE;
    VHANDLE block = VNULLHANDLE;
    EXPECT_EQ(VSFDbReadObject(db, unsaved, 0, VOBJECT_READ_ALL, &block), VERR_OBJECT_NOT_FOUND);
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    EXPECT_EQ(fileItem(note, 1).pool, VNULLHANDLE);
    ASSERT_EQ(extract(fileItem(note, 0), dir.file("a")), VNOERROR);
    EXPECT_EQ(readFile(dir.file("a")), "first");
}

}  // namespace
}  // namespace vantra
