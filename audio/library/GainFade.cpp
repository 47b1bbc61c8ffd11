/*
 * Moves gains along straight lines in time. Start records the line and links the fade into a
 * shared list, and GainFade_UpdateAll evaluates each linked fade and unlinks those that have
 * landed. The list has no lock, so its users must not run at the same time.
 */
#include "audio/library/GainFade.h"

#include "audio/library/HostServices.h"

namespace {

struct FadeNode {
    FadeNode* next;
    GainFade* fade;
};
FadeNode* s_active = nullptr;  // newest first

}  // namespace

GainFade::~GainFade() { GainFade_Remove(this); }

void GainFade::Start(float target, int64_t milliseconds) {
    // Dropping the old entry first keeps a fade in the list at most once, even when it is
    // restarted midway.
    GainFade_Remove(this);
    m_target = target;
    const int64_t now = SteadyClock_NowNs();
    if (milliseconds < 1) {
        m_current = target;
        m_endTime = now;
        return;
    }
    m_start = m_current;
    m_change = target - m_start;
    m_startTime = now;
    const int64_t duration = milliseconds * 1000000;
    m_endTime = now + duration;
    // From 0.2 to 1.0 over 100 ms the change is 0.8; after 25 ms t is 0.25 and the value 0.4.
    m_inverseDuration = 1.0f / float(duration);
    s_active = new FadeNode{s_active, this};
}

bool GainFade::Update() {
    const int64_t now = SteadyClock_NowNs();
    if (now < m_endTime) {
        float t = float(now - m_startTime) * m_inverseDuration;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        m_current = t * m_change + m_start;
        // With an infinite end (a gain beyond the floats) that is NaN; every value on the way is infinite.
        if (!(m_current == m_current)) m_current = t > 0.0f && m_target > m_start ? m_target : m_start;
        return true;
    }
    // The target is assigned directly, so the landing is exact and free of rounding error.
    m_current = m_target;
    return false;
}

void GainFade_UpdateAll() {
    // Holding the link rather than the node lets the head and later entries be removed the same
    // way. Only nodes are deleted, as the fades belong to their owners.
    FadeNode** link = &s_active;
    while (FadeNode* n = *link) {
        if (n->fade->Update()) {
            link = &n->next;
        } else {
            *link = n->next;
            delete n;
        }
    }
}

void GainFade_Remove(GainFade* fade) {
    FadeNode** link = &s_active;
    while (FadeNode* n = *link) {
        if (n->fade == fade) {
            *link = n->next;
            delete n;
        } else {
            link = &n->next;
        }
    }
}

int32_t GainFade_ActiveCount() {
    int32_t n = 0;
    for (FadeNode* f = s_active; f; f = f->next) ++n;
    return n;
}

bool GainFade_IsActive(const GainFade* fade) {
    for (FadeNode* f = s_active; f; f = f->next)
        if (f->fade == fade) return true;
    return false;
}

void GainFade_Clear() {
    // Fades dropped here keep the value they had reached; they do not jump to their targets.
    while (FadeNode* n = s_active) {
        s_active = n->next;
        delete n;
    }
}
