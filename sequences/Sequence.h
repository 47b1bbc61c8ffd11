#pragma once
// Sequences.
#include <cstdint>

// Prepares the sequences of the game; false when one cannot be prepared.
bool Sequence_Prepare();
// What the sequences ask of the game, filled at start-up: the delivery of one broadcast message whose map is
// given (async_load is that map while the sequences' and the instances' Other 76 events run; a null entry
// delivers nothing), and the built-in variables async_load and event_data that a sequence instance shows (null:
// they read -1).
struct SequenceHooks {
    void (*deliverBroadcast)(int32_t map);
    const int32_t* asyncLoad;
    const int32_t* eventData;
};
extern SequenceHooks g_SequenceHooks;

// Registers the SEQN and ACRV readers and the draw hook of sequence elements (start-up).
void Sequence_RegisterChunks();
void SequencePlayer_InstallHooks();
// Frees the sequence, instance and curve tables (the game data is reset).
void Sequence_FreeAll();
#include <cstdint>

// True when the index names a sequence of the game.
bool Sequence_Exists(int32_t index);
// Makes a sequence instance playing the sequence from the head (both heads; at the speed scale when the sequence
// exists) and returns its index in the sequence-instance table, or -1 when none can be made.
int32_t SequenceInstance_Create(int32_t sequence, float headPosition = 0, float speedScale = 1);

struct RValue;
struct SequenceInstanceState;
// The sequence that argument i names (a sequence struct, name, handle or index); false when it names none. A
// handle or index outside the sequence table raises the invalid-reference error, one of another type the type error.
bool Sequence_FromArg(RValue* args, int32_t i, int32_t* sequence);
// The length of a sequence in frames; false when the index names no sequence.
bool Sequence_GetLength(int32_t sequence, float* length);
// The sequence as its script-visible struct; false when the index names no sequence.
bool Sequence_GetValue(int32_t sequence, RValue* out);
// The playback state of the sequence instance in that slot of the sequence-instance table, or null.
SequenceInstanceState* SequenceInstance_GetState(int32_t index);
// The element of that instance leaves its room: clean-up function, track instances destroyed, slot freed.
void SequenceInstance_Release(int32_t index);
// Runs the instance's event of that type (0 Create, 1 Destroy, 3 Step, 12 Clean Up).
void SequenceInstance_RunEvent(int32_t index, int32_t eventType);
// Pauses, or resumes, the sounds that the instance's audio tracks play.
void SequenceInstance_PauseAudio(int32_t index);
void SequenceInstance_ResumeAudio(int32_t index);
// The instance as its script-visible struct (out unchanged when the slot is empty).
void SequenceInstance_GetValue(int32_t index, RValue* out);
