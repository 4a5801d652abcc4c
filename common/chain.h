// A chain of records linked through pointer fields of their own: the chain holds only its first
// record and allocates nothing. Given only `NextLink`, the chain ends with a null link; given
// `PrevLink` too, it is a circle (the last record's next is the first, the first's prev the last),
// so that a reader holding any record can walk both ways without asking the chain.
//
// A record is on a chain of one kind at most once. Walking in order is the same for both shapes:
//     for (T *r = chain.First(); r; r = chain.Next(r))
#pragma once

#include "platform/process.h"

namespace pelkan {

template <typename T, T *T::*NextLink, T *T::*PrevLink = nullptr> class Chain {
  public:
    static constexpr bool kCircular = PrevLink != nullptr;

    // Constant: a chain that is a global is empty before any code of the image runs.
    constexpr Chain() : first_(nullptr) {}
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;

    bool IsEmpty() const { return first_ == nullptr; }
    T *First() const { return first_; }
    T *Last() const {
        if (first_ == nullptr)
            return nullptr;
        if constexpr (kCircular) {
            return first_->*PrevLink;
        } else {
            T *record = first_;
            while (record->*NextLink)
                record = record->*NextLink;
            return record;
        }
    }
    // The record after `record` on this chain; null after the last.
    T *Next(const T *record) const {
        T *next = record->*NextLink;
        if constexpr (kCircular)
            return next == first_ ? nullptr : next;
        else
            return next;
    }

    int Count() const {
        int count = 0;
        for (T *record = first_; record; record = Next(record))
            ++count;
        return count;
    }
    // The record at position `n` from the first (0), or null when the chain is shorter.
    T *At(int n) const {
        if (n < 0)
            return nullptr;
        T *record = first_;
        for (; record && n > 0; --n)
            record = Next(record);
        return record;
    }
    // The first record for which `matches(record)` is true, or null.
    template <typename Predicate> T *Find(Predicate matches) const {
        for (T *record = first_; record; record = Next(record))
            if (matches(static_cast<const T *>(record)))
                return record;
        return nullptr;
    }
    bool Contains(const void *wanted) const {
        return Find([wanted](const T *record) { return record == wanted; }) != nullptr;
    }

    void PushFront(T *record) {
        if constexpr (kCircular) {
            PushBack(record);
            first_ = record;
        } else {
            record->*NextLink = first_;
            first_ = record;
        }
    }
    void PushBack(T *record) {
        if constexpr (kCircular) {
            if (first_ == nullptr) {
                record->*NextLink = record;
                record->*PrevLink = record;
                first_ = record;
            } else {
                LinkBefore(record, first_);
            }
        } else {
            T **link = &first_;
            while (*link)
                link = &((*link)->*NextLink);
            record->*NextLink = nullptr;
            *link = record;
        }
    }
    // Links `record` in just after `after`, a record of this chain, or first when `after` is
    // null: a reader that remembers the last record it placed adds in order without a walk.
    void InsertAfter(T *after, T *record) {
        if (after == nullptr) {
            PushFront(record);
            return;
        }
        if constexpr (kCircular) {
            LinkBefore(record, after->*NextLink);
        } else {
            record->*NextLink = after->*NextLink;
            after->*NextLink = record;
        }
    }
    // Puts `record` before the first record that `compare(record_on_chain, record)` does not call
    // less (a negative result, as stricmp gives), or at the end when there is none; so a record
    // goes before those that compare equal to it.
    template <typename Compare> void InsertInOrder(T *record, Compare compare) {
        if constexpr (kCircular) {
            T *before = first_;
            while (before && compare(static_cast<const T *>(before), record) < 0)
                before = Next(before);
            if (before == nullptr) {
                PushBack(record);
            } else {
                LinkBefore(record, before);
                if (before == first_)
                    first_ = record;
            }
        } else {
            T **link = &first_;
            while (*link && compare(static_cast<const T *>(*link), record) < 0)
                link = &((*link)->*NextLink);
            record->*NextLink = *link;
            *link = record;
        }
    }

    // Takes `record` off the chain and clears its links; null when it was not on it.
    T *Remove(T *record) {
        if constexpr (kCircular) {
            if (!Contains(record))
                return nullptr;
            Unlink(record);
            return record;
        } else {
            T **link = &first_;
            while (*link && *link != record)
                link = &((*link)->*NextLink);
            if (*link == nullptr)
                return nullptr;
            *link = record->*NextLink;
        }
        record->*NextLink = nullptr;
        return record;
    }
    // Circle only: takes off `record`, which is on this chain, without looking for it, so that
    // a record that put itself on the chain when it was made leaves it when it goes at no cost
    // however long the chain is.
    void Unlink(T *record) {
        static_assert(kCircular, "only a circle knows what lies before a record");
        if (record->*NextLink == record) {
            first_ = nullptr;
        } else {
            (record->*PrevLink)->*NextLink = record->*NextLink;
            (record->*NextLink)->*PrevLink = record->*PrevLink;
            if (first_ == record)
                first_ = record->*NextLink;
        }
        record->*PrevLink = nullptr;
        record->*NextLink = nullptr;
    }
    T *PopFront() { return first_ ? Remove(first_) : nullptr; }
    // Circle only: the second record becomes the first and the first the last, with no link
    // changed, so that the oldest record of a bounded circle can be reused as its newest.
    void Rotate() {
        static_assert(kCircular, "only a circle turns");
        if (first_)
            first_ = first_->*NextLink;
    }

    // Takes every record at once, under the scheduler lock, and leaves this chain empty: a reader
    // in the other task finds either the whole chain or none of it, never one half freed. The
    // caller frees the records of the chain returned once the lock is gone.
    Chain TakeAll() {
        fw_lock_scheduler();
        T *taken = first_;
        first_ = nullptr;
        fw_unlock_scheduler();
        return Chain(taken);
    }

  private:
    explicit Chain(T *first) : first_(first) {}

    // Circle only: links `record` in just before `before`, a record of the chain.
    void LinkBefore(T *record, T *before) {
        T *previous = before->*PrevLink;
        record->*PrevLink = previous;
        record->*NextLink = before;
        previous->*NextLink = record;
        before->*PrevLink = record;
    }

    T *first_;
};

} // namespace pelkan
