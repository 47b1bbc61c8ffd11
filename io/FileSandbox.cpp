#include "io/FileSandbox.h"

#include "Platform/MemoryManager.h"

FileSandbox g_FileSandbox;

void PathList_Add(PathList* list, const char* path, bool prefix) {
    if (!list || !path) return;
    auto* entry = static_cast<PathListEntry*>(
        MemoryManager::AllocChecked(sizeof(PathListEntry), __FILE__, __LINE__, true));
    entry->path = MemoryManager::StrDup(path);
    entry->prefix = prefix;
    entry->next = list->head;
    list->head = entry;
}

void PathList_Clear(PathList* list) {
    while (list && list->head) {
        PathListEntry* e = list->head;
        list->head = e->next;
        MemoryManager::Free(e->path);
        MemoryManager::Free(e);
    }
}
