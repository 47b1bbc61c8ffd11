/*
 * Plays several sounds as one by handing all their core sources to the mixer in a single call. A
 * group collects tracks while it is stopped, Play takes a voice for each of them, and the later
 * operations first run DropEndedTracks so that they touch only voices still playing the group's
 * sounds. Stop may leave the group in a stopping state while sources fade, and Update returns it
 * to stopped once no track plays. Groups live in a table reached through the decoding manager,
 * where the index is the id; the ZQAL_ functions at the end check their arguments and pass the
 * call on.
 */
#include "audio/library/SyncGroup.h"

#include <cfloat>

#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/DecodingManager.h"
#include "audio/library/PlaybackEventQueue.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/mixer/AL.h"

namespace {

constexpr const char* kFile = "ZQAL/src/SyncGroup";
constexpr float kTrackPriority = FLT_MAX;  // nothing steals a track's voice

// Whether the track's voice still plays the track's sound: a track that ended gave its voice back, which another
// sound may have taken since.
bool Plays(const SyncTrack& t) {
    return t.voice && t.voice->inUse && int32_t(t.voice->soundInstanceId) == t.soundInstanceId;
}

}  // namespace

// Rebuilds m_sources in track order from the voices that still play: with tracks A, B and C and B
// ended, it holds the sources of A and C. Stop relies on this order to match the mixer's flags to
// tracks.
void SyncGroup::DropEndedTracks() {
    m_sources.clear();
    for (SyncTrack& t : m_tracks) {
        if (!Plays(t))
            t.voice = nullptr;
        else
            m_sources.push_back(t.voice->Source());
    }
}

SyncGroup::~SyncGroup() {
    // The state is tested because ForceStop logs an error for a group that is already stopped.
    if (m_state != kSyncStopped) ForceStop();
}

void SyncGroup::AddAsset(uint32_t assetId) {
    if (m_state != kSyncStopped) {
        Host_Log(2, "Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    // Only the asset id is kept; Play looks the asset up each time. The same asset may be added
    // twice and then makes two tracks. m_stoppedAtOnce must grow in step, as Stop uses one index
    // for both lists.
    m_tracks.push_back({assetId, nullptr, -1});
    m_stoppedAtOnce.push_back(0);
}

// The asset ids stay, so the group can be played again. Voices are only forgotten here, not
// released: a caller that still holds any must release them first.
void SyncGroup::ResetTracks() {
    for (SyncTrack& t : m_tracks) t.voice = nullptr, t.soundInstanceId = -1;
    for (uint8_t& f : m_stoppedAtOnce) f = 0;
    m_sources.clear();
    m_state = kSyncStopped;
}

void SyncGroup::Play() {
    // Playing a group that is fading out cuts the fade short and starts over, while a playing or
    // paused group is refused.
    if (m_state == kSyncStopping) {
        ForceStop();
    } else if (m_state != kSyncStopped) {
        Host_Log(2, "Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    if (m_tracks.empty()) {
        Host_Log(2, "Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    m_sources.clear();
    // A play that fails part-way starts nothing and gives back the voices it took: the group stays stopped, and
    // nothing else would release them.
    const auto giveBack = [this] {
        // If the third of four tracks fails, the first two have voices, sources and registered
        // notices to undo, while the voice pointers of the other two are still null and are
        // skipped.
        for (SyncTrack& t : m_tracks)
            if (t.voice && g_PlaybackEventQueue) g_PlaybackEventQueue->MarkStopped(t.voice->sourceIndex);
        zqalSourceStopv(int32_t(m_sources.size()), m_sources.data());
        CheckALError("Stopping sources", kFile, "Play", __LINE__);
        for (SyncTrack& t : m_tracks)
            if (t.voice) Audio_ReleaseNoise(t.voice);
        ResetTracks();
    };
    for (SyncTrack& t : m_tracks) {
        // The highest priority goes into the request and on to the voice search below, so that a
        // track can get a voice ahead of ordinary sounds.
        const PlayRequest request(t.assetId, double(kTrackPriority), m_looping);
        // A track of an in-memory sound without a core buffer (its data never came) has nothing to play and
        // would never end, keeping its voice and the group playing for ever; a plain play of it does not start
        // either.
        if (request.IsInvalid() || (!request.asset->NeedsDecoder() && !request.asset->isPlayQueue &&
                                    request.asset->coreBuffer <= 0)) {
            Host_Log(2, "Error: Failed to play sync group - playback configuration was invalid\n");
            giveBack();
            return;
        }
        AudioNoise* voice = Audio_GetSoundSourceToPlay(t.assetId, request.priority);
        if (voice == nullptr) {
            Host_Log(2, "Error: Failed to play sync group - could not acquire voice for channel\n");
            giveBack();
            return;
        }
        m_sources.push_back(voice->Source());
        // The first source taken leads; each source, the first included, is given it as its sync
        // leader before anything starts.
        zqalSourcei(voice->Source(), AL_SOURCE_SYNC_LEADER, int32_t(m_sources.front()));
        voice->streaming = request.asset->NeedsDecoder();
        voice->Setup(request);
        voice->inUse = 1;
        t.voice = voice;
        // Remembered so that Plays can later tell this play from another one that has taken over
        // the same voice.
        t.soundInstanceId = int32_t(voice->soundInstanceId);
        if (voice->streaming) {
            // The decoding task is queued before the source starts; a sound that is not streaming
            // plays from its core buffer instead.
            g_DecodingManager->AddTask(std::make_unique<DecodingTask>(request.asset, voice));
        } else if (request.asset->coreBuffer > 0) {
            zqalBufferSetName(uint32_t(request.asset->coreBuffer), request.asset->name.c_str());
            CheckALError("Setting source buffer name", kFile, "Play", 124);
        }
        // Registered before the sources start: CollectFinished drops a report for a source without
        // an entry, so a very short sound could otherwise end without a notice.
        if (g_PlaybackEventQueue)
            g_PlaybackEventQueue->Register(voice->sourceIndex, voice->soundInstanceId, t.assetId);
    }
    // Starting the sources after the loop and in one call keeps the tracks together, and means
    // that a failure part-way has not let any track be heard.
    zqalSourcePlayv(int32_t(m_sources.size()), m_sources.data());
    CheckALError("Playing sources", kFile, "Play", 133);
    m_state = kSyncPlaying;
}

void SyncGroup::Pause() {
    if (m_state != kSyncPlaying) {
        Host_Log(2, "Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    // Without this, a voice that another sound has taken since would be paused along with the
    // group.
    DropEndedTracks();
    zqalSourcePausev(int32_t(m_sources.size()), m_sources.data());
    CheckALError("Pausing sources", kFile, "Pause", 152);
    m_state = kSyncPaused;
}

void SyncGroup::Resume() {
    if (m_state != kSyncPaused) {
        Host_Log(2, "Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    // An ended track must be left out, or its source would be started again, possibly in the
    // middle of another sound's use of it. If all tracks have ended, the call gets a count of 0
    // and the next Update stops the group.
    DropEndedTracks();
    zqalSourcePlayv(int32_t(m_sources.size()), m_sources.data());
    CheckALError("Playing sources", kFile, "Resume", 171);
    m_state = kSyncPlaying;
}

void SyncGroup::Stop() {
    if (m_state != kSyncPlaying && m_state != kSyncPaused) {
        Host_Log(2, "Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    DropEndedTracks();
    // Marked before the sources stop. If the mixer's report came in first, MarkStopped would find
    // the entry already reported and return without setting wasStopped.
    for (SyncTrack& t : m_tracks)
        if (t.voice && g_PlaybackEventQueue) g_PlaybackEventQueue->MarkStopped(t.voice->sourceIndex);
    std::vector<uint8_t> stopped(m_sources.size(), 0);  // one flag per source, in track order
    // Fills one flag per source, nonzero where the source stopped at once and has no fade to wait
    // for.
    zqalSourceStopFadev(int32_t(m_sources.size()), m_sources.data(), stopped.data());
    CheckALError("Fading sources", kFile, "Stop", 194);
    bool all = true;
    size_t k = 0;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        SyncTrack& t = m_tracks[i];
        // k moves only for tracks that have a voice, as only those have a source. With three
        // tracks, the middle one ended and mixer flags {1, 0}, the tracks get 1, 1, 0: the first
        // voice is released now, the third fades on and the group becomes stopping.
        m_stoppedAtOnce[i] = t.voice ? stopped[k++] : 1;  // an ended track is stopped already
        if (t.voice && m_stoppedAtOnce[i]) Audio_ReleaseNoise(t.voice);
        all = all && m_stoppedAtOnce[i];
    }
    if (all) ResetTracks();
    else m_state = kSyncStopping;
}

void SyncGroup::ForceStop() {
    if (m_state == kSyncStopped) {
        Host_Log(2, "Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    DropEndedTracks();
    // The tracks of a stopping group were already marked by Stop.
    if (m_state != kSyncStopping)
        for (SyncTrack& t : m_tracks)
            if (t.voice && g_PlaybackEventQueue) g_PlaybackEventQueue->MarkStopped(t.voice->sourceIndex);
    // The sources are silenced before their voices are released, so a voice is not given up while
    // its source still sounds.
    zqalSourceStopv(int32_t(m_sources.size()), m_sources.data());
    CheckALError("Stopping sources", kFile, "ForceStop", 234);
    for (SyncTrack& t : m_tracks)
        if (t.voice) Audio_ReleaseNoise(t.voice);
    ResetTracks();
}

// Brings the group back to stopped when its tracks have run out or a fade has finished. One track
// that still plays is enough to keep the state, and a paused group stays paused while its voices
// are held.
void SyncGroup::Update() {
    if (m_state == kSyncStopped) return;
    for (const SyncTrack& t : m_tracks)
        if (Plays(t)) return;
    ResetTracks();
}

float SyncGroup::GetPlaybackPosition() const {
    // A group that is fading out reports 0, like a stopped one.
    if (m_state != kSyncPlaying && m_state != kSyncPaused) return 0.0f;
    // The tracks run together: the first that still plays gives the position.
    for (const SyncTrack& t : m_tracks) {
        if (!Plays(t)) continue;
        float seconds = 0.0f;
        zqalGetSourcef(t.voice->Source(), AL_SEC_OFFSET, &seconds);
        CheckALError("Getting source offset", kFile, "GetPlaybackPosition", 260);
        return seconds;
    }
    return 0.0f;
}

// Needs the decoding manager to exist; ZQAL_SyncGroupCreate checks that first. Gaps left by
// SyncGroup_Free are filled from the lowest index, so an id can come back for a new group.
uint32_t SyncGroup_Create(uint8_t looping) {
    std::vector<SyncGroup*>& table = g_DecodingManager->SyncGroups();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) {
            table[i] = new SyncGroup(looping);
            return uint32_t(i);
        }
    table.push_back(new SyncGroup(looping));
    return uint32_t(table.size() - 1);
}

// Negative or too large indexes, emptied slots and a missing decoding manager all give null, which
// the callers turn into an error result.
SyncGroup* SyncGroup_Get(int32_t index) {
    if (g_DecodingManager == nullptr || index < 0) return nullptr;
    std::vector<SyncGroup*>& table = g_DecodingManager->SyncGroups();
    return size_t(index) < table.size() ? table[size_t(index)] : nullptr;
}

bool SyncGroup_Free(int32_t index) {
    SyncGroup* g = SyncGroup_Get(index);
    if (g == nullptr) return false;
    // The slot is emptied before the delete, so the table does not point to a group being
    // destroyed, and it is kept so that other ids stay valid. The destructor stops a group that is
    // still running.
    g_DecodingManager->SyncGroups()[size_t(index)] = nullptr;
    delete g;
    return true;
}

void SyncGroup_UpdateAll() {
    if (g_DecodingManager == nullptr) return;
    for (SyncGroup* g : g_DecodingManager->SyncGroups())
        if (g) g->Update();
}

// ---- the interface

namespace {

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoSyncGroup() {
    return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio sync group\n");
}

}  // namespace

ZQAL_Result ZQAL_SyncGroupCreate(uint8_t looping, uint32_t* outId) {
    if (outId == nullptr) return NullParameter();
    if (g_DecodingManager == nullptr) return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio context has not been initialised\n");
    *outId = SyncGroup_Create(looping);
    return ZQAL_OK;
}

// An id with its top bit set turns negative in the cast and is refused by SyncGroup_Get.
ZQAL_Result ZQAL_SyncGroupFree(uint32_t id) { return SyncGroup_Free(int32_t(id)) ? ZQAL_OK : NoSyncGroup(); }

ZQAL_Result ZQAL_SyncGroupPlayAudio(uint32_t id, uint32_t assetId, uint32_t* outTrack) {
    if (outTrack == nullptr) return NullParameter();
    SoundAsset* a = Audio_GetAssetById(assetId);
    if (a == nullptr) return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio asset\n");
    // The asset's group must be loaded when the track is added, not just when the group is played.
    if (!g_AudioGroupManager.IsGroupLoaded(uint32_t(a->groupId)))
        return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Audio group for asset has not been loaded\n");
    SyncGroup* g = SyncGroup_Get(int32_t(id));
    if (g == nullptr) return NoSyncGroup();
    // Tracks are numbered from 0 in the order they are added, so adding a third one gives 2.
    g->AddAsset(assetId);
    *outTrack = uint32_t(g->GetTrackCount()) - 1;
    return ZQAL_OK;
}

// The group's operations return nothing, so a call made in the wrong state still gives ZQAL_OK and
// shows only in the log.
#define SYNC_OP(name, call)                               \
    ZQAL_Result name(uint32_t id) {                       \
        SyncGroup* g = SyncGroup_Get(int32_t(id));        \
        if (g == nullptr) return NoSyncGroup();           \
        g->call();                                        \
        return ZQAL_OK;                                   \
    }
SYNC_OP(ZQAL_SyncGroupPlay, Play)
SYNC_OP(ZQAL_SyncGroupPause, Pause)
SYNC_OP(ZQAL_SyncGroupResume, Resume)
SYNC_OP(ZQAL_SyncGroupStop, Stop)
#undef SYNC_OP

ZQAL_Result ZQAL_SyncGroupIsPlaying(uint32_t id, uint8_t* out) {
    // A paused group counts as playing here, while one that is fading out does not;
    // ZQAL_SyncGroupIsPaused tells playing and paused apart.
    if (out == nullptr) return NullParameter();
    SyncGroup* g = SyncGroup_Get(int32_t(id));
    if (g == nullptr) return NoSyncGroup();
    *out = g->GetState() == kSyncPlaying || g->GetState() == kSyncPaused;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_SyncGroupIsPaused(uint32_t id, uint8_t* out) {
    if (out == nullptr) return NullParameter();
    SyncGroup* g = SyncGroup_Get(int32_t(id));
    if (g == nullptr) return NoSyncGroup();
    *out = g->GetState() == kSyncPaused;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_SyncGroupGetPlaybackPosition(uint32_t id, float* out) {
    if (out == nullptr) return NullParameter();
    SyncGroup* g = SyncGroup_Get(int32_t(id));
    if (g == nullptr) return NoSyncGroup();
    *out = g->GetPlaybackPosition();
    return ZQAL_OK;
}
