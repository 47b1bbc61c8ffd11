// Growable array of pointers with a virtual element release: the plain class only clears an element,
// the owning class frees it with the memory manager first; subclasses (the room lists) destroy theirs.
#pragma once

#include <cstdint>

class PointerArray {
  public:
    uint64_t count = 0;
    void** items = nullptr;

    PointerArray() = default;
    virtual ~PointerArray();
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    // Releases element i (i < count and storage present); returns whether it released one.
    virtual bool ReleaseElement(uint64_t i);

    // Releases the dropped elements (in index order), resizes, zeroes new elements; 0 frees the storage.
    // False when the storage could not be grown (the array is unchanged).
    bool SetLength(uint64_t n);
    // Releases every element, frees the storage, count 0.
    void Clear();

    void* Get(uint64_t i) const { return i < count ? items[i] : nullptr; }
};

class OwningPointerArray : public PointerArray {
  public:
    OwningPointerArray() = default;
    ~OwningPointerArray() override;
    // Frees element i with the memory manager, then clears it.
    bool ReleaseElement(uint64_t i) override;
};
