// Full-text search speed: one query over 100,000 documents, through FTSearch (query parsed,
// terms matched per item row, combined per document, hits checked against the live notes and
// handed back as a result list) beside the same query written directly as an FTS5 MATCH on a
// plain table holding one row per document.
//
//   *_Word   one word found in 1,000 documents
//   *_And    two words, each in its own item, both in 334 documents
//   *_Or     either of the same two words: 1,000 documents
//   *_Not    the first without the second: 666 documents
//   *_Phrase a two-word phrase found in 1,000 documents
//   *_Field  the AND with its first word only in the subject (a column filter in FTS5)
//
// Documents: a "Subject" of four words and a "Body" of twenty, drawn from 2,000 filler words;
// every 100th document holds "quartz glass" in its body, every 300th "amber" in its subject.
// The ratio platform / SQLite is recorded in docs/platform.md, with the size of each index (the
// "index MiB" counter: the pages of the platform's ft_ tables, of the direct FTS5 table).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "vantra/vantra.h"

namespace {

using bench::check;
using bench::Scratch;
using bench::startPlatformIn;

constexpr int kDocuments = 100000;

struct Document {
    std::string subject;
    std::string body;
};

std::vector<Document> documents() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(0, 1999);
    auto words = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += (i ? " f" : "f") + std::to_string(word(random));
        return text;
    };
    std::vector<Document> out(kDocuments);
    for (int i = 0; i < kDocuments; ++i) {
        out[i].subject = words(4) + (i % 300 == 0 ? " amber" : "");
        out[i].body = words(20) + (i % 100 == 0 ? " quartz glass" : "");
    }
    return out;
}

// The pages of the tables whose names begin with `prefix`, in MiB.
double tableMiB(const std::string &file, const char *prefix) {
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE substr(name, 1, ?2) = ?1",
                             -1, &query, nullptr) == SQLITE_OK);
    sqlite3_bind_text(query, 1, prefix, -1, SQLITE_STATIC);
    sqlite3_bind_int(query, 2, static_cast<int>(std::string(prefix).size()));
    check(sqlite3_step(query) == SQLITE_ROW);
    const double mib = sqlite3_column_double(query, 0) / (1024.0 * 1024.0);
    sqlite3_finalize(query);
    sqlite3_close(db);
    return mib;
}

// Both stores, filled once with the same documents.
class Corpus {
  public:
    static Corpus &get() {
        static Corpus corpus;
        return corpus;
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE search = VNULLHANDLE;
    sqlite3 *plain = nullptr;
    double platformIndexMiB = 0;
    double plainIndexMiB = 0;

  private:
    Corpus() {
        startPlatformIn(scratch_.path());
        check(VSFDbCreate("ft.vsf", 0, VFALSE) == VNOERROR);
        check(VSFDbOpen("ft.vsf", &db) == VNOERROR);
        const std::vector<Document> docs = documents();
        for (const Document &doc : docs) {
            VHANDLE note = VNULLHANDLE;
            check(VSFNoteCreate(db, &note) == VNOERROR);
            check(VSFItemSetText(note, "Subject", doc.subject.c_str(), 0xFFFF) == VNOERROR);
            check(VSFItemSetText(note, "Body", doc.body.c_str(), 0xFFFF) == VNOERROR);
            check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
            VSFNoteClose(note);
        }
        check(FTIndex(db, 0, nullptr, nullptr) == VNOERROR);
        check(FTOpenSearch(&search) == VNOERROR);
        platformIndexMiB = tableMiB((scratch_.path() / "ft.vsf").string(), "ft_");

        const std::string path = (scratch_.path() / "plain.sqlite").string();
        plain = bench::openDirect(path);  // WAL and the platform's page cache
        check(sqlite3_exec(plain,
                           "CREATE VIRTUAL TABLE docs USING "
                           "fts5(subject, body, tokenize = 'unicode61 remove_diacritics 2'); BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(plain, "INSERT INTO docs(subject, body) VALUES(?1, ?2)", -1,
                                 &insert, nullptr) == SQLITE_OK);
        for (const Document &doc : docs) {
            sqlite3_bind_text(insert, 1, doc.subject.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, doc.body.c_str(), -1, SQLITE_STATIC);
            check(sqlite3_step(insert) == SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
        plainIndexMiB = tableMiB(path, "docs");
    }
    ~Corpus() {
        sqlite3_close(plain);
        FTCloseSearch(search);
        VSFDbClose(db);
        VantraTerm();
    }
    Scratch scratch_{"fulltext"};
};

void platformQuery(benchmark::State &state, const char *query, uint32_t expected) {
    Corpus &corpus = Corpus::get();
    for (auto _ : state) {
        uint32_t hits = 0;
        VHANDLE results = VNULLHANDLE;
        check(FTSearch(corpus.db, corpus.search, VNULLHANDLE, query, VFT_SEARCH_SCORES, 0,
                       VNULLHANDLE, &hits, nullptr, &results) == VNOERROR);
        check(hits == expected);
        OSMemFree(results);
    }
    state.counters["hits"] = expected;
    state.counters["index MiB"] = corpus.platformIndexMiB;
}

// The same documents, ranked by bm25 as FTSearch ranks them, note ids collected.
void sqliteQuery(benchmark::State &state, const char *match, uint32_t expected) {
    Corpus &corpus = Corpus::get();
    sqlite3_stmt *query = nullptr;
    check(sqlite3_prepare_v2(corpus.plain,
                             "SELECT rowid, bm25(docs) FROM docs WHERE docs MATCH ?1 ORDER BY 2",
                             -1, &query, nullptr) == SQLITE_OK);
    std::vector<int64_t> ids;
    for (auto _ : state) {
        ids.clear();
        sqlite3_bind_text(query, 1, match, -1, SQLITE_STATIC);
        while (sqlite3_step(query) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(query, 0));
        sqlite3_reset(query);
        check(ids.size() == expected);
    }
    sqlite3_finalize(query);
    state.counters["hits"] = expected;
    state.counters["index MiB"] = corpus.plainIndexMiB;
}

// Each query as FTSearch takes it and as an FTS5 MATCH, with the number of documents it finds; the
// two sides of a query run one after the other (Platform_<name>, SQLite_<name>).
struct Query {
    const char *name;
    const char *platform;
    const char *direct;
    uint32_t hits;
};
const Query kQueries[] = {
    {"Word", "quartz", "\"quartz\"", 1000},
    {"And", "quartz AND amber", "\"quartz\" AND \"amber\"", 334},
    {"Or", "quartz OR amber", "\"quartz\" OR \"amber\"", 1000},
    {"Not", "quartz NOT amber", "\"quartz\" NOT \"amber\"", 666},
    {"Phrase", "\"quartz glass\"", "\"quartz glass\"", 1000},
    {"Field", "FIELD subject CONTAINS amber AND quartz", "subject : \"amber\" AND \"quartz\"", 334},
};

const bool registered = [] {
    for (const Query &query : kQueries) {
        benchmark::RegisterBenchmark(
            (std::string("Platform_") + query.name).c_str(),
            [query](benchmark::State &state) { platformQuery(state, query.platform, query.hits); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(
            (std::string("SQLite_") + query.name).c_str(),
            [query](benchmark::State &state) { sqliteQuery(state, query.direct, query.hits); })
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
