// The animation state: one entry per track, each possibly mixing from the entry it replaced; updating advances
// track and mix times and ends finished mixes and tracks; applying poses the skeleton track by track and reports
// key-frame events and completed loops to the listener.
#include <algorithm>
#include <cmath>

#include "skeleton/SkeletonRuntime.h"

namespace skel {

const Animation* EmptyAnimation() {
    static const Animation empty = [] {
        Animation a;
        a.name = "<empty>";
        return a;
    }();
    return &empty;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    mixes[{from, to}] = duration;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    const auto it = mixes.find({from, to});
    return it == mixes.end() ? defaultMix : it->second;
}

float TrackEntry::AnimationTime() const {
    const float d = animation ? animation->duration : 0;
    if (loop)
        return d > 0 ? std::fmod(trackTime, d) : 0;
    return std::min(trackTime, d);
}

AnimationState::~AnimationState() {
    ClearTracks();
}

void AnimationState::Notify(EventKind kind, TrackEntry* entry, const Event* event) {
    if (listener)
        listener(this, kind, entry, event);
}

void AnimationState::EndEntry(std::unique_ptr<TrackEntry> entry) {
    if (!entry)
        return;
    EndEntry(std::move(entry->mixingFrom));
    Notify(kEvent_End, entry.get());
    Notify(kEvent_Dispose, entry.get());
}

TrackEntry* AnimationState::GetCurrent(int track) const {
    return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].get() : nullptr;
}

TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
    if (track < 0 || !animation)
        return nullptr;
    if (size_t(track) >= tracks.size())
        tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    std::unique_ptr<TrackEntry>& slot = tracks[size_t(track)];
    if (slot) {
        std::unique_ptr<TrackEntry> old = std::move(slot);
        if (old->animationLast < 0 && !old->mixingFrom) {
            // Never applied: replaced outright.
            EndEntry(std::move(old));
        } else {
            Notify(kEvent_Interrupt, old.get());
            entry->mixDuration = data->GetMix(old->animation, animation);
            // A mix out of an entry that itself still mixes keeps only the newer one.
            if (old->mixingFrom && entry->mixDuration > 0)
                EndEntry(std::move(old->mixingFrom));
            entry->mixingFrom = std::move(old);
        }
    }
    slot = std::move(entry);
    Notify(kEvent_Start, slot.get());
    return slot.get();
}

TrackEntry* AnimationState::SetEmptyAnimation(int track, float mixDuration) {
    TrackEntry* e = SetAnimation(track, EmptyAnimation(), false);
    if (e) {
        e->mixDuration = mixDuration;
        e->trackEnd = mixDuration;
    }
    return e;
}

void AnimationState::ClearTrack(int track) {
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    EndEntry(std::move(tracks[size_t(track)]));
}

void AnimationState::ClearTracks() {
    for (size_t i = 0; i < tracks.size(); ++i)
        ClearTrack(int(i));
    tracks.clear();
}

void AnimationState::Update(float delta) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry* e = tracks[i].get();
        if (!e)
            continue;
        e->trackTime += delta * e->timeScale;
        for (TrackEntry* m = e; m->mixingFrom; m = m->mixingFrom.get()) {
            m->mixingFrom->trackTime += delta * m->mixingFrom->timeScale;
            m->mixTime += delta;
        }
        // A mix is over once it has run its length and been shown at least once, at any depth of the chain: an
        // animation set again every frame, before its entry was shown, would otherwise keep every entry it left.
        for (TrackEntry* m = e; m->mixingFrom; m = m->mixingFrom.get())
            if (m->mixTime >= m->mixDuration && m->animationLast >= 0) {
                EndEntry(std::move(m->mixingFrom));
                m->mixTime = m->mixDuration;
                break;
            }
        if (e->trackTime >= e->trackEnd && !e->mixingFrom)
            ClearTrack(int(i));
    }
}

void AnimationState::Apply(Skeleton* sk) {
    struct Pending {
        TrackEntry* entry;
        Event event;
    };
    std::vector<Pending> fired;
    std::vector<TrackEntry*> completed;
    std::vector<Event> events;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry* e = tracks[i].get();
        if (!e)
            continue;
        const bool first = i == 0;
        float mixAlpha = 1;
        if (e->mixingFrom) {
            mixAlpha = e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1.0f;
            // The pose being left, fading to the setup pose when the new entry plays nothing.
            TrackEntry* from = e->mixingFrom.get();
            const bool toEmpty = e->animation == EmptyAnimation();
            const float fromAlpha = toEmpty ? 1 - mixAlpha : 1.0f;
            const float fromTime = from->trackTime, fromLast = from->animationLast;
            events.clear();
            from->animation->Apply(sk, fromLast, fromTime, from->loop, &events, fromAlpha, first, mixAlpha < 1);
            for (const Event& ev : events)
                fired.push_back({from, ev});
            from->animationLast = fromTime;
        }
        const float last = e->animationLast, time = e->trackTime;
        events.clear();
        e->animation->Apply(sk, last, time, e->loop, &events, mixAlpha, first && !e->mixingFrom, true);
        for (const Event& ev : events)
            fired.push_back({e, ev});
        const float d = e->animation->duration;
        if (d > 0 && last >= 0) {
            if (e->loop ? std::floor(last / d) < std::floor(time / d) : (last < d && time >= d))
                completed.push_back(e);
        }
        e->animationLast = time;
    }
    // Listeners may change the tracks: entries are looked for again before each report.
    auto live = [this](const TrackEntry* entry) {
        for (const auto& t : tracks)
            for (const TrackEntry* m = t.get(); m; m = m->mixingFrom.get())
                if (m == entry)
                    return true;
        return false;
    };
    for (const Pending& p : fired)
        if (live(p.entry))
            Notify(kEvent_Event, p.entry, &p.event);
    for (TrackEntry* c : completed)
        if (live(c))
            Notify(kEvent_Complete, c);
}

} // namespace skel
