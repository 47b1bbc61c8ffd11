// A gain that moves linearly to a target over a number of milliseconds of the steady clock. Fades in progress sit
// in one list that the library tick advances; each owner takes its fade out of the list before it dies.
#pragma once

#include <cstdint>

class GainFade {
  public:
    explicit GainFade(float value = 1.0f) : m_current(value), m_start(value), m_target(value) {}
    ~GainFade();
    GainFade(const GainFade&) = delete;
    GainFade& operator=(const GainFade&) = delete;

    float GetValue() const { return m_current; }
    float GetTarget() const { return m_target; }
    // Below 1 ms the value is set at once and any fade in progress ends; otherwise a fade from the current value.
    void Start(float target, int64_t milliseconds);
    // Moves the value to where the fade stands now; false once it has landed on its target.
    bool Update();

  private:
    float m_current;
    float m_start;
    float m_target;
    float m_change = 0.0f;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    float m_inverseDuration = 0.0f;
};

// Advances every fade of the list and drops the ones that reached their targets.
void GainFade_UpdateAll();
// Takes every entry of the fade out of the list.
void GainFade_Remove(GainFade* fade);
// Number of entries of the list (tests).
int32_t GainFade_ActiveCount();
bool GainFade_IsActive(const GainFade* fade);
// Empties the list.
void GainFade_Clear();
