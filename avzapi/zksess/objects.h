// The tables in which a session keeps its open databases, indexes, documents and composites.
// Each record of these kinds begins with a ZKIOBJLINK (its first member, so that a pointer to
// the link is a pointer to the record); the record's handle chooses its bucket, and each table
// remembers the last record found so that repeated calls on one object skip the walk.
#pragma once

#include <cstdint>

#include "avzapi.h"

struct ZKIOBJLINK {
    ZKHANDLE handle;
    ZKIOBJLINK *next;
    ZKIOBJLINK *prev;
};

// Bits of a ZKHANDLE.
inline constexpr uint32_t ZKI_HANDLE_COUNTER_MASK = 0x003FFFFFu;  // bits 0-21
inline constexpr unsigned ZKI_HANDLE_SESSION_SHIFT = 22;          // bits 22-30
inline constexpr uint32_t ZKI_HANDLE_CURRENT_DOC = 0x80000000u;   // bit 31
// The bits that choose a bucket.
inline constexpr uint32_t ZKI_HANDLE_BUCKET_MASK = 0x801FFFFFu;

template <uint32_t Buckets>
struct ZKIOBJTABLE {
    ZKIOBJLINK *buckets[Buckets];
    ZKHANDLE cacheHandle;
    ZKIOBJLINK *cacheRecord;

    static uint32_t bucketOf(ZKHANDLE handle) {
        return (handle & ZKI_HANDLE_BUCKET_MASK) % Buckets;
    }

    // The record with exactly this handle, or null; the cache is not looked at.
    ZKIOBJLINK *find(ZKHANDLE handle) const {
        for (ZKIOBJLINK *record = buckets[bucketOf(handle)]; record != nullptr;
             record = record->next)
            if (record->handle == handle) return record;
        return nullptr;
    }

    // The walk of the chain; a hit becomes the cache.
    ZKIOBJLINK *findAndCache(ZKHANDLE handle) {
        ZKIOBJLINK *record = find(handle);
        if (record != nullptr) {
            cacheHandle = handle;
            cacheRecord = record;
        }
        return record;
    }

    // The cache when it holds this handle, else the walk.
    ZKIOBJLINK *lookup(ZKHANDLE handle) {
        if (handle != ZKNULLHANDLE && handle == cacheHandle && cacheRecord != nullptr)
            return cacheRecord;
        return findAndCache(handle);
    }

    // Links a record (its handle set) at the head of its bucket; it becomes the cache.
    void add(ZKIOBJLINK *record) {
        ZKIOBJLINK *&head = buckets[bucketOf(record->handle)];
        record->prev = nullptr;
        record->next = head;
        if (head != nullptr) head->prev = record;
        head = record;
        cacheHandle = record->handle;
        cacheRecord = record;
    }

    // Unlinks a record; the cache forgets it.
    void remove(ZKIOBJLINK *record) {
        if (record->prev != nullptr)
            record->prev->next = record->next;
        else
            buckets[bucketOf(record->handle)] = record->next;
        if (record->next != nullptr) record->next->prev = record->prev;
        record->next = record->prev = nullptr;
        if (cacheHandle == record->handle) {
            cacheHandle = ZKNULLHANDLE;
            cacheRecord = nullptr;
        }
    }

    bool empty() const {
        for (ZKIOBJLINK *head : buckets)
            if (head != nullptr) return false;
        return true;
    }
};
