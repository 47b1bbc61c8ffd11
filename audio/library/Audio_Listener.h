// The single listener: position, velocity, orientation and master gain. Setters store and mark a change; the tick
// passes changes to the core.
#pragma once

#include <cstdint>

class AudioListener {
  public:
    float GetGain() const { return m_gain; }
    // Stores and sets the core's listener gain at once.
    void SetGain(float gain);
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // With a current context: position, velocity and orientation into the core, then the change is cleared.
    void Update();

    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float at[3] = {0, 0, -1};
    float up[3] = {0, 0, 1};
    uint8_t changed = 1;

  private:
    float m_gain = 1.0f;
};
