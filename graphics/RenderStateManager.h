#pragma once
// The single holder of the render states and their stack.

class RenderStateManager {
public:
    static void PushState();
    static void PopState();
    // Marks every render and sampler state dirty.
    static void MarkAllDirty();
    // Applies the dirty states to the device.
    static void ApplyStates();
};
