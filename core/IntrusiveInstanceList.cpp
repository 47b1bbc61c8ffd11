/*
 * Relinks nodes in place and allocates nothing; the circular head spares a special case for an
 * empty list or an end node.
 */
#include "core/IntrusiveInstanceList.h"

IntrusiveInstanceList g_InstanceList;

bool InstanceList_MoveToEnd(IntrusiveInstanceList& list, IntrusiveInstanceNode* node) {
    const bool wasOnList = node->list != nullptr;
    if (wasOnList) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->next = node;
    node->prev = node;
    node->list = nullptr;
    if (list.head.prev != node) {
        IntrusiveInstanceNode* last = list.head.prev;
        // In an empty list this is the head itself, so last->next sets head.next.
        node->prev = last;
        node->next = &list.head;
        last->next = node;
        list.head.prev = node;
        node->list = &list;
    }
    return wasOnList;
}

bool InstanceList_MoveToEnd(IntrusiveInstanceNode* node) { return InstanceList_MoveToEnd(g_InstanceList, node); }
