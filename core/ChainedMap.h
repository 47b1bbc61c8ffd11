// Chained hash map whose nodes own their objects (the instance id table). A fixed power-of-two number of
// buckets {first, last}; nodes {link (previous), next, key, object}; the bucket of a key is key & mask.
// Within a bucket nodes keep the order they were added in.
#pragma once

#include <cstdint>

#include "core/MemoryManager.h"

template <typename T> class ChainedMap {
  public:
    struct Node {
        Node* link;  // previous node of the bucket
        Node* next;
        int32_t key;
        T* object;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    Bucket* buckets = nullptr;
    int32_t mask = 0;
    int32_t count = 0;

    // bucketCount is rounded up to a power of two (at least 1).
    explicit ChainedMap(int32_t bucketCount = 512) {
        int32_t n = 1;
        while (n < bucketCount && n < (1 << 30))
            n <<= 1;
        buckets = static_cast<Bucket*>(
            MemoryManager::AllocChecked(sizeof(Bucket) * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
        mask = buckets ? n - 1 : -1;
    }
    // Frees the nodes and buckets; the objects are left to their owners (Clear deletes them).
    ~ChainedMap() {
        for (int32_t b = 0; b <= mask; ++b) {
            for (Node* n = buckets[b].first; n;) {
                Node* next = n->next;
                MemoryManager::Free(n);
                n = next;
            }
        }
        MemoryManager::Free(buckets);
    }
    ChainedMap(const ChainedMap&) = delete;
    ChainedMap& operator=(const ChainedMap&) = delete;

    // First node of key or null.
    Node* FindNode(int32_t key) const {
        if (mask < 0)
            return nullptr;
        for (Node* n = buckets[key & mask].first; n; n = n->next)
            if (n->key == key)
                return n;
        return nullptr;
    }
    T* Find(int32_t key) const {
        Node* n = FindNode(key);
        return n ? n->object : nullptr;
    }

    // Appends a node at the end of the key's bucket. False when no node could be had.
    bool Add(int32_t key, T* object) {
        if (mask < 0)
            return false;
        Node* n = static_cast<Node*>(MemoryManager::AllocChecked(sizeof(Node), __FILE__, __LINE__, true));
        if (n == nullptr)
            return false;
        Bucket& b = buckets[key & mask];
        n->key = key;
        n->object = object;
        n->link = b.last;
        n->next = nullptr;
        if (b.last)
            b.last->next = n;
        else
            b.first = n;
        b.last = n;
        ++count;
        return true;
    }

    // Unlinks and frees the node; the object is not deleted.
    void RemoveNode(Node* n) {
        Bucket& b = buckets[n->key & mask];
        if (n->link)
            n->link->next = n->next;
        else
            b.first = n->next;
        if (n->next)
            n->next->link = n->link;
        else
            b.last = n->link;
        MemoryManager::Free(n);
        --count;
    }
    // Removes the first node of key; returns its object (not deleted) or null.
    T* Remove(int32_t key) {
        Node* n = FindNode(key);
        if (n == nullptr)
            return nullptr;
        T* object = n->object;
        RemoveNode(n);
        return object;
    }

    // The node of key that holds object, or null.
    Node* FindEntry(int32_t key, const T* object) const {
        if (mask < 0)
            return nullptr;
        for (Node* n = buckets[key & mask].first; n; n = n->next)
            if (n->key == key && n->object == object)
                return n;
        return nullptr;
    }
    bool Holds(int32_t key, const T* object) const { return FindEntry(key, object) != nullptr; }

    // Removes the node of key that holds object, when there is one; the object is not deleted. Two objects may
    // share a key (Add appends), so the one leaving takes its own node, not the first of its key.
    bool RemoveEntry(int32_t key, const T* object) {
        Node* n = FindEntry(key, object);
        if (n == nullptr)
            return false;
        RemoveNode(n);
        return true;
    }

    // Deletes every owned object (through its virtual destructor) and every node, from the last bucket
    // down to the first.
    void Clear() {
        for (int32_t b = mask; b >= 0; --b) {
            Node* n = buckets[b].first;
            buckets[b].first = nullptr;
            buckets[b].last = nullptr;
            while (n) {
                Node* next = n->next;
                delete n->object;
                MemoryManager::Free(n);
                --count;
                n = next;
            }
        }
    }

    // Calls fn(key, object) for every node, bucket by bucket.
    template <typename Fn> void ForEach(Fn&& fn) const {
        for (int32_t b = 0; b <= mask; ++b)
            for (Node* n = buckets[b].first; n; n = n->next)
                fn(n->key, n->object);
    }
};
