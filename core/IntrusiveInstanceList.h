// The intrusive list of instances: each instance carries a node {next, previous, list it is on}; the list
// is circular through its own head node (head.next = first, head.prev = last).
#pragma once

struct IntrusiveInstanceList;

struct IntrusiveInstanceNode {
    IntrusiveInstanceNode* next = this;
    IntrusiveInstanceNode* prev = this;
    IntrusiveInstanceList* list = nullptr;
};

struct IntrusiveInstanceList {
    IntrusiveInstanceNode head;  // head.next is the first node, head.prev the last
    IntrusiveInstanceList() = default;
    IntrusiveInstanceList(const IntrusiveInstanceList&) = delete;
    IntrusiveInstanceList& operator=(const IntrusiveInstanceList&) = delete;

    IntrusiveInstanceNode* First() const { return head.next == &head ? nullptr : head.next; }
    IntrusiveInstanceNode* Last() const { return head.prev == &head ? nullptr : head.prev; }
    IntrusiveInstanceNode* Next(const IntrusiveInstanceNode* n) const { return n->next == &head ? nullptr : n->next; }
};

// The global list of instances.
extern IntrusiveInstanceList g_InstanceList;

// Moves node to the end of list (unlinking it first when it is on the list); returns whether it was on
// the list before.
bool InstanceList_MoveToEnd(IntrusiveInstanceList& list, IntrusiveInstanceNode* node);
// The same on the global list.
bool InstanceList_MoveToEnd(IntrusiveInstanceNode* node);
