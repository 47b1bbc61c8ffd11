/*
 * Registers each proxy with the collector on construction; both free paths run the base class's
 * cleanup before Delete(1).
 */
#include "script/ScriptProxy.h"

ScriptProxy::ScriptProxy() {
    objectKind = kObjectKind_Proxy;
    ScriptObject_Register(this);
}

void ScriptProxy::Free(bool keepSmallMaps) {
    ScriptObject::Free(keepSmallMaps);
    Delete(1);
}

void ScriptProxy::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    ScriptObject::FreeWithContext(keepSmallMaps, context);
    Delete(1);
}
