#include "graphics/RenderStateManager.h"

// No render states exist without the graphics back end: the stack holds nothing.
void RenderStateManager::PushState() {}
void RenderStateManager::PopState() {}
void RenderStateManager::MarkAllDirty() {}
void RenderStateManager::ApplyStates() {}
