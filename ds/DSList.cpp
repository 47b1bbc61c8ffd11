#include "ds/DSList.h"

DSList::~DSList() {
    for (RValue& v : items) RValue_Free(&v);
}

void DSList::Add(const RValue* value) {
    RValue copy = RValue_Undefined();
    RValue_Copy(&copy, value);
    items.push_back(copy);
}

// The ds_list table is not built yet: no list id names a list.
DSList* DSList_Get(int32_t /*id*/) { return nullptr; }
