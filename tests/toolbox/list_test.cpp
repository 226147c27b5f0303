// NodeList: links, counts, the sentinel ends and the stable merge sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/list.h"
#include "toolbox/text.h"

namespace {

struct Item {
  char text[16];
  int id;
};

Item* NewItem(const char* text, int id) {
  auto* item = static_cast<Item*>(ListAllocElement(sizeof(Item)));
  EXPECT_NE(item, nullptr);
  CopyBounded(item->text, text, sizeof item->text);
  item->id = id;
  return item;
}

NodeList* ListOf(const std::vector<std::string>& texts) {
  NodeList* list = ListCreate();
  int id = 0;
  for (const auto& t : texts) ListAppend(list, NewItem(t.c_str(), id++));
  return list;
}

// "text id" of every record, walked from the first or from the last.
std::vector<std::string> Walk(const NodeList* list, bool backward) {
  std::vector<std::string> out;
  for (auto* p = static_cast<Item*>(backward ? ListLast(list) : ListFirst(list)); p;
       p = static_cast<Item*>(backward ? ListPrev(p) : ListNext(p)))
    out.push_back(std::string(p->text) + std::to_string(p->id));
  return out;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += i + " ";
  return out;
}

std::string Forward(const NodeList* list) { return Joined(Walk(list, false)); }
std::string Backward(const NodeList* list) { return Joined(Walk(list, true)); }

// The walk in both directions must agree with the count.
void ExpectConsistent(const NodeList* list) {
  uint32_t forward = 0, backward = 0;
  for (void* p = ListFirst(list); p; p = ListNext(p)) ++forward;
  for (void* p = ListLast(list); p; p = ListPrev(p)) ++backward;
  EXPECT_EQ(forward, ListCount(list));
  EXPECT_EQ(backward, ListCount(list));
}

int CompareText(const void* a, const void* b) {
  return CompareNoCase(static_cast<const Item*>(a)->text, static_cast<const Item*>(b)->text);
}

}  // namespace

TEST(NodeList, NewListIsEmptyAndOneElementHasNoNeighbours) {
  NodeList* list = ListCreate();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListFirst(list), nullptr);
  EXPECT_EQ(ListLast(list), nullptr);
  EXPECT_EQ(ListCount(list), 0u);
  EXPECT_EQ(list->headNode.prev, &list->headNode);
  EXPECT_EQ(list->tailNode.next, &list->tailNode);
  EXPECT_EQ(list->headNode.next, &list->tailNode);

  Item* a = NewItem("a", 0);
  ListAppend(list, a);
  EXPECT_EQ(ListFirst(list), a);
  EXPECT_EQ(ListLast(list), a);
  EXPECT_EQ(ListNext(a), nullptr);
  EXPECT_EQ(ListPrev(a), nullptr);
  EXPECT_EQ(ListCount(list), 1u);
  ListFree(list);
}

TEST(NodeList, RecordIsAlignedForAnyType) {
  for (size_t size : {1, 3, 8, 17, 100}) {
    void* e = ListAllocElement(size);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(std::max_align_t), 0u) << size;
    ListFreeElement(e);
  }
  EXPECT_EQ(ListAllocElement(SIZE_MAX), nullptr);  // no wrapped, too small block
}

TEST(NodeList, UnlinkMiddleJoinsNeighbours) {
  NodeList* list = ListOf({"a", "b", "c"});
  void* middle = ListNext(ListFirst(list));
  ListUnlink(list, middle);
  ListFreeElement(middle);
  EXPECT_EQ(ListCount(list), 2u);
  EXPECT_EQ(ListPrev(ListLast(list)), ListFirst(list));
  EXPECT_EQ(Forward(list), "a0 c2 ");
  ExpectConsistent(list);

  // The ends too: unlinking first and last leaves the list empty and sound.
  void* first = ListFirst(list);
  ListUnlink(list, first);
  ListFreeElement(first);
  void* last = ListLast(list);
  ListUnlink(list, last);
  ListFreeElement(last);
  EXPECT_EQ(ListFirst(list), nullptr);
  EXPECT_EQ(ListLast(list), nullptr);
  EXPECT_EQ(ListCount(list), 0u);
  ListFree(list);
}

TEST(NodeList, InsertAfterAndRemoveAfter) {
  NodeList* list = ListOf({"b"});
  Item* b = static_cast<Item*>(ListFirst(list));
  ListInsertAfter(list, NewItem("a", 1), nullptr);  // front
  ListInsertAfter(list, NewItem("c", 2), b);        // after b, at the end
  ListInsertAfter(list, NewItem("x", 3), b);        // between b and c
  EXPECT_EQ(Forward(list), "a1 b0 x3 c2 ");
  EXPECT_EQ(Backward(list), "c2 x3 b0 a1 ");
  ExpectConsistent(list);

  auto* removed = static_cast<Item*>(ListRemoveAfter(list, b));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->id, 3);
  ListFreeElement(removed);
  removed = static_cast<Item*>(ListRemoveAfter(list, nullptr));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->id, 1);
  ListFreeElement(removed);
  EXPECT_EQ(ListRemoveAfter(list, ListLast(list)), nullptr);  // nothing after the last
  EXPECT_EQ(Forward(list), "b0 c2 ");
  EXPECT_EQ(ListCount(list), 2u);
  ExpectConsistent(list);

  ListClear(list);
  EXPECT_EQ(ListCount(list), 0u);
  EXPECT_EQ(ListRemoveAfter(list, nullptr), nullptr);
  ListAppend(list, NewItem("z", 9));  // a cleared list is usable again
  EXPECT_EQ(Forward(list), "z9 ");
  ListFree(list);
  ListFree(nullptr);
}

namespace {
std::vector<int> released;
void Release(void* element) {
  released.push_back(static_cast<Item*>(element)->id);
  ListFreeElement(element);
}
}  // namespace

TEST(NodeList, FreeWithReleasesEachFirstToLast) {
  released.clear();
  ListFreeWith(ListOf({"a", "b", "c"}), Release);
  EXPECT_EQ(released, (std::vector<int>{0, 1, 2}));
}

TEST(NodeList, SortIsStableAndRelinksBothWays) {
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::string forward;
  } cases[] = {
      {"empty", {}, ""},
      {"one", {"x"}, "x0 "},
      {"equal keys keep order", {"b", "A", "a", "B"}, "A1 a2 b0 B3 "},
      {"reversed odd length", {"e", "d", "c", "b", "a"}, "a4 b3 c2 d1 e0 "},
      {"already sorted", {"a", "b", "c", "d", "e", "f", "g", "h"}, "a0 b1 c2 d3 e4 f5 g6 h7 "},
      {"runs of duplicates", {"b", "a", "b", "a", "c", "a"}, "a1 a3 a5 b0 b2 c4 "},
  };
  for (const auto& c : cases) {
    NodeList* list = ListOf(c.input);
    ListSort(list, CompareText);
    EXPECT_EQ(Forward(list), c.forward) << c.name;
    std::vector<std::string> forward = Walk(list, false);
    std::vector<std::string> backward = Walk(list, true);
    EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend())) << c.name;
    EXPECT_EQ(ListCount(list), c.input.size()) << c.name;
    ExpectConsistent(list);
    ListFree(list);
  }
}

TEST(NodeList, SortOfManyMatchesStableSort) {
  // Sizes around powers of two exercise the short last runs of every pass.
  for (int n : {2, 3, 31, 32, 33, 1000}) {
    NodeList* list = ListCreate();
    std::vector<std::pair<int, int>> expected;
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      char key[4] = {static_cast<char>('a' + (x >> 16) % 7), 0};
      ListAppend(list, NewItem(key, i));
      expected.push_back({key[0], i});
    }
    ListSort(list, CompareText);
    std::stable_sort(expected.begin(), expected.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> got;
    for (auto* p = static_cast<Item*>(ListFirst(list)); p; p = static_cast<Item*>(ListNext(p)))
      got.push_back({p->text[0], p->id});
    EXPECT_EQ(got, expected) << n;
    ExpectConsistent(list);
    ListFree(list);
  }
}

#ifndef NDEBUG
// Debug builds poison the links of elements that are in no list.
TEST(NodeListDeathTest, MisuseOfUnlinkedElementsShowsAtOnce) {
  EXPECT_DEATH(
      {
        NodeList* list = ListCreate();
        void* e = ListAllocElement(sizeof(int));
        ListAppend(list, e);
        ListAppend(list, e);  // linked twice
      },
      "");
  EXPECT_DEATH(
      {
        NodeList* list = ListOf({"a", "b"});
        void* first = ListFirst(list);
        ListUnlink(list, first);
        void* volatile next = ListNext(first);  // walking from an element taken out
        (void)next;
      },
      "");
}
#endif
