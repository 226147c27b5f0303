// NodeList: sentinels that point to themselves make insert and unlink a few
// pointer writes with no special case for an empty list or its ends.
#include "toolbox/list.h"

#include <cassert>
#include <cstdlib>

namespace {

// The record follows the link pair at an offset that suits any type.
constexpr size_t kRecordOffset =
    (sizeof(ListNode) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);

ListNode* NodeOf(const void* element) {
  return reinterpret_cast<ListNode*>(const_cast<char*>(static_cast<const char*>(element)) -
                                     kRecordOffset);
}

void* RecordOf(ListNode* node) { return reinterpret_cast<char*>(node) + kRecordOffset; }

bool IsTail(const ListNode* node) { return node->next == node; }
bool IsHead(const ListNode* node) { return node->prev == node; }

#ifndef NDEBUG
// Links of an element that is in no list: any walk through them faults at once.
ListNode* const kPoisonNext = reinterpret_cast<ListNode*>(0x100);
ListNode* const kPoisonPrev = reinterpret_cast<ListNode*>(0x122);
void Poison(ListNode* node) {
  node->next = kPoisonNext;
  node->prev = kPoisonPrev;
}
bool IsPoisoned(const ListNode* node) {
  return node->next == kPoisonNext && node->prev == kPoisonPrev;
}
uint32_t WalkCount(const NodeList* list) {
  uint32_t n = 0;
  for (const ListNode* p = list->head->next; !IsTail(p); p = p->next) ++n;
  return n;
}
#else
void Poison(ListNode*) {}
#endif

void LinkAfter(NodeList* list, ListNode* node, ListNode* before) {
  assert(IsPoisoned(node));  // linking an element twice corrupts both lists
  node->next = before->next;
  node->prev = before;
  before->next->prev = node;
  before->next = node;
  ++list->count;
}

void Unlink(NodeList* list, ListNode* node) {
  assert(!IsPoisoned(node));
  node->prev->next = node->next;
  node->next->prev = node->prev;
  Poison(node);
  --list->count;
}

void MakeEmpty(NodeList* list) {
  list->count = 0;
  list->head = &list->headNode;
  list->tail = &list->tailNode;
  list->headNode.prev = &list->headNode;
  list->headNode.next = &list->tailNode;
  list->tailNode.next = &list->tailNode;
  list->tailNode.prev = &list->headNode;
}

void FreeNode(ListNode* node) {
  Poison(node);
  std::free(node);
}

void FreeElements(NodeList* list) {
  ListNode* p = list->head->next;
  while (!IsTail(p)) {
    ListNode* next = p->next;
    FreeNode(p);
    p = next;
  }
}

}  // namespace

NodeList* ListCreate() {
  auto* list = static_cast<NodeList*>(std::malloc(sizeof(NodeList)));
  if (list) MakeEmpty(list);
  return list;
}

void* ListAllocElement(size_t size) {
  if (size > SIZE_MAX - kRecordOffset) return nullptr;  // the block size would wrap
  auto* node = static_cast<ListNode*>(std::malloc(kRecordOffset + size));
  if (!node) return nullptr;
  Poison(node);
  return RecordOf(node);
}

void ListFreeElement(void* element) { FreeNode(NodeOf(element)); }

void ListAppend(NodeList* list, void* element) {
  LinkAfter(list, NodeOf(element), list->tail->prev);
}

void ListInsertAfter(NodeList* list, void* element, void* after) {
  LinkAfter(list, NodeOf(element), after ? NodeOf(after) : list->head);
}

void* ListFirst(const NodeList* list) {
  ListNode* first = list->head->next;
  return IsTail(first) ? nullptr : RecordOf(first);
}

void* ListLast(const NodeList* list) {
  ListNode* last = list->tail->prev;
  return IsHead(last) ? nullptr : RecordOf(last);
}

void* ListNext(const void* element) {
  ListNode* next = NodeOf(element)->next;
  return IsTail(next) ? nullptr : RecordOf(next);
}

void* ListPrev(const void* element) {
  ListNode* prev = NodeOf(element)->prev;
  return IsHead(prev) ? nullptr : RecordOf(prev);
}

void ListUnlink(NodeList* list, void* element) { Unlink(list, NodeOf(element)); }

void* ListRemoveAfter(NodeList* list, void* after) {
  ListNode* node = (after ? NodeOf(after) : list->head)->next;
  if (IsTail(node)) return nullptr;
  Unlink(list, node);
  return RecordOf(node);
}

void ListClear(NodeList* list) {
  FreeElements(list);
  MakeEmpty(list);
}

void ListFree(NodeList* list) {
  if (!list) return;
  FreeElements(list);
  std::free(list);
}

void ListFreeWith(NodeList* list, void (*release)(void* element)) {
  if (!list) return;
  ListNode* p = list->head->next;
  while (!IsTail(p)) {
    ListNode* next = p->next;  // release frees p
    release(RecordOf(p));
    p = next;
  }
  std::free(list);
}

void ListSort(NodeList* list, int (*compare)(const void* a, const void* b)) {
  assert(WalkCount(list) == list->count);
  ListNode* tail = list->tail;
  ListNode* chain = list->head->next;
  if (chain == tail) return;  // an empty list gets no pass
  // While sorting, the chain is linked by next only and ends at the tail sentinel.
  for (size_t run = 1;; run *= 2) {
    ListNode* p = chain;
    ListNode** link = &chain;
    size_t merges = 0;
    while (p != tail) {
      ++merges;
      ListNode* q = p;
      size_t pSize = 0;
      while (pSize < run && q != tail) {
        q = q->next;
        ++pSize;
      }
      size_t qSize = run;
      while (pSize > 0 || (qSize > 0 && q != tail)) {
        ListNode* take;
        if (pSize == 0) {
          take = q, q = q->next, --qSize;
        } else if (qSize == 0 || q == tail || compare(RecordOf(p), RecordOf(q)) <= 0) {
          take = p, p = p->next, --pSize;
        } else {
          take = q, q = q->next, --qSize;
        }
        *link = take;
        link = &take->next;
      }
      p = q;
    }
    *link = tail;
    if (merges <= 1) break;
  }
  // Rebuild the previous links in one walk, the tail sentinel's included.
  ListNode* prev = list->head;
  prev->next = chain;
  for (ListNode* p = chain; p != tail; p = p->next) {
    p->prev = prev;
    prev = p;
  }
  tail->prev = prev;
}

uint32_t ListCount(const NodeList* list) { return list->count; }
