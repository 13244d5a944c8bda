/* Full-text indexes and searches. Every call is thread-safe.

   A database's full-text index lives in the database file (SQLite FTS5). It holds every text,
   text-list and number item of the documents (class VNOTE_CLASS_DOCUMENT), item by item with the
   item's name, so a query can name a field. Items whose name begins with '$' are never indexed,
   nor is rich text. Sealed items only with VFT_INDEX_ENCRYPTED, and attachments only with
   VFT_INDEX_ATTACHMENTS (below). Matching is blind to case and to diacritics unless the index
   was built with VFT_INDEX_CASE_SENSITIVE.

   Query language (the query is KMBCS text like every platform text):
     word            documents holding the word
     word*           a word beginning with these letters (a '*' may only end a word or phrase)
     "two words"     the words next to each other, in this order ("a b"* : last word a prefix)
     a b, a AND b, a & b     both          a OR b, a | b     either
     NOT a, !a, a NOT b      documents without a (alone: every indexed document without it)
     ( ... )                 grouping; NOT binds tighter than AND, AND tighter than OR
     FIELD Subject CONTAINS word,  FIELD Subject = word,  [Subject] contains ( a OR "b c" )
                             the terms only in items of that name (any case)
   Keywords are case-blind; quote a keyword to search it ("not"). Outside quotes the characters
   ( ) [ ] " & | ! = separate words. A word holding punctuation ("e-mail") is the phrase of its
   letter-and-digit runs. */
#ifndef VANTRA_VFULLTEXT_H
#define VANTRA_VFULLTEXT_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* FTIndex options. */
#define VFT_INDEX_REINDEX 0x0002        /* throw the index away and build it afresh */
/* Searches match case (and accents) exactly: "Apple" does not find "apple". */
#define VFT_INDEX_CASE_SENSITIVE 0x0004
#define VFT_INDEX_STEM_WORDS 0x0008     /* index word stems: "runs" finds "running" */
#define VFT_INDEX_USE_BREAKS 0x0010     /* accepted, no effect: word positions are always kept */
/* The text of plain-text attachments (UTF-8 without control characters, at most 4 MiB) is
   indexed under the field "$FILE"; other formats are left out. */
#define VFT_INDEX_ATTACHMENTS 0x0040
/* Sealed items (and, with VFT_INDEX_ATTACHMENTS, sealed attachments) of the documents the ID in
   use can decrypt are indexed, only in an encrypted database (vdbcrypt.h), whose file keeps the
   index encrypted as well; in a plain database the option has no effect. A search then finds a
   document by words of its sealed items for anyone who may read the document. */
#define VFT_INDEX_ENCRYPTED 0x0080
#define VFT_INDEX_DERIVE_OPTIONS 0x0100 /* accepted, no effect */

/* FTIndex statistics of one run. */
typedef struct {
    uint32_t added;        /* documents indexed for the first time */
    uint32_t updated;      /* documents indexed again after a change */
    uint32_t deleted;      /* documents taken out (deleted, or no longer documents) */
    uint32_t bytesIndexed; /* bytes of text (UTF-8) indexed */
} VFTINDEXSTATS;

/* Builds the index, or brings it up to date: only documents saved or deleted since the last run
   are read again. A case, stemming, attachment or sealed-item option or a stop-word list other
   than the index's builds it afresh.
   `stopWordFile` (NULL or "" = none): a text file of words never indexed nor searched; a
   relative name is taken in the data directory. `stats` may be NULL. */
VANTRA_API VSTATUS FTIndex(VHANDLE db, uint32_t options, const char *stopWordFile,
                           VFTINDEXSTATS *stats);

/* Removes the index (a database without one is left as it is). */
VANTRA_API VSTATUS FTDeleteIndex(VHANDLE db);

/* The time the index was last brought up to date; VERR_FT_NOT_INDEXED (whole status 0x0F02)
   when the database has no index. */
VANTRA_API VSTATUS FTGetLastIndexTime(VHANDLE db, TIMEDATE *lastIndexed);

/* A search handle for FTSearch, freed with FTCloseSearch. */
VANTRA_API VSTATUS FTOpenSearch(VHANDLE *search);
VANTRA_API VSTATUS FTCloseSearch(VHANDLE search);

/* FTSearch options. */
#define VFT_SEARCH_SET_COLL 0x0001    /* store the hits in `collection` (navigators 29-31) */
#define VFT_SEARCH_REFINE 0x0004      /* only documents of `restrictTable` */
#define VFT_SEARCH_SCORES 0x0008      /* scores 0-100 (100 = the best hit); else 0 */
#define VFT_SEARCH_RET_IDTABLE 0x0010 /* `*results` is an ID table of the hits */
#define VFT_SEARCH_SORT_DATE 0x0020   /* newest first (by the time the note was last saved) */
#define VFT_SEARCH_SORT_ASCEND 0x0040 /* reverse the order: oldest or least relevant first */
#define VFT_SEARCH_TOP_SCORES 0x0080  /* with a maximum: the best hits, not the first ones */
#define VFT_SEARCH_STEM_WORDS 0x0200  /* stem the query's words */

/* Searches the documents of `db` (only those in `collection`'s index when one is given) and
   gives the number of hits. Hits come best first unless sorted by date; `maximum` (0 = all)
   limits them. Results: with VFT_SEARCH_RET_IDTABLE an ID table; else, without a collection, a
   result list in a memory handle: u32 hit count, u32 0, count x u32 note ids in hit order, then
   one score byte per hit (host order). With VFT_SEARCH_SET_COLL alone `*results` is 0.
   VERR_FT_NO_MATCH (0x0F22) when nothing is found (the collection is then left as it was),
   VERR_FT_NOT_INDEXED without an index, VERR_FT_QUERY_SYNTAX / VERR_FT_QUERY_TOO_COMPLEX for a
   query that cannot be searched. `reserved` is ignored; `hitCount` may be NULL. */
VANTRA_API VSTATUS FTSearch(VHANDLE db, VHANDLE search, VHANDLE collection, const char *query,
                            uint32_t options, uint16_t maximum, VHANDLE restrictTable,
                            uint32_t *hitCount, void *reserved, VHANDLE *results);

VANTRA_EXTERN_C_END

#endif
