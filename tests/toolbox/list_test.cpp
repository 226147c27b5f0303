// NodeList: links, counts and the sentinel ends.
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

// "text id" of every record in list order.
std::string Forward(const NodeList* list) {
  std::string out;
  for (auto* p = static_cast<Item*>(ListFirst(list)); p; p = static_cast<Item*>(ListNext(p)))
    out += std::string(p->text) + std::to_string(p->id) + " ";
  return out;
}

// The links in both directions must agree with the count: forward through
// the records, backward through the nodes from the tail sentinel.
void ExpectConsistent(const NodeList* list) {
  uint32_t forward = 0, backward = 0;
  for (void* p = ListFirst(list); p; p = ListNext(p)) ++forward;
  for (const ListNode* n = list->tail->prev; n != list->head; n = n->prev) {
    ASSERT_EQ(n->next->prev, n);
    ++backward;
  }
  EXPECT_EQ(forward, ListCount(list));
  EXPECT_EQ(backward, ListCount(list));
}

}  // namespace

TEST(NodeList, NewListIsEmptyAndOneElementHasNoNeighbours) {
  NodeList* list = ListCreate();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListFirst(list), nullptr);
  EXPECT_EQ(ListCount(list), 0u);
  EXPECT_EQ(list->headNode.prev, &list->headNode);
  EXPECT_EQ(list->tailNode.next, &list->tailNode);
  EXPECT_EQ(list->headNode.next, &list->tailNode);

  Item* a = NewItem("a", 0);
  ListAppend(list, a);
  EXPECT_EQ(ListFirst(list), a);
  EXPECT_EQ(ListNext(a), nullptr);
  EXPECT_EQ(ListCount(list), 1u);
  ExpectConsistent(list);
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
  EXPECT_EQ(Forward(list), "a0 c2 ");
  ExpectConsistent(list);

  // The ends too: unlinking first and last leaves the list empty and sound.
  void* first = ListFirst(list);
  ListUnlink(list, first);
  ListFreeElement(first);
  void* last = ListFirst(list);
  ListUnlink(list, last);
  ListFreeElement(last);
  EXPECT_EQ(ListFirst(list), nullptr);
  EXPECT_EQ(ListCount(list), 0u);
  ExpectConsistent(list);
  ListFree(list);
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
  ListFree(nullptr);  // accepted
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
