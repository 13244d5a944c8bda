// View index speed in a view with three columns: "Region" categorised, "Subject" sorted,
// "Amount" totalled, each beside the same work written directly against SQLite: one table of the
// three values and the modification time, a covering index on (region, subject, amount) and an
// index on the modification time, WAL, the same page cache as the platform.
//
//   *_Build       the whole index built afresh (open with the rebuild flag) / the rows inserted
//                 into the indexed table in one transaction
//   *_Open        the stored index opened with nothing changed / every row read in view order
//                 through the covering index
//   *_ReadAll     every entry read in blocks of 1000 (VIFReadEntries: note id, class, indent,
//                 summary values; *_ReadAllWithUnids also each document's UNID) / every row
//                 read in view order and its values copied
//   SQLite_ReadStoredRows  the view's stored rows read straight from the platform's file with the
//                 statement its block reads run: the part of *_ReadAll that SQLite does
//   *_KeyLookup   one document found by (region, subject) / SELECT ... WHERE region=? AND
//                 subject=? with its count
//   *_Update/D/N  N of D documents changed, then the index brought up to date (only the update
//                 is timed) / N rows updated in one transaction
//   *_ChangedSince/D  one of D documents changed, then the notes changed since just before it
//                 listed (VSFDbGetModifiedNoteTable) / SELECT ... WHERE modified > ?
//   *_UpdateMoved/D/N  N of D documents given another region and subject (their rows move to
//                 another category and sort place), then the index brought up to date / N rows'
//                 region and subject updated in one transaction
//   *_UpdateElsewhere/D/N  N of D documents changed and brought into the stored rows by one
//                 collection (untimed), then another collection of the view brought up to date /
//                 N rows updated by one connection (untimed), then read by another through the
//                 index on the modification time
//   Platform_UpdateOtherProcess/D/N  the same with the documents saved and the stored rows
//                 written by another process
//   Platform_OpenWalkMemory/D  a process that has only opened the database opens the view and
//                 reads every entry; the counters give its peak resident memory (page cache
//                 included) before and after, and the growth per document
//   Platform_OpenWhileWriting/D  the view opened and closed while another process saves
//                 documents of the database; the counters give that writer's slowest save
//
// Every benchmark may be repeated: each change writes values not stored before (the memory
// measure up to three times per size). Moved documents are no longer found by their first key,
// so the key lookup runs before the moves. The 100,000-
// document fixture serves the first five; the others name their size (the 1,000,000-document
// fixture takes minutes to make: run it alone with --benchmark_filter). The ratios platform /
// SQLite are recorded in docs/platform.md ("View indexes").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bench_view_data.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "vantra/vformula.h"

namespace {

using namespace bench::viewdata;
using bench::check;
using bench::Scratch;
using bench::startPlatformIn;

constexpr uint32_t kBlock = 1000;

// A process forked when the program starts, before anything is opened (a connection must not
// cross a fork, and the child's memory must not count the parent's), which waits for a database:
// asked with the settings file and the database's name, it starts the platform, opens the
// database and serves until its pipe closes, then answers with two numbers.
class Child {
  public:
    using Serve = void (*)(VHANDLE db, int in, int out, int64_t answer[2]);

    explicit Child(Serve serve) {
        int down[2], up[2];
        check(::pipe(down) == 0 && ::pipe(up) == 0);
        child_ = ::fork();
        check(child_ >= 0);
        if (child_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // The pipes of the children forked before: a child stops when its pipe closes, which
            // it would never see while another process held the pipe's other end.
            for (int fd : parentEnds()) ::close(fd);
            run(serve, down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
        parentEnds().push_back(toChild_);
        parentEnds().push_back(fromChild_);
    }

    ~Child() {
        if (child_ > 0) {
            ::close(toChild_);
            ::waitpid(child_, nullptr, 0);
        }
    }

    // Sends the child bytes it reads after its database is open.
    void send(const void *data, std::size_t length) {
        check(::write(toChild_, data, length) == static_cast<ssize_t>(length));
    }

    // Hands the child its database and waits until it has opened it.
    void start(const std::string &ini, const std::string &database) {
        const std::string request = ini + "\n" + database + "\n";
        check(::write(toChild_, request.data(), request.size()) ==
              static_cast<ssize_t>(request.size()));
        char ready = 0;
        check(::read(fromChild_, &ready, 1) == 1);
    }

    // Tells the child to stop (a byte it looks for while it serves) and takes its answer; the
    // child then waits for the next database.
    std::pair<int64_t, int64_t> stop() {
        send("s", 1);
        return answer();
    }

    // Waits for the one byte the child answers a request with while it serves.
    void awaitReply() {
        char reply = 0;
        check(::read(fromChild_, &reply, 1) == 1);
    }

    // Takes the answer of a child that stops by itself.
    std::pair<int64_t, int64_t> answer() {
        int64_t answer[2] = {0, 0};
        check(::read(fromChild_, answer, sizeof answer) == static_cast<ssize_t>(sizeof answer));
        return {answer[0], answer[1]};
    }

  private:
    static std::vector<int> &parentEnds() {
        static std::vector<int> ends;
        return ends;
    }

    static std::string line(int fd) {
        std::string text;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n') text.push_back(c);
        return text;
    }

    // Serves one database after another until the pipe closes; the platform is started with the
    // first settings file named.
    static void run(Serve serve, int in, int out) {
        bool started = false;
        for (;;) {
            const std::string ini = "=" + line(in), database = line(in);
            if (database.empty()) break;
            if (!started) {
                char *argv[] = {const_cast<char *>("child"), const_cast<char *>(ini.c_str())};
                check(VantraInitExtended(2, argv) == VNOERROR);
                started = true;
            }
            VHANDLE db = VNULLHANDLE;
            check(VSFDbOpen(database.c_str(), &db) == VNOERROR);
            check(::write(out, "r", 1) == 1);
            int64_t answer[2] = {0, 0};
            serve(db, in, out, answer);
            VSFDbClose(db);
            check(::write(out, answer, sizeof answer) == static_cast<ssize_t>(sizeof answer));
        }
        if (started) VantraTerm();
    }

    pid_t child_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

// The writer of Platform_OpenWhileWriting: saves documents until told to stop, then answers with
// the number of saves and the slowest in microseconds.
void serveWrites(VHANDLE db, int in, int, int64_t answer[2]) {
    const int flags = ::fcntl(in, F_GETFL);
    ::fcntl(in, F_SETFL, flags | O_NONBLOCK);
    int64_t saves = 0, slowest = 0;
    for (int i = 0;; ++i) {
        char c = 0;
        if (::read(in, &c, 1) != -1) break;  // the stop byte, or the pipe closed
        const auto began = std::chrono::steady_clock::now();
        VHANDLE note = VNULLHANDLE;
        check(VSFNoteCreate(db, &note) == VNOERROR);
        writeDocument(note, i, 0);
        check(VSFNoteUpdate(note, 0) == VNOERROR);
        VSFNoteClose(note);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - began)
                              .count();
        ++saves;
        if (took > slowest) slowest = took;
    }
    ::fcntl(in, F_SETFL, flags);
    answer[0] = saves;
    answer[1] = slowest;
}

// The process's peak resident memory so far, in KiB ("VmHWM").
int64_t peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    return 0;
}

// What a read of every entry shows: note id, class, indent and summary values.
constexpr uint32_t kReadMask = VREAD_NOTEID | VREAD_NOTECLASS | VREAD_INDENT | VREAD_SUMMARY_VALUES;

void readEveryEntry(VHANDLE collection, uint64_t *entries, uint32_t mask = kReadMask);

// The walker of Platform_OpenWalkMemory: when told the view's note id, opens the view (its stored
// index up to date), reads every entry with its values, and answers with its peak resident memory
// before the open and after the walk, in KiB.
void serveWalk(VHANDLE db, int in, int, int64_t answer[2]) {
    NOTEID view = 0;
    check(::read(in, &view, sizeof view) == static_cast<ssize_t>(sizeof view));
    answer[0] = peakResidentKiB();
    VHANDLE c = VNULLHANDLE;
    check(VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr) ==
          VNOERROR);
    uint64_t entries = 0;
    readEveryEntry(c, &entries);
    check(VIFCloseCollection(c) == VNOERROR);
    answer[1] = peakResidentKiB();
}

// A request to the view writer of Platform_UpdateOtherProcess: the view, and `count` documents
// (note id and fixture number) to save in `version`; a negative count stops it.
struct ViewWrite {
    NOTEID view = 0;
    int32_t count = 0;
    int32_t version = 0;
};

// The view writer of Platform_UpdateOtherProcess: for each request saves the documents, brings
// its own collection of the view up to date (which writes the stored rows) and answers with a
// byte; answers the number of requests when it stops.
void serveViewWrites(VHANDLE db, int in, int out, int64_t answer[2]) {
    VHANDLE c = VNULLHANDLE;
    for (;;) {
        ViewWrite request;
        check(::read(in, &request, sizeof request) == static_cast<ssize_t>(sizeof request));
        if (request.count < 0) break;
        if (c == VNULLHANDLE)
            check(VIFOpenCollection(db, db, request.view, 0, VNULLHANDLE, &c, nullptr, nullptr,
                                    nullptr, nullptr) == VNOERROR);
        for (int32_t n = 0; n < request.count; ++n) {
            std::pair<NOTEID, int32_t> document;
            check(::read(in, &document, sizeof document) == static_cast<ssize_t>(sizeof document));
            VHANDLE note = VNULLHANDLE;
            check(VSFNoteOpen(db, document.first, 0, &note) == VNOERROR);
            writeDocument(note, document.second, request.version);
            check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
            VSFNoteClose(note);
        }
        check(VIFUpdateCollection(c) == VNOERROR);
        check(::write(out, "u", 1) == 1);
        ++answer[0];
    }
    if (c != VNULLHANDLE) VIFCloseCollection(c);
}

Child &writer() {
    static Child child(serveWrites);
    return child;
}
Child &viewWriter() {
    static Child child(serveViewWrites);
    return child;
}
// Walkers waiting to be used, one per measurement (a process measures its peak once): enough for
// three sizes with three repetitions each. Null when every one has been used.
constexpr std::size_t kWalkers = 9;
Child *nextWalker() {
    static std::vector<std::unique_ptr<Child>> children = [] {
        std::vector<std::unique_ptr<Child>> made;
        for (std::size_t i = 0; i < kWalkers; ++i)
            made.push_back(std::make_unique<Child>(serveWalk));
        return made;
    }();
    static std::size_t used = 0;
    return used < children.size() ? children[used++].get() : nullptr;
}
const bool g_childrenForked = (writer(), viewWriter(), nextWalker(), true);

// The platform, started once with a scratch data directory.
class Platform {
  public:
    static Platform &get() {
        static Platform platform;
        return platform;
    }
    const std::filesystem::path &directory() const { return scratch_.path(); }
    std::string ini() const { return (scratch_.path() / "VANTRA.INI").string(); }

  private:
    Platform() { startPlatformIn(scratch_.path()); }
    ~Platform() { VantraTerm(); }
    Scratch scratch_{"views"};
};

// One database of `documents` documents with the view, and the same data in a plain SQLite file.
class Fixture {
  public:
    static Fixture &get(int documents = kDocuments) {
        Platform::get();  // started before the fixtures are made, so ended after they close
        static std::map<int, std::unique_ptr<Fixture>> fixtures;
        std::unique_ptr<Fixture> &fixture = fixtures[documents];
        if (!fixture) fixture.reset(new Fixture(documents));
        return *fixture;
    }

    const int documents;
    const std::string name;
    VHANDLE db = VNULLHANDLE;
    NOTEID view = 0;
    std::vector<NOTEID> ids;
    sqlite3 *direct = nullptr;

    ~Fixture() {
        sqlite3_close(direct);
        VSFDbClose(db);
    }

    void fillDirect() {
        check(sqlite3_exec(direct, "BEGIN; DELETE FROM docs;", nullptr, nullptr, nullptr) ==
              SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(direct, "INSERT INTO docs VALUES(?1, ?2, ?3, ?4, ?1)", -1, &insert,
                           nullptr);
        for (int i = 0; i < documents; ++i) {
            const std::string region = regionOf(i), subject = subjectOf(i);
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, region.data(), static_cast<int>(region.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, subject.data(), static_cast<int>(subject.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 4, amountOf(i, 0));
            check(sqlite3_step(insert) == SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(direct, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
    }

  private:
    explicit Fixture(int count)
        : documents(count), name("views-" + std::to_string(count) + ".vsf") {
        Platform &platform = Platform::get();
        check(VSFDbCreate(name.c_str(), 0, VFALSE) == VNOERROR);
        check(VSFDbOpen(name.c_str(), &db) == VNOERROR);
        view = createView(db);
        for (int i = 0; i < documents; ++i) {
            VHANDLE note = VNULLHANDLE;
            check(VSFNoteCreate(db, &note) == VNOERROR);
            writeDocument(note, i, 0);
            check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
            NOTEID id = 0;
            VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
            ids.push_back(id);
            VSFNoteClose(note);
        }
        const std::string path =
            (platform.directory() / ("direct-" + std::to_string(count) + ".sqlite")).string();
        direct = bench::openDirect(path);
        // The covering index holds every value a view row shows; the rowid is the note id.
        check(sqlite3_exec(direct,
                           "CREATE TABLE docs(note_id INTEGER PRIMARY KEY, region TEXT, subject "
                           "TEXT, amount REAL, modified INTEGER); CREATE INDEX docs_order ON "
                           "docs(region, subject, amount); CREATE INDEX docs_by_modified ON "
                           "docs(modified);",
                           nullptr, nullptr, nullptr) == SQLITE_OK);
        fillDirect();
    }
};

VHANDLE openView(Fixture &f, uint16_t flags) {
    VHANDLE c = VNULLHANDLE;
    check(VIFOpenCollection(f.db, f.db, f.view, flags, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                            nullptr) == VNOERROR);
    return c;
}

VHANDLE openView(uint16_t flags) {
    return openView(Fixture::get(), flags);
}

// ---- building ----

// The bytes this process has handed to write calls so far ("wchar" of /proc/self/io): the
// database's pages written to its log and, at checkpoints, to the file.
int64_t bytesWrittenSoFar() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("wchar:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    return 0;
}

void BM_Platform_Build(benchmark::State &state) {
    Fixture::get();
    const int64_t before = bytesWrittenSoFar();
    for (auto _ : state) check(VIFCloseCollection(openView(VCOLL_OPEN_REBUILD)) == VNOERROR);
    state.counters["written_MiB_per_build"] =
        static_cast<double>(bytesWrittenSoFar() - before) / 1048576.0 /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_SQLite_Build(benchmark::State &state) {
    Fixture &f = Fixture::get();
    const int64_t before = bytesWrittenSoFar();
    for (auto _ : state) f.fillDirect();
    state.counters["written_MiB_per_build"] =
        static_cast<double>(bytesWrittenSoFar() - before) / 1048576.0 /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// ---- opening the stored index / reading every row in order ----

void readDirectOrdered(sqlite3 *direct, std::vector<std::string> *copy) {
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(direct,
                       "SELECT note_id, region, subject, amount FROM docs ORDER BY region, subject",
                       -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int(q, 0));
        if (copy != nullptr) {
            copy->emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 1)));
            copy->emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 2)));
            benchmark::DoNotOptimize(sqlite3_column_double(q, 3));
        }
    }
    sqlite3_finalize(q);
}

void BM_Platform_Open(benchmark::State &state) {
    VIFCloseCollection(openView(0));  // stored and up to date
    for (auto _ : state) check(VIFCloseCollection(openView(0)) == VNOERROR);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_SQLite_Open(benchmark::State &state) {
    Fixture &f = Fixture::get();
    for (auto _ : state) {
        std::vector<std::string> copy;
        copy.reserve(2 * kDocuments);
        readDirectOrdered(f.direct, &copy);
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// Reads every entry in blocks of kBlock.
void readEveryEntry(VHANDLE collection, uint64_t *entries, uint32_t mask) {
    VCOLLECTIONPOSITION position{};
    // A block is full until the last one; "more" also asks for another read.
    for (bool more = true; more;) {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t returned = 0;
        uint16_t signal = 0;
        check(VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, kBlock, mask, &buffer,
                             nullptr, nullptr, &returned, &signal) == VNOERROR);
        if (buffer == VNULLHANDLE) break;
        *entries += returned;
        benchmark::DoNotOptimize(OSLockObject(buffer));
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        more = returned == kBlock || (signal & VSIGNAL_MORE) != 0;
    }
}

// Times reads of every entry showing `mask`.
void readAllTimed(benchmark::State &state, uint32_t mask) {
    VHANDLE c = openView(0);
    uint64_t entries = 0;
    for (auto _ : state) readEveryEntry(c, &entries, mask);
    VIFCloseCollection(c);
    // Every document row and its categories, every time.
    check(entries >= static_cast<uint64_t>(state.iterations()) * kDocuments);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_Platform_ReadAll(benchmark::State &state) {
    readAllTimed(state, kReadMask);
}

void BM_Platform_ReadAllWithUnids(benchmark::State &state) {
    readAllTimed(state, kReadMask | VREAD_UNID);
}

void BM_SQLite_ReadAll(benchmark::State &state) {
    Fixture &f = Fixture::get();
    for (auto _ : state) {
        std::vector<std::string> copy;
        copy.reserve(2 * kDocuments);
        readDirectOrdered(f.direct, &copy);
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// The floor of a read of every entry: the view's stored rows read straight from the platform's
// file with plain SQLite, the same cache and the statement the platform's block reads run (a
// range scan from a block's first key), each row's key and values copied.
void BM_SQLite_ReadStoredRows(benchmark::State &state) {
    Fixture &f = Fixture::get();
    VIFCloseCollection(openView(0));  // stored and up to date
    sqlite3 *stored = nullptr;
    const std::string path = (Platform::get().directory() / f.name).string();
    check(sqlite3_open_v2(path.c_str(), &stored, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                          nullptr) == SQLITE_OK);
    bench::configureDirect(stored);
    sqlite3_stmt *q = nullptr;
    check(sqlite3_prepare_v2(stored, "SELECT max(view_id) FROM view_indexes", -1, &q, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(q) == SQLITE_ROW);
    const sqlite3_int64 viewId = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    check(sqlite3_prepare_v2(stored,
                             "SELECT collation, summary FROM view_rows WHERE view_id = ?1 AND "
                             "collation >= ?2 ORDER BY collation LIMIT ?3",
                             -1, &q, nullptr) == SQLITE_OK);
    uint64_t rows = 0;
    for (auto _ : state) {
        std::string from, key;
        std::vector<unsigned char> values;
        for (bool more = true; more;) {
            sqlite3_bind_int64(q, 1, viewId);
            sqlite3_bind_blob(q, 2, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
            sqlite3_bind_int(q, 3, kBlock);
            uint32_t read = 0;
            while (sqlite3_step(q) == SQLITE_ROW) {
                ++read;
                key.assign(static_cast<const char *>(sqlite3_column_blob(q, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(q, 0)));
                const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(q, 1));
                values.assign(bytes, bytes + sqlite3_column_bytes(q, 1));
                benchmark::DoNotOptimize(values.data());
            }
            sqlite3_reset(q);
            rows += read;
            more = read == kBlock;
            from = key + '\0';  // the first key after the block's last
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(stored);
    check(rows >= static_cast<uint64_t>(state.iterations()) * kDocuments);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// ---- key lookup ----

void BM_Platform_KeyLookup(benchmark::State &state) {
    VHANDLE c = openView(0);
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % kDocuments);
        const std::vector<unsigned char> table = keyTable(regionOf(i), subjectOf(i));
        VCOLLECTIONPOSITION position{};
        uint32_t matches = 0;
        check(VIFFindByKey(c, table.data(), 0, &position, &matches) == VNOERROR);
        benchmark::DoNotOptimize(matches);
    }
    VIFCloseCollection(c);
}

void BM_SQLite_KeyLookup(benchmark::State &state) {
    Fixture &f = Fixture::get();
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(f.direct,
                       "SELECT min(note_id), count(*) FROM docs WHERE region = ?1 AND subject = ?2",
                       -1, &q, nullptr);
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % kDocuments);
        const std::string region = regionOf(i), subject = subjectOf(i);
        sqlite3_bind_text(q, 1, region.data(), static_cast<int>(region.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, subject.data(), static_cast<int>(subject.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(q) == SQLITE_ROW);
        benchmark::DoNotOptimize(sqlite3_column_int(q, 1));
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
}

// ---- update after N changed documents ----

// The versions written so far, per side: a repetition writes new values, never ones stored.
int g_platformVersion = 0;
int g_sqliteVersion = 0;

void changeDocuments(Fixture &f, int changes, int &next) {
    ++g_platformVersion;
    for (int n = 0; n < changes; ++n, next = (next + 7919) % f.documents) {
        VHANDLE note = VNULLHANDLE;
        check(VSFNoteOpen(f.db, f.ids[next], 0, &note) == VNOERROR);
        writeDocument(note, next, g_platformVersion);
        check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
        VSFNoteClose(note);
    }
}

// Times the update of the view after each round of `change` (untimed) on range(1) of range(0)
// documents.
void timeUpdates(benchmark::State &state, void (*change)(Fixture &, int, int &)) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    VHANDLE c = openView(f, 0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change(f, changes, next);
        state.ResumeTiming();
        check(VIFUpdateCollection(c) == VNOERROR);
    }
    VIFCloseCollection(c);
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_Platform_Update(benchmark::State &state) {
    timeUpdates(state, changeDocuments);
}

void BM_SQLite_Update(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(f.direct, "UPDATE docs SET amount = ?2, modified = ?3 WHERE note_id = ?1",
                       -1, &q, nullptr);
    int next = 0;
    for (auto _ : state) {
        ++g_sqliteVersion;
        check(sqlite3_exec(f.direct, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK);
        for (int n = 0; n < changes; ++n, next = (next + 7919) % f.documents) {
            sqlite3_bind_int(q, 1, next + 1);
            sqlite3_bind_double(q, 2, amountOf(next, g_sqliteVersion));
            sqlite3_bind_int64(q, 3, int64_t{f.documents} * g_sqliteVersion + n);
            check(sqlite3_step(q) == SQLITE_DONE);
            sqlite3_reset(q);
        }
        check(sqlite3_exec(f.direct, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(state.iterations() * changes);
}

// ---- update after another collection or process wrote the stored rows ----

// Times the update of a second collection of the view after each round of changes (untimed) on
// range(1) of range(0) documents, which the first collection brought into the stored rows
// (untimed).
void BM_Platform_UpdateElsewhere(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    VHANDLE first = openView(f, 0), second = openView(f, 0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changeDocuments(f, changes, next);
        check(VIFUpdateCollection(first) == VNOERROR);
        state.ResumeTiming();
        check(VIFUpdateCollection(second) == VNOERROR);
    }
    VIFCloseCollection(first);
    VIFCloseCollection(second);
    state.SetItemsProcessed(state.iterations() * changes);
}

// The same with the changes saved, and the stored rows written, by another process.
void BM_Platform_UpdateOtherProcess(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    VIFCloseCollection(openView(f, 0));  // stored and up to date
    Child &child = viewWriter();
    child.start(Platform::get().ini(), f.name);
    VHANDLE c = openView(f, 0);
    int next = 0;
    std::vector<std::pair<NOTEID, int32_t>> documents;
    for (auto _ : state) {
        state.PauseTiming();
        ViewWrite request{f.view, changes, ++g_platformVersion};
        documents.clear();
        for (int n = 0; n < changes; ++n, next = (next + 7919) % f.documents)
            documents.emplace_back(f.ids[static_cast<std::size_t>(next)], next);
        child.send(&request, sizeof request);
        child.send(documents.data(), documents.size() * sizeof documents[0]);
        child.awaitReply();
        state.ResumeTiming();
        check(VIFUpdateCollection(c) == VNOERROR);
    }
    VIFCloseCollection(c);
    ViewWrite stop{f.view, -1, 0};
    child.send(&stop, sizeof stop);
    const auto [requests, unused] = child.answer();
    (void)unused;
    check(requests == static_cast<int64_t>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * changes);
}

// The direct side: another connection updates range(1) rows in one transaction (untimed); this
// connection reads the rows changed since, through the index on the modification time, and
// copies their values (what a reader of the table does to catch up with another's changes).
void BM_SQLite_UpdateElsewhere(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    sqlite3 *reader = bench::openDirect(
        (Platform::get().directory() / ("direct-" + std::to_string(f.documents) + ".sqlite"))
            .string());
    sqlite3_stmt *q = nullptr, *since = nullptr;
    sqlite3_prepare_v2(f.direct, "UPDATE docs SET amount = ?2, modified = ?3 WHERE note_id = ?1",
                       -1, &q, nullptr);
    sqlite3_prepare_v2(reader,
                       "SELECT note_id, region, subject, amount FROM docs WHERE modified > ?1",
                       -1, &since, nullptr);
    int next = 0;
    std::vector<std::string> copy;
    for (auto _ : state) {
        state.PauseTiming();
        ++g_sqliteVersion;
        const int64_t stamp = int64_t{f.documents} * (g_sqliteVersion + 1);
        check(sqlite3_exec(f.direct, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK);
        for (int n = 0; n < changes; ++n, next = (next + 7919) % f.documents) {
            sqlite3_bind_int(q, 1, next + 1);
            sqlite3_bind_double(q, 2, amountOf(next, g_sqliteVersion));
            sqlite3_bind_int64(q, 3, stamp + n);
            check(sqlite3_step(q) == SQLITE_DONE);
            sqlite3_reset(q);
        }
        check(sqlite3_exec(f.direct, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
        copy.clear();
        state.ResumeTiming();
        sqlite3_bind_int64(since, 1, stamp - 1);
        int found = 0;
        while (sqlite3_step(since) == SQLITE_ROW) {
            ++found;
            copy.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(since, 1)));
            copy.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(since, 2)));
            benchmark::DoNotOptimize(sqlite3_column_double(since, 3));
        }
        sqlite3_reset(since);
        check(found == changes);
    }
    sqlite3_finalize(q);
    sqlite3_finalize(since);
    sqlite3_close(reader);
    state.SetItemsProcessed(state.iterations() * changes);
}

// ---- update after N documents moved to another category and sort place ----

// The new region and subject of document i in version `version` (never stored before).
std::string movedRegionOf(int i, int version) {
    return regionOf(i + version);
}
std::string movedSubjectOf(int i, int version) {
    return subjectOf(i) + "." + std::to_string(version);
}

void moveDocuments(Fixture &f, int changes, int &next) {
    ++g_platformVersion;
    for (int n = 0; n < changes; ++n, next = (next + 7919) % f.documents) {
        VHANDLE note = VNULLHANDLE;
        check(VSFNoteOpen(f.db, f.ids[next], 0, &note) == VNOERROR);
        const std::string region = movedRegionOf(next, g_platformVersion);
        const std::string subject = movedSubjectOf(next, g_platformVersion);
        VSFItemDelete(note, "Region", 6);
        VSFItemDelete(note, "Subject", 7);
        append(note, "Region", VTYPE_TEXT, region.data(), region.size());
        append(note, "Subject", VTYPE_TEXT, subject.data(), subject.size());
        check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
        VSFNoteClose(note);
    }
}

void BM_Platform_UpdateMoved(benchmark::State &state) {
    timeUpdates(state, moveDocuments);
}

void BM_SQLite_UpdateMoved(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(
        f.direct, "UPDATE docs SET region = ?2, subject = ?3, modified = ?4 WHERE note_id = ?1", -1,
        &q, nullptr);
    int next = 0;
    for (auto _ : state) {
        ++g_sqliteVersion;
        check(sqlite3_exec(f.direct, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK);
        for (int n = 0; n < changes; ++n, next = (next + 7919) % f.documents) {
            const std::string region = movedRegionOf(next, g_sqliteVersion);
            const std::string subject = movedSubjectOf(next, g_sqliteVersion);
            sqlite3_bind_int(q, 1, next + 1);
            sqlite3_bind_text(q, 2, region.data(), static_cast<int>(region.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 3, subject.data(), static_cast<int>(subject.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(q, 4, int64_t{f.documents} * g_sqliteVersion + n);
            check(sqlite3_step(q) == SQLITE_DONE);
            sqlite3_reset(q);
        }
        check(sqlite3_exec(f.direct, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(state.iterations() * changes);
}

// ---- the notes changed since a time, after one change ----

void BM_Platform_ChangedSince(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The database's own stamp (asked for the changes after tomorrow, of which there are
        // none): the change below is the only one after it.
        TIMEDATE tomorrow{}, before{};
        OSCurrentTIMEDATE(&tomorrow);
        tomorrow.w[1] += 1;
        VHANDLE none = VNULLHANDLE;
        if (VSFDbGetModifiedNoteTable(f.db, VNOTE_CLASS_DOCUMENT, tomorrow, &none, &before) ==
            VNOERROR)
            IDDestroyTable(none);
        changeDocuments(f, 1, next);
        state.ResumeTiming();
        VHANDLE table = VNULLHANDLE;
        check(VSFDbGetModifiedNoteTable(f.db, VNOTE_CLASS_DOCUMENT, before, &table, nullptr) ==
              VNOERROR);
        check(IDEntries(table) == 1);
        IDDestroyTable(table);
    }
}

void BM_SQLite_ChangedSince(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    sqlite3_stmt *change = nullptr, *since = nullptr;
    sqlite3_prepare_v2(f.direct, "UPDATE docs SET amount = ?2, modified = ?3 WHERE note_id = ?1",
                       -1, &change, nullptr);
    sqlite3_prepare_v2(f.direct, "SELECT note_id FROM docs WHERE modified > ?1", -1, &since,
                       nullptr);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++g_sqliteVersion;
        const int64_t stamp = int64_t{f.documents} * (g_sqliteVersion + 1);
        sqlite3_bind_int(change, 1, next + 1);
        sqlite3_bind_double(change, 2, amountOf(next, g_sqliteVersion));
        sqlite3_bind_int64(change, 3, stamp);
        check(sqlite3_step(change) == SQLITE_DONE);
        sqlite3_reset(change);
        next = (next + 7919) % f.documents;
        state.ResumeTiming();
        sqlite3_bind_int64(since, 1, stamp - 1);
        int found = 0;
        while (sqlite3_step(since) == SQLITE_ROW) ++found;
        sqlite3_reset(since);
        check(found == 1);
    }
    sqlite3_finalize(change);
    sqlite3_finalize(since);
}

// ---- opening while another process writes ----

void BM_Platform_OpenWhileWriting(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    VIFCloseCollection(openView(f, 0));
    writer().start(Platform::get().ini(), f.name);
    for (auto _ : state) check(VIFCloseCollection(openView(f, 0)) == VNOERROR);
    const auto [saves, slowest] = writer().stop();
    state.counters["writer_saves"] = static_cast<double>(saves);
    state.counters["writer_slowest_ms"] = static_cast<double>(slowest) / 1000.0;
}

// ---- memory of opening and walking the view ----

// Each measurement takes a walker process forked at the start. The counters give the walker
// process's peak resident memory (page cache included) before the open and after reading every
// entry.
void BM_Platform_OpenWalkMemory(benchmark::State &state) {
    Fixture &f = Fixture::get(static_cast<int>(state.range(0)));
    VIFCloseCollection(openView(f, 0));  // stored and up to date
    for (auto _ : state) {
        Child *child = nextWalker();
        if (child == nullptr) {
            state.SkipWithError("every walker process has been used: fewer repetitions");
            break;
        }
        child->start(Platform::get().ini(), f.name);
        child->send(&f.view, sizeof f.view);
        const auto [before, after] = child->answer();
        state.counters["before_MiB"] = static_cast<double>(before) / 1024.0;
        state.counters["peak_MiB"] = static_cast<double>(after) / 1024.0;
        state.counters["bytes_per_document"] =
            static_cast<double>(after - before) * 1024.0 / f.documents;
    }
}

}  // namespace

BENCHMARK(BM_Platform_Build)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SQLite_Build)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Platform_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_ReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_ReadAllWithUnids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ReadStoredRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_KeyLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLite_KeyLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Platform_Update)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Update)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
// A fixed count: the untimed change takes far longer than the timed search.
BENCHMARK(BM_Platform_ChangedSince)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_SQLite_ChangedSince)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_Platform_UpdateMoved)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_UpdateMoved)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_UpdateElsewhere)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_UpdateOtherProcess)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_UpdateElsewhere)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_OpenWalkMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Platform_OpenWhileWriting)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
