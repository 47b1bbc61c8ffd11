#pragma once
// A hidden object (object kind 7) that stands in the collector for engine data holding script values: a layer's
// scripts, a camera's, a data structure's slots. The class that derives from it marks that data in its Mark, and
// roots itself where the data lives longer than any script reference to it; once nothing marks it the collector
// frees it, memory and all.
#include "script/ScriptObject.h"

class ScriptProxy : public ScriptObject {
  public:
    // Registers the proxy with the collector (not in the root set).
    ScriptProxy();
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
};
