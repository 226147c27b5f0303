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

void* ListFirst(const NodeList* list) {
  ListNode* first = list->head->next;
  return IsTail(first) ? nullptr : RecordOf(first);
}

void* ListNext(const void* element) {
  ListNode* next = NodeOf(element)->next;
  return IsTail(next) ? nullptr : RecordOf(next);
}

void ListUnlink(NodeList* list, void* element) { Unlink(list, NodeOf(element)); }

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

uint32_t ListCount(const NodeList* list) { return list->count; }
