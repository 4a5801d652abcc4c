// What the bookmark and file listings share: records with a type, a path and a name, the two
// texts stored behind the record in the one allocation that frees it, kept in case-insensitive
// name order, and found as the n-th record of a type.
#pragma once

#include "common/text_helpers.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

template <class Record> int CompareListedNames(const Record *a, const Record *b) {
    return stricmp(a->name, b->name);
}

template <class Record, class List, class Type>
Record *AddListed(List &list, const char *path, const char *name, Type type) {
    size_t path_size = strlen(path) + 1;
    size_t name_size = strlen(name) + 1;
    auto *record = static_cast<Record *>(fw_malloc(sizeof(Record) + path_size + name_size));
    record->next = nullptr;
    record->type = type;
    record->path = reinterpret_cast<char *>(record + 1);
    memcpy(record->path, path, path_size);
    record->name = record->path + path_size;
    memcpy(record->name, name, name_size);
    list.InsertInOrder(record, CompareListedNames<Record>);
    return record;
}

template <class List> void FreeListed(List &list) {
    List taken = list.TakeAll();
    while (auto *record = taken.PopFront())
        fw_free(record);
}

// Counts *n down over the records of the type; the one it reaches 0 on, or null with *n left at
// what remains for the records of the next type.
template <class Record, class List, class Type> Record *FindListed(List &list, int *n, Type type) {
    for (Record *record = list.First(); record; record = list.Next(record)) {
        if (record->type != type)
            continue;
        if (*n == 0)
            return record;
        --*n;
    }
    return nullptr;
}

} // namespace pelkan
