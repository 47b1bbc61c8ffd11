#pragma once
// The single holder of the render states and their stack.

class RenderStateManager {
public:
    static void PushState();
    static void PopState();
};
