#include "common/chain.h"
#include "common/text_helpers.h"
#include "tests/support/phone_fixture.h"

#include <deque>
#include <string>
#include <vector>

namespace {

using pelkan::Chain;

struct Entry {
    const char *name;
    Entry *next = nullptr;
    Entry *prev = nullptr;
};

using Line = Chain<Entry, &Entry::next>;
using Circle = Chain<Entry, &Entry::next, &Entry::prev>;

// A global chain needs no constructor to run: the image may be loaded by a firmware that runs
// none.
constinit Line global_line;
constinit Circle global_circle;

int ByName(const Entry *a, const Entry *b) {
    return pelkan::stricmp(a->name, b->name);
}

// The names from the first record on, walked as every user walks a chain.
template <typename C> std::string Names(const C &chain) {
    std::string names;
    for (Entry *e = chain.First(); e; e = chain.Next(e))
        names += std::string(names.empty() ? "" : " ") + e->name;
    return names;
}

// The links themselves, checked against the shape: a null end, or a circle whose every step back
// undoes the step forward.
template <typename C> void ExpectWellLinked(const C &chain) {
    Entry *first = chain.First();
    if (first == nullptr)
        return;
    int count = chain.Count();
    Entry *e = first;
    for (int i = 1; i < count; ++i)
        e = e->next;
    EXPECT_EQ(chain.Last(), e);
    if constexpr (C::kCircular) {
        EXPECT_EQ(e->next, first);
        EXPECT_EQ(first->prev, e);
        for (Entry *step = first; step; step = chain.Next(step))
            EXPECT_EQ(step->next->prev, step);
    } else {
        EXPECT_EQ(e->next, nullptr);
    }
}

template <typename C> class ChainTest : public testing_support::PhoneTest {
  protected:
    // One record per name, by name.
    Entry *Get(const char *name) {
        for (Entry &e : entries_)
            if (std::string(e.name) == name)
                return &e;
        entries_.push_back(Entry{name});
        return &entries_.back();
    }

  private:
    std::deque<Entry> entries_;
};

using Shapes = ::testing::Types<Line, Circle>;
TYPED_TEST_SUITE(ChainTest, Shapes);

TYPED_TEST(ChainTest, EveryWayOfLinkingKeepsTheOrderItPromises) {
    struct Step {
        char op; // f front, b back, o in order, r remove, p pop, n next to `behind`
        const char *name;
        const char *after;
        const char *behind = nullptr; // for n: the record it goes behind, or none (first)
    };
    struct Case {
        const char *title;
        std::vector<Step> steps;
    } cases[] = {
        {"front", {{'f', "a", "a"}, {'f', "b", "b a"}, {'f', "c", "c b a"}}},
        {"back", {{'b', "a", "a"}, {'b', "b", "a b"}, {'f', "z", "z a b"}, {'b', "c", "z a b c"}}},
        // Before the first that is not less, whatever the letter case: equals go newest first.
        {"in order",
         {{'o', "b", "b"},
          {'o', "a", "a b"},
          {'o', "A", "A a b"},
          {'o', "c", "A a b c"},
          {'o', "B", "A a B b c"}}},
        {"remove",
         {{'b', "a", "a"},
          {'b', "b", "a b"},
          {'b', "c", "a b c"},
          {'r', "b", "a c"},
          {'r', "a", "c"},
          {'r', "c", ""},
          {'b', "a", "a"}}},
        {"pop", {{'b', "a", "a"}, {'b', "b", "a b"}, {'p', "a", "b"}, {'p', "b", ""}}},
        // Behind a record the caller holds: the only one, the last, one in the middle, or none.
        {"next to",
         {{'n', "a", "a"},
          {'n', "b", "a b", "a"},
          {'n', "d", "a b d", "b"},
          {'n', "c", "a b c d", "b"},
          {'n', "z", "z a b c d"},
          {'b', "e", "z a b c d e"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TypeParam chain;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(std::string(1, step.op) + " " + step.name);
            Entry *e = this->Get(step.name);
            switch (step.op) {
            case 'f':
                chain.PushFront(e);
                break;
            case 'b':
                chain.PushBack(e);
                break;
            case 'o':
                chain.InsertInOrder(e, ByName);
                break;
            case 'r':
                EXPECT_EQ(chain.Remove(e), e);
                EXPECT_EQ(e->next, nullptr);
                break;
            case 'p':
                EXPECT_EQ(chain.PopFront(), e);
                break;
            case 'n':
                chain.InsertAfter(step.behind ? this->Get(step.behind) : nullptr, e);
                break;
            }
            EXPECT_EQ(Names(chain), step.after);
            ExpectWellLinked(chain);
            EXPECT_EQ(chain.IsEmpty(), std::string(step.after).empty());
        }
        while (chain.PopFront()) {
        }
    }
}

TYPED_TEST(ChainTest, LookupsFindWhatIsThereAndNothingElse) {
    TypeParam chain;
    EXPECT_EQ(chain.First(), nullptr);
    EXPECT_EQ(chain.Last(), nullptr);
    EXPECT_EQ(chain.Count(), 0);
    EXPECT_EQ(chain.At(0), nullptr);
    EXPECT_EQ(chain.PopFront(), nullptr);
    for (const char *name : {"a", "b", "c"})
        chain.PushBack(this->Get(name));
    EXPECT_EQ(chain.Count(), 3);
    EXPECT_EQ(chain.At(0), this->Get("a"));
    EXPECT_EQ(chain.At(2), this->Get("c"));
    EXPECT_EQ(chain.At(3), nullptr);
    EXPECT_EQ(chain.At(-1), nullptr);
    EXPECT_EQ(chain.Find([](const Entry *e) { return e->name[0] > 'a'; }), this->Get("b"));
    EXPECT_EQ(chain.Find([](const Entry *) { return false; }), nullptr);
    EXPECT_TRUE(chain.Contains(this->Get("c")));
    Entry *stranger = this->Get("x");
    EXPECT_FALSE(chain.Contains(stranger));
    // A record that is not on the chain is not taken off it, and the chain stays as it was.
    EXPECT_EQ(chain.Remove(stranger), nullptr);
    EXPECT_EQ(Names(chain), "a b c");
    ExpectWellLinked(chain);
    while (chain.PopFront()) {
    }
}

TYPED_TEST(ChainTest, TakingAllLeavesTheChainEmptyAndHandsOverEveryRecord) {
    TypeParam chain;
    for (const char *name : {"a", "b", "c"})
        chain.PushBack(this->Get(name));
    TypeParam taken = chain.TakeAll();
    EXPECT_TRUE(chain.IsEmpty());
    EXPECT_EQ(Names(taken), "a b c");
    ExpectWellLinked(taken);
    EXPECT_EQ(this->kernel().LockDepth(), 0);
    // What was taken is freed one by one; the emptied chain takes new records as before.
    std::string freed;
    while (Entry *e = taken.PopFront())
        freed += e->name;
    EXPECT_EQ(freed, "abc");
    chain.PushBack(this->Get("d"));
    EXPECT_EQ(Names(chain), "d");
    EXPECT_TRUE(chain.TakeAll().PopFront() == this->Get("d"));
    EXPECT_TRUE(TypeParam().TakeAll().IsEmpty());
    EXPECT_EQ(this->kernel().LockDepth(), 0);
    EXPECT_TRUE(global_line.IsEmpty());
    EXPECT_TRUE(global_circle.IsEmpty());
}

// A record unlinked from anywhere in the circle, the first and the only one included, leaves the
// others in their order and itself with no links.
TEST(CircleTest, UnlinkingTakesAnyRecordOffAndKeepsTheRestInOrder) {
    struct Case {
        const char *unlinked; // in this order
        const char *left;
    } cases[] = {
        {"a", "b c d"}, {"b", "a c d"}, {"d", "a b c"}, {"abcd", ""}, {"dcba", ""}, {"bd", "a c"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.unlinked);
        Entry records[] = {{"a"}, {"b"}, {"c"}, {"d"}};
        Circle circle;
        for (Entry &e : records)
            circle.PushBack(&e);
        for (const char *name = test.unlinked; *name; ++name) {
            Entry *e = &records[*name - 'a'];
            circle.Unlink(e);
            EXPECT_EQ(e->next, nullptr);
            EXPECT_EQ(e->prev, nullptr);
            ExpectWellLinked(circle);
        }
        EXPECT_EQ(Names(circle), test.left);
        while (circle.PopFront()) {
        }
    }
}

TEST(CircleTest, TurningMakesTheFirstRecordTheLastWithoutRelinking) {
    Entry a{"a"}, b{"b"}, c{"c"};
    Circle circle;
    circle.Rotate();
    EXPECT_TRUE(circle.IsEmpty());
    for (Entry *e : {&a, &b, &c})
        circle.PushBack(e);
    circle.Rotate();
    EXPECT_EQ(Names(circle), "b c a");
    ExpectWellLinked(circle);
    EXPECT_EQ(a.next, &b);
    circle.Rotate();
    circle.Rotate();
    EXPECT_EQ(Names(circle), "a b c");
    while (circle.PopFront()) {
    }
}

} // namespace
