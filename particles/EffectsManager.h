#pragma once
// The manager of layer filters and effects as the step uses it.

class EffectsManager {
  public:
    // The effects' per-step work.
    static void Step();
};
