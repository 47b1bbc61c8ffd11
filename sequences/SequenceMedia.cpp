/*
 * Brings a sequence's audio, particle and text tracks to life: it starts and steers sounds, steps
 * particle systems, derives text effect switches, and draws the particle and text nodes. The
 * evaluation functions read values already worked out on the node, such as gain and world
 * transform, and write back the ids that drawing and scripts use. What must last between
 * evaluations is kept in the instance's audio and particles lists and found again by its path in
 * g_SequenceTrackStack, so that stack has to describe the current track when they are called.
 * SequenceInstance_CreateAudioEmitters must run before a sound can start, because evaluation only
 * looks up audio entries, while particle entries are added when first needed. Buses and audio
 * effects are kept on the tracks themselves, not on the instance.
 */
#include "sequences/SequenceMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/backend/StateManager.h"
#include "audio/Audio.h"
#include "audio/AudioBus.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "core/Matrix.h"
#include "particles/CParticleSystem.h"
#include "particles/ParticleAssets.h"
#include "rooms/layers/CLayer.h"
#include "script/Error.h"
#include "script/GC.h"
#include "sprites/LayerElementDraw.h"

namespace {

constexpr int32_t kBusSubType = 34;
// The range covers eleven subTypes, one for each entry of kEffectTypeOf, and has to change
// together with that table. SubType 36, for example, takes entry 1 and makes effect type 11.
constexpr int32_t kFirstEffectSubType = 35, kLastEffectSubType = 45;
// Effect type made by each effect subType, 35 .. 45.
constexpr int32_t kEffectTypeOf[11] = {0, 11, 1, 2, 8, 3, 9, 4, 7, 5, 6};

// Runs op only when Audio_Guard lets the named call through, and passes its result on to
// Audio_CheckResult. Nothing comes back, so calls whose outcome matters here, such as creating an
// emitter, are written out in full.
template <typename Op> void Guarded(const char* name, Op op) {
    if (Audio_Guard(name)) Audio_CheckResult(op());
}

bool EmitterExists(int32_t emitter) {
    // A negative id is answered here, because the cast to unsigned below would turn -1 into a huge
    // id. The answer is yes only when the query succeeded and also reported the emitter.
    if (emitter < 0 || !Audio_Guard("Audio_EmitterExists")) return false;
    uint8_t out = 0;
    return Audio_CheckResult(ZQAL_EmitterExists(uint32_t(emitter), &out)) == ZQAL_OK && out != 0;
}

// Takes the id by value and so cannot reset it: a caller that keeps its entry has to set the sound
// to -1 itself.
void StopSound(int32_t sound) {
    if (sound >= 0) Guarded("Audio_SoundStop", [&] { return ZQAL_AudioStop(uint32_t(sound)); });
}

// The bus's emitters go back to the main bus.
void ClearBusEmitters(const SeqTrack* t) {
    if (t->bus) Guarded("Audio_BusClearEmitters", [&] { return ZQAL_BusClearEmitters(t->bus->busId); });
}

// The bus is made when first needed and stays on the track afterwards. The write barrier tells the
// collector about the new reference held under owner. Callers test the result for null.
AudioBusStruct* TrackBus(Sequence* owner, SeqTrack* audioTrack) {
    if (!audioTrack->bus) {
        audioTrack->bus = Audio_BusCreate();
        GC_WriteBarrier(owner, audioTrack->bus);
    }
    return audioTrack->bus;
}

// Channel i of c at the head (through its links) into *v; *v keeps its value when the channel gives nothing.
void EvalInto(SeqTrack* c, int32_t i, float head, float length, double* v) {
    // The value passes through a float only when the channel supplies one, so a parameter without
    // animation keeps its full double precision.
    float f = float(*v);
    if (SequenceTrack_Evaluate(c, i, head, length, &f)) *v = f;
}

// Widens a 2D transform to a 4x4 matrix, with the translation in the last row and z left alone.
// With w = {2, 0, 0, 2, 10, 5} the point (1, 1) goes to (12, 7).
Matrix WorldMatrix(const float w[6]) {
    Matrix m;
    Matrix_Identity(&m);
    m(0, 0) = w[0];
    m(0, 1) = w[1];
    m(1, 0) = w[2];
    m(1, 1) = w[3];
    m(3, 0) = w[4];
    m(3, 1) = w[5];
    return m;
}

// The track's system while it lives; null once destroyed, also when another system has taken its id since.
CParticleSystem* TrackSystem(const SeqParticleTrackState& st) {
    return st.system >= 0 ? ParticleSystem_GetSame(st.system, st.systemSerial) : nullptr;
}

void DestroySystem(SeqParticleTrackState& st) {
    // Checking the serial first keeps this from destroying a different system that has since been
    // given the same id. The id is cleared either way, so the entry can be used for a new system.
    if (TrackSystem(st)) ParticleSystem_Destroy(st.system);
    st.system = -1;
}

}  // namespace

void SequenceEval_AudioEffectTrack(Sequence* owner, SeqTrack* c, float head, float length) {
    // The parent is the audio track that owns the bus; c only describes one effect on it, or the
    // bus's own two parameters when its subType is 34.
    SeqTrack* p = c->parent;
    const int32_t k = c->subType;
    if (!p || k < kBusSubType || k > kLastEffectSubType) return;
    if (k == kBusSubType) {
        AudioBusStruct* bus = TrackBus(owner, p);
        if (!bus) return;
        for (uint32_t i = 0; i < 2; ++i) {
            // Starts from the bus's present value, so a parameter the track does not animate is
            // written back unchanged.
            double v = bus->params[i];
            EvalInto(c, int32_t(i), head, length, &v);
            Audio_BusSetParameter(bus, i, v);
        }
        return;
    }
    // The effect is made once and stays on the track; later evaluations go straight to updating
    // its parameters.
    if (!c->effect) {
        c->effect = Audio_EffectStructCreate(kEffectTypeOf[k - kFirstEffectSubType], nullptr);
        if (!c->effect) return;
        GC_WriteBarrier(owner, c->effect);
        AudioBusStruct* bus = TrackBus(owner, p);
        if (bus) {
            // Searches from the highest slot down for a free one, the same direction in which
            // SequenceEval_AudioTrack fills the bus.
            int32_t slot = kAudioBusSlotCount - 1;
            while (slot >= 0 && bus->slots[slot]) --slot;
            if (slot >= 0) {
                AudioBusStruct::SetEffect(bus, slot, c->effect);
            } else {
                Error_Raise("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
                            kAudioBusSlotCount);
                // The track keeps its effect even though no slot took it, so the next evaluation
                // skips this block and the error is not raised again for it.
                return;
            }
        }
    }
    AudioEffectStruct* fx = c->effect;
    for (size_t i = 0; i < fx->values.size(); ++i) {
        double v = fx->values[i];
        EvalInto(c, int32_t(i), head, length, &v);
        fx->SetParameter(uint32_t(i), v);
    }
}

void SequenceEval_AudioTrack(const SeqMediaContext& ctx, SeqEvalNode* n, SeqTrack* t) {
    // Both ids start at -1, so a node without a sounding keyframe does not go on showing those of
    // an earlier evaluation.
    n->emitterIndex = n->soundIndex = -1;
    SequenceInstance* si = ctx.inst;
    Sequence* s = ctx.sequence;
    const float x = n->world[4], y = n->world[5];
    // The three volumes multiply: an instance at 0.5, a node gain of 0.8 and a sequence volume of
    // 1 give 0.4.
    const double gain = double(si->volume) * n->gain * s->volume;
    // Stays null when the instance is finished or paused or the track is hidden. No entry's
    // keyframe matches null, so the loop below then stops whatever this track was playing.
    const SeqKeyframe* active = nullptr;
    if (!si->state.finished && !si->state.paused && !t->hidden)
        active = t->Keyframes()->FindKeyframeAt(ctx.head, s->length);
    const SeqTrackPath& here = g_SequenceTrackStack;
    for (SeqAudioTrackState& st : si->audio) {
        // An entry's path is the current stack plus two more items, the keyframe and its data, as
        // SequenceInstance_CreateAudioEmitters builds it. Comparing the whole path keeps apart the
        // sounds of a track that is reached through different nested sequences.
        if (st.track != t || st.path.size() != here.size() + 2 ||
            !std::equal(here.begin(), here.end(), st.path.begin()))
            continue;
        if (st.keyframe != active) {
            if (st.sound >= 0) {
                StopSound(st.sound);
                st.sound = -1;
                ClearBusEmitters(t);
            }
            continue;
        }
        const float dir = ctx.direction;
        // The first product catches a changed playing direction, the second a head that moved
        // against the direction the sound started in. With direction 1 and the head going from 30
        // to 28, the second is -2 and the sound restarts; a jump back from 58 to 2 inside one
        // keyframe does the same.
        if (st.sound >= 0 && (float(st.direction) * dir < 0 || float(st.direction) * (ctx.head - ctx.lastHead) < 0)) {
            // The head reversed inside the keyframe: the sound starts again from where the head now is.
            StopSound(st.sound);
            st.sound = -1;
            ClearBusEmitters(t);
        }
        const uint32_t emitter = uint32_t(st.emitter);
        if (st.sound < 0) {
            st.direction = int32_t(dir);
            // Bus and position are set before the sound is played, so that it does not begin on
            // the wrong bus or in an old place.
            if (t->bus) Guarded("Audio_EmitterSetBus", [&] { return ZQAL_EmitterSetBus(emitter, t->bus->busId); });
            Guarded("Audio_EmitterSetPosition", [&] { return ZQAL_EmitterSetPosition(emitter, x, y, 0); });
            const SeqKeyframe* k = st.keyframe;
            // Frames already passed within the keyframe, counted from its far end when playing
            // backwards. For a keyframe at frame 10 with length 20, head 15 gives 5 going forward,
            // and head 25 gives 4 going backward. A head between 29 and 30 would give a negative
            // backward offset, hence the fmax.
            float offset = st.direction > 0 ? ctx.head - k->frame : std::fmax(0.0f, k->frame + k->length - 1 - ctx.head);
            // Sequence frames per second: a speed in frames per game step runs at the game's speed.
            float rate = s->playbackSpeed * si->state.speedScale;
            if (s->playbackSpeedType != 0) rate *= float(GameSpeed_Get());
            // Turns frames into seconds: at one frame per step, scale 1 and a game speed of 60, an
            // offset of 30 frames becomes 0.5. The test avoids dividing by zero.
            if (rate > 0) offset /= rate;
            ZQAL_PlayParams p{};
            p.kind = 2;
            p.assetId = uint32_t(st.data->index);
            p.priority = 0;
            p.loop = st.data->playbackMode == 1;
            // Gain and pitch stay at 1 here because the emitter carries the node's values, set
            // just below at each evaluation; putting them here too would apply them twice.
            p.gain = 1.0;
            p.offset = offset;
            p.pitch = 1.0;
            p.listenerMask = 1;
            p.falloffFactor = 1.0f;
            p.emitterIndex = emitter;
            st.sound = Audio_SoundPlay(p);
            // The sound could not be started: the node keeps its -1 ids, and since the entry still
            // has no sound, the next evaluation tries again.
            if (st.sound == -1) continue;
        }
        if (EmitterExists(st.emitter)) {
            Guarded("Audio_EmitterSetGain", [&] { return ZQAL_EmitterSetGain(emitter, gain, 0); });
            Guarded("Audio_EmitterSetPitch", [&] { return ZQAL_EmitterSetPitch(emitter, n->pitch); });
            Guarded("Audio_EmitterSetFalloff",
                    [&] { return ZQAL_EmitterSetFalloff(emitter, n->falloffRef, n->falloffMax, n->falloffFactor); });
            Guarded("Audio_EmitterSetPosition", [&] { return ZQAL_EmitterSetPosition(emitter, x, y, 0); });
            // The effects of the audio-effect sub-tracks fill the bus from slot 7 down; slots below them empty.
            int32_t slot = kAudioBusSlotCount - 1;
            for (SeqTrack* c : t->subTracks) {
                if (c->type != kTrack_AudioEffect || !c->effect) continue;
                if (!TrackBus(s, t)) break;
                if (slot < 0) {
                    // The flag stays on the track, so the message is printed once and not at every
                    // evaluation.
                    if (!t->refusedSlot)
                        g_DebugConsole.Output(
                            "Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect "
                            "tracks\n",
                            kAudioBusSlotCount);
                    t->refusedSlot = true;
                    break;
                }
                if (t->bus->slots[slot] != c->effect) AudioBusStruct::SetEffect(t->bus, slot, c->effect);
                --slot;
            }
            if (t->bus) {
                // With two effects, slots 7 and 6 are in use and slots 5 to 0 are emptied here,
                // which removes effects whose sub-tracks are gone. With none, all slots are
                // emptied.
                for (int32_t i = slot; i >= 0; --i)
                    if (t->bus->slots[i]) AudioBusStruct::SetEffect(t->bus, i, nullptr);
                if (Audio_EmitterGetBus(st.emitter) != t->bus)
                    Guarded("Audio_EmitterSetBus", [&] { return ZQAL_EmitterSetBus(emitter, t->bus->busId); });
            }
        }
        // A keyframe with several channels has an entry and a sound for each; the node shows the
        // ids of the last one that matched.
        n->emitterIndex = st.emitter;
        n->soundIndex = st.sound;
    }
}

void SequenceEval_ParticleTrack(const SeqMediaContext& ctx, SeqEvalNode* n, SeqTrack* t) {
    n->particleSystemID = -1;
    const SeqKeyframe* k = t->Keyframes()->FindKeyframeAt(ctx.head, ctx.sequence->length);
    const SeqKeyframeData* wanted = k ? k->FirstChannel() : nullptr;
    SeqParticleTrackState* st = nullptr;
    for (SeqParticleTrackState& p : ctx.inst->particles)
        if (p.path == g_SequenceTrackStack) st = &p;
    // Different data means the head has moved to another keyframe or, when wanted is null, off
    // them all; the old system goes in both cases.
    if (st && st->system >= 0 && st->data != wanted) DestroySystem(*st);
    if (!wanted || wanted->index == -1) return;
    if (!st) {
        ctx.inst->particles.push_back({g_SequenceTrackStack, t, nullptr, -1, 0});
        // Taken only after push_back, which may move the vector's elements and would leave an
        // earlier pointer dangling.
        st = &ctx.inst->particles.back();
    }
    if (st->system < 0) {
        // Made at depth 0 of the room and kept until the element goes; the sequence steps and draws it.
        st->system = ParticleSystem_CreateFromAsset(wanted->index, -1, true, nullptr);
        if (CParticleSystem* ps = ParticleSystem_Get(st->system)) {
            // Switched off so that the system is not also stepped and drawn automatically on top
            // of the calls made here.
            ps->automaticUpdate = 0;
            ps->automaticDraw = 0;
            st->systemSerial = ps->serial;
        } else {
            // Leaves the entry without a system, so the next evaluation tries to create it again.
            st->system = -1;
        }
    }
    st->data = wanted;
    CParticleSystem* ps = TrackSystem(*st);
    // Null here means the game destroyed the system itself. The entry keeps the old id, so no
    // replacement is made until the keyframe's data changes.
    if (!ps) return;
    n->particleSystemID = st->system;
    // The serial goes along with the id so that SequenceDraw_MediaNode can tell whether the id
    // still means this system.
    n->particleSystemSerial = st->systemSerial;
    ps->transform = WorldMatrix(n->world);
    // When playback has wrapped round, the emitters start over: delays are reset first, because
    // the burst test reads delayRemaining, and enabled burst emitters with no delay left emit
    // again at once. Without this a burst would not repeat with the loop.
    if (ctx.inst->wrapped)
        for (int32_t i = 0; i < ps->emitterCount; ++i) {
            CParticleEmitter* e = ps->emitters[i];
            if (!e || !e->inUse) continue;
            ParticleEmitter_ResetDelay(e);
            if (e->enabled && e->mode == kEmitterMode_Burst && e->delayRemaining <= 0)
                ParticleEmitter_Emit(st->system, i, e->particleType, e->number);
        }
    ParticleSystem_Update(st->system);
}

void SequenceEval_TextTrack(const SeqMediaContext& ctx, SeqEvalNode* n, SeqTrack* t) {
    const SeqKeyframe* k = t->Keyframes()->FindKeyframeAt(ctx.head, ctx.sequence->length);
    SeqKeyframeData* data = k ? k->FirstChannel() : nullptr;
    // Becomes null when no keyframe is under the head, which also stops the text from being drawn.
    n->text = data;
    GC_WriteBarrier(n, data);
    FontEffects& e = n->effects;
    // Cleared before the early return below, so text with a keyframe but no effect parameters is
    // drawn plain.
    if (k) e.enabled = 0;
    // The switches follow the effect parameters present; without any they keep their values.
    const auto has = [&](int bit) { return ((n->parameterSet >> bit) & 1) != 0; };
    bool any = false;
    // Bits 24 to 33 are those set by the thickness, core, glow, outline and shadow properties of
    // the node.
    for (int p = 24; p <= 33; ++p) any = any || has(p);
    if (!any) return;
    // A switch needs its parameter to be both present and non-zero: an outline distance of 2 turns
    // the outline on, one of 0 turns it off. The glow, outline and shadow colours (bits 28, 30 and
    // 33) bring the code this far but switch nothing on by themselves.
    e.glowEnable = (has(26) && e.glowStart != 0) || (has(27) && e.glowEnd != 0);
    e.outlineEnable = has(29) && e.outlineDistance != 0;
    e.dropShadowEnable = (has(31) && e.dropShadowSoftness != 0) ||
                         (has(32) && (e.dropShadowOffsetX != 0 || e.dropShadowOffsetY != 0));
    // White with alpha 1 counts as no change to the core colour, so it does not enable the effects
    // on its own.
    e.enabled = (has(24) && e.thickness != 0) ||
                (has(25) && ((e.coreColour & 0xFFFFFF) != 0xFFFFFF || e.coreAlpha != 1)) || e.glowEnable ||
                e.outlineEnable || e.dropShadowEnable;
}

uint32_t SequenceDraw_NodeColour(const SeqEvalNode* n, const CLayerSequenceElement* e) {
    // The sum of multiply and add is scaled by the element's blend byte, then clamped and
    // truncated: multiply 0.5, add 0.25 and a blend byte of 200 give 150. Index 0 is alpha and is
    // left to SequenceDraw_NodeAlpha.
    auto part = [&](int i, int shift) {
        const float v = (n->multiply[i] + n->add[i]) * float((e->blend >> shift) & 0xFF);
        return v >= 255.0f ? 255u : (v > 0.0f ? uint32_t(v) : 0u);  // NaN gives 0
    };
    return part(1, 0) | part(2, 8) << 8 | part(3, 16) << 16;
}

float SequenceDraw_NodeAlpha(const SeqEvalNode* n, const CLayerSequenceElement* e, bool atLeastZero) {
    const float a = (n->multiply[0] + n->add[0]) * e->alpha;
    if (a > 1.0f) return 1.0f;
    // The negated comparison also sends NaN to 0. Without atLeastZero a negative alpha is passed
    // on as it is; particles are drawn that way and text is not.
    return atLeastZero && !(a > 0.0f) ? 0.0f : a;
}

void SequenceDraw_MediaNode(const SeqEvalNode* n, const CLayerSequenceElement* e) {
    const SeqTrack* t = n->track;
    if (!t || t->hidden) return;
    // The game may have destroyed the system since the evaluation, and made another in its slot.
    const bool particles = t->type == kTrack_Particle && n->particleSystemID >= 0 &&
                           ParticleSystem_GetSame(n->particleSystemID, n->particleSystemSerial);
    const bool text = t->type == kTrack_Text && n->text && n->text->text;
    if (!particles && !text) return;
    // The transform in force is kept so that the node's own can be applied before it, local first
    // and then saved, and put back at the end. The early returns above come before any change to
    // it.
    const Matrix saved = g_GRState.matrices[kMatrix_World];
    const Matrix local = WorldMatrix(n->world);
    Matrix world;
    Matrix_Multiply(&world, &local, &saved);
    GR_D3D_SetMatrix(kMatrix_World, &world);
    const uint32_t colour = SequenceDraw_NodeColour(n, e);
    const float alpha = SequenceDraw_NodeAlpha(n, e, !particles);
    if (particles) {
        ParticleSystem_Draw(n->particleSystemID, colour, alpha);
    } else {
        // Without a frame-size track the text is laid out without a frame.
        const bool framed = (n->parameterSet >> 20) & 1;
        Text_DrawBlock(n->text->text, n->text->index, colour, alpha, framed ? std::trunc(n->frameSizeX) : -1.0f,
                       framed ? std::trunc(n->frameSizeY) : -1.0f, n->text->alignment, n->text->wrap,
                       n->characterSpacing, n->lineSpacing, n->paragraphSpacing,
                       n->effects.enabled ? &n->effects : nullptr, true);
    }
    GR_D3D_SetMatrix(kMatrix_World, &saved);
}

void SequenceInstance_CreateAudioEmitters(SequenceInstance* si, const Sequence* sequence,
                                          const std::vector<SeqTrack*>& tracks, int depth) {
    // A level of sub-tracks adds 1 to the depth and a nested sequence adds 8, so deep nesting of
    // sequences reaches the limit much sooner than deep track trees.
    if (depth > 64) return;
    SeqTrackPath& stack = g_SequenceTrackStack;
    for (SeqTrack* t : tracks) {
        if (SequenceTrackStack_Holds(sequence, t)) continue;
        // The path grows on the way down and is cut back by the same amount on the way up. An
        // unbalanced push would spoil the path of each entry made after it.
        stack.push_back(t);
        if (t->type == kTrack_Audio)
            for (SeqKeyframe* k : t->Keyframes()->keys)
                for (SeqKeyframeData* d : k->channels) {
                    if (d->index == -1) continue;
                    // These are the two extra items that SequenceEval_AudioTrack allows for when
                    // it compares paths.
                    stack.insert(stack.end(), {k, d});
                    // Running this again on the same instance adds entries only for paths it does
                    // not have yet, so existing emitters and their sounds are kept.
                    bool known = false;
                    for (const SeqAudioTrackState& st : si->audio) known = known || st.path == stack;
                    uint32_t emitter = 0;
                    // If the emitter cannot be made no entry is added, and that keyframe stays
                    // silent until a later call succeeds. A new entry starts with sound -1 and
                    // direction 1.
                    if (!known && Audio_Guard("Audio_EmitterCreate") &&
                        Audio_CheckResult(ZQAL_EmitterCreate(&emitter)) == ZQAL_OK)
                        si->audio.push_back({stack, t, k, d, -1, 1, int32_t(emitter)});
                    stack.resize(stack.size() - 2);
                }
        if (t->type == kTrack_Sequence)
            for (SeqKeyframe* k : t->Keyframes()->keys)
                if (SeqKeyframeData* d = k->FirstChannel())
                    // A sequence already on the way down is not entered again: one that nests itself has no
                    // bottom, and through many keyframes its places would grow in number with each level.
                    if (Sequence* nested = Sequence_Get(d->index);
                        nested && std::find(stack.begin(), stack.end(), nested) == stack.end()) {
                        // The stack in use during evaluation has to hold the same three items for
                        // a nested sequence, or the paths stored here would not be found.
                        stack.insert(stack.end(), {k, d, nested});
                        SequenceInstance_CreateAudioEmitters(si, nested, nested->tracks, depth + 8);
                        stack.resize(stack.size() - 3);
                    }
        SequenceInstance_CreateAudioEmitters(si, sequence, t->subTracks, depth + 1);
        stack.pop_back();
    }
}

void SequenceInstance_PauseTrackSounds(SequenceInstance* si) {
    // Sounds keep their ids while paused, so SequenceInstance_ResumeTrackSounds can find them
    // again. If the query fails, paused stays 0 and the pause is still attempted.
    for (const SeqAudioTrackState& st : si->audio) {
        if (st.sound < 0 || !Audio_Guard("Audio_SoundIsPaused")) continue;
        uint8_t paused = 0;
        Audio_CheckResult(ZQAL_AudioIsPaused(uint32_t(st.sound), &paused));
        if (!paused) Guarded("Audio_SoundPause", [&] { return ZQAL_AudioPause(uint32_t(st.sound)); });
    }
}

void SequenceInstance_ResumeTrackSounds(SequenceInstance* si) {
    // Any track sound found paused is resumed, whoever paused it. If the query fails, paused stays
    // 0 and the sound is left alone.
    for (const SeqAudioTrackState& st : si->audio) {
        if (st.sound < 0 || !Audio_Guard("Audio_SoundIsPaused")) continue;
        uint8_t paused = 0;
        Audio_CheckResult(ZQAL_AudioIsPaused(uint32_t(st.sound), &paused));
        if (paused) Guarded("Audio_SoundResume", [&] { return ZQAL_AudioResume(uint32_t(st.sound)); });
    }
}

// Emitters and entries stay, so evaluation can start the sounds again later;
// SequenceInstance_StopAudio is the one that gives them up.
void SequenceInstance_StopTrackSounds(SequenceInstance* si) {
    for (SeqAudioTrackState& st : si->audio) {
        StopSound(st.sound);
        if (AudioBusStruct* bus = Audio_EmitterGetBus(st.emitter))
            if (bus != AudioBus_GetMain())
                Guarded("Audio_BusClearEmitters", [&] { return ZQAL_BusClearEmitters(bus->busId); });
        st.sound = -1;
    }
}

// Each sound is stopped before its emitter is freed. With the list emptied the instance stays
// silent until SequenceInstance_CreateAudioEmitters has run again.
void SequenceInstance_StopAudio(SequenceInstance* si) {
    for (SeqAudioTrackState& st : si->audio) {
        StopSound(st.sound);
        if (EmitterExists(st.emitter))
            Guarded("Audio_EmitterFree", [&] { return ZQAL_EmitterFree(uint32_t(st.emitter)); });
        st.sound = st.emitter = -1;
    }
    si->audio.clear();
}

void SequenceInstance_DestroyParticleSystems(SequenceInstance* si) {
    // DestroySystem checks the serial, so a system the game has already destroyed is passed over,
    // and so is a newer one that took its id.
    for (SeqParticleTrackState& st : si->particles) DestroySystem(st);
    si->particles.clear();
}
