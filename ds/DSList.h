#pragma once
// Script lists (ds_list) as other subsystems hand results into them.
//
//   if (DSList* list = DSList_Get(id)) list->Add(&value);   // appends a copy
#include <cstdint>
#include <vector>

#include "script/RValue.h"

class DSList {
  public:
    DSList() = default;
    ~DSList();
    DSList(const DSList&) = delete;
    DSList& operator=(const DSList&) = delete;

    // Appends a copy of the value.
    void Add(const RValue* value);
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    const RValue* At(int32_t i) const { return i >= 0 && i < Count() ? &items[i] : nullptr; }

  private:
    std::vector<RValue> items;
};

// The list with that id in the ds_list table, or null.
DSList* DSList_Get(int32_t id);
