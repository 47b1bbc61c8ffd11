#pragma once
// The loader of texture pages and texture groups as the draw uses it.

class TextureLoadManager {
  public:
    // The per-frame update: finished loads are applied.
    static void Update();
};
