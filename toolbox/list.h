// NodeList: the one container of Zovek. A doubly linked list with a head and a
// tail sentinel that point to themselves; every element is one allocation, its
// link pair in front of the caller's record. Callers hold only record pointers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListNode {
  ListNode* next;
  ListNode* prev;
};

struct NodeList {
  uint32_t count;
  ListNode* head;  // -> headNode; headNode.prev == &headNode
  ListNode* tail;  // -> tailNode; tailNode.next == &tailNode
  ListNode headNode;
  ListNode tailNode;
};

// An empty list, or none when memory is exhausted.
NodeList* ListCreate();
// A block for one record of `size` bytes (not cleared), or none. The record is
// placed at an offset aligned for any type.
void* ListAllocElement(size_t size);
// Releases an element that is not linked.
void ListFreeElement(void* element);
// Links an element that is in no list at the end of list; the list owns it then.
void ListAppend(NodeList* list, void* element);
// The first record of list, or none when it is empty.
void* ListFirst(const NodeList* list);
// The record after a linked element, or none at the end.
void* ListNext(const void* element);
// Takes element out of the list; it is not freed.
void ListUnlink(NodeList* list, void* element);
// Frees every element and the header. Accepts none.
void ListFree(NodeList* list);
// Calls release once per element, first to last (the successor is read before
// the call, release frees the element), then frees the header.
void ListFreeWith(NodeList* list, void (*release)(void* element));
// The number of linked elements.
uint32_t ListCount(const NodeList* list);
