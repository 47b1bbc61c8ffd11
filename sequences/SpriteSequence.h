#pragma once
// Sprites whose frames are a sequence: the sequence carried by a sprite entry, the frame it shows at a head
// position, the image animation of instances that show such a sprite, and the broadcast messages it sends
// ("sprite event"s, dispatched once per step after the step events).
//
//   if (Sequence* q = Sprite_GetSequence(sprite))
//       if (SeqTrack* frames = SpriteSequence_FramesTrack(q))
//           image = Sprite_SequenceFrameAt(frames, head);   // a fractional image index, -1 for none
#include <cstdint>
#include <vector>

class CInstance;
class CSprite;
struct CLayerSpriteElement;
struct Sequence;
struct SeqQueuedMessage;
struct SeqTrack;
struct SeqEvalNode;

// What the sprites ask of the sequences (their hook record, sprites/CSprite.h, is filled with these at start-up):
// reading the sequence record at a file offset of the loaded game data into a new sequence that belongs to no
// slot of the sequence table (index 0), a collector root until released, with its origin (null when the record
// cannot be read; the reader has reported why); giving it up (no longer a root, its queued messages dropped); its
// playback speed and type; the "messages" and "frame_info" members of sprite_get_info, in that order.
Sequence* SpriteSequence_Load(uint64_t recordOffset, float* xorigin, float* yorigin);
void SpriteSequence_Release(Sequence* sequence);
void SpriteSequence_Playback(const Sequence* sequence, float* speed, int32_t* speedType);
class ScriptObject;
void SpriteSequence_AddInfo(const Sequence* sequence, ScriptObject* info);
// A sprite's frame sequence as the layer built-ins read it: its frame count, and keyframe k's key (its position in
// the sequence) and length; false for a sprite without a frames track.
bool Sprite_GetFrameSequence(int32_t sprite, int32_t* frames);
bool Sprite_GetFrameKey(int32_t sprite, int32_t k, float* key, float* length);

// The sequence of a sequence-based sprite, or null.
Sequence* Sprite_GetSequence(const CSprite* sprite);
// The sequence's frames track: its first track when that is a sprite-frames track, else null.
SeqTrack* SpriteSequence_FramesTrack(const Sequence* sequence);
// The number of keyframes of a frames track (its effective store); 0 for null.
int32_t Sprite_GetSequenceFrameCount(SeqTrack* framesTrack);
// The fractional image index a frames track shows at a position (its own keyframes), or -1 when none does.
float Sprite_SequenceFrameAt(const SeqTrack* framesTrack, float position);

// Image animation of an instance whose sprite has a sequence: takes a position the game set through image_index,
// then advances the head by one step.
void Instance_AnimateSpriteSequence(CInstance* instance, Sequence* sequence);
// Moves the instance's head to a position under the sequence's playback mode, sets image_index from the frames
// track, queues the messages passed (unless noMessages) and reports the end of the animation (Other 7).
void Instance_AdvanceSpriteSequence(CInstance* instance, float position, bool noMessages);

// A layer's sprite element whose sprite has a sequence: its head advances at the sequence's speed under its playback
// mode, its image is the frames track's keyframe under the head (-1 for none) and the messages passed are queued
// with the element's id. False for any other sprite element.
bool SpriteElement_AdvanceSequence(CLayerSpriteElement* element, float gameSpeed);

// The broadcast messages that sprite sequences' heads crossed: {keyframe, the id the messages carry}.
extern std::vector<SeqQueuedMessage> g_SpriteSequenceMessages;
// Queues the message keyframes a head movement lastHead -> head crossed, with the id the messages will carry.
void Sprite_QueueSequenceMessages(const Sequence* sequence, int32_t id, double gameSpeed, float speedScale,
                                  float direction, float lastHead, float head);

// ---- image-speed integration ----
// The area under channel 0 of a real track's cached polyline from `from` to `to` (evaluate the track first: this
// does not build the cache): the sprite frames an image-speed track advances over that span. False when there is
// nothing to integrate (disabled track, no keyframes, no points).
bool SequenceTrack_Integrate(SeqTrack* track, float from, float to, float* area);
// A node's integrated image position: for a graphic or instance track with that image-speed track, the frames
// advanced since the start of the parent's keyframe under the head; -1 for none.
float SpriteSequence_IntegratedImagePos(SeqTrack* parent, SeqTrack* imageSpeed, float head, float sequenceLength);
// An instance that an instance track drives with an image speed (and no image index): a sequence-based sprite
// takes its head from the node's integrated position, in its own sequence's frames.
void SpriteSequence_DriveInstance(CInstance* instance, const SeqEvalNode* node, const Sequence* outer);
// A graphic track showing a sequence-based sprite: the node's image from the sprite's own head, and the messages
// that head crossed (carrying the sequence instance's slot).
void SpriteSequence_GraphicTrack(SeqEvalNode* node, SeqTrack* track, CSprite* sprite, float head, int32_t slot);
