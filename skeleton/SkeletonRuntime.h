#pragma once
// The skeleton runtime: reads skeleton JSON text and texture atlas text, poses bones (world transforms, path
// constraints), runs animation states with tracks, mixing and listener events, and supplies skins, slots, region,
// mesh, bounding-box, path, point and clipping attachments, skeleton bounds and a triangle clipper.
//
//   skel::Atlas* atlas = skel::Atlas_Create(text, size, "", nullptr);       // page callback runs per page
//   std::string error;
//   skel::SkeletonData* data = skel::SkeletonData_ReadJson(json, size, atlas, 1.0f, &error);
//   skel::Skeleton sk(data);  skel::AnimationStateData sd(data);  skel::AnimationState st(&sd);
//   st.SetAnimation(0, data->FindAnimation("walk"), true);
//   st.Update(1 / 60.0f);  st.Apply(&sk);  sk.UpdateWorldTransform();
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace skel {

// ---- Atlas -------------------------------------------------------------------------------------------------

struct AtlasPage {
    std::string name;
    int width = 0, height = 0;
    void* rendererObject = nullptr; // the renderer's record for the page image
};

struct AtlasRegion {
    std::string name;
    int page = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int originalWidth = 0, originalHeight = 0;
    float offsetX = 0, offsetY = 0;
    bool rotate = false;
    int index = -1;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;
    void* owner = nullptr;
    const AtlasRegion* FindRegion(const std::string& name) const;
};

// Called once per page while an atlas is made (page, image path = prefix + page name, the atlas's owner); it may
// set the page's renderer object and its size. Called once per page when an atlas is released.
struct AtlasCallbacks {
    void (*createPage)(AtlasPage* page, const std::string& path, void* owner) = nullptr;
    void (*releasePage)(AtlasPage* page) = nullptr;
};
extern AtlasCallbacks g_AtlasCallbacks;

// Parses the atlas text; null when it holds no page. Region texture coordinates follow the page sizes that the
// callback leaves.
Atlas* Atlas_Create(const char* text, size_t length, const std::string& prefix, void* owner);
// An atlas of one page and one region, made without the callback (custom attachments).
Atlas* Atlas_CreateSingle(const AtlasPage& page, const AtlasRegion& region);
void Atlas_Release(Atlas* atlas);

// ---- Data --------------------------------------------------------------------------------------------------

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
    void Clamp();
};

struct BoneData {
    int index = 0;
    std::string name;
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

enum BlendMode : int32_t { kBlend_Normal = 0, kBlend_Additive = 1, kBlend_Multiply = 2, kBlend_Screen = 3 };

struct SlotData {
    int index = 0;
    std::string name;
    BoneData* bone = nullptr;
    Colour colour;
    bool hasDark = false;
    Colour dark{0, 0, 0, 1};
    std::string attachmentName; // empty: none
    int32_t blendMode = kBlend_Normal;
};

enum AttachmentKind : int32_t {
    kAttachment_Region = 0,
    kAttachment_BoundingBox,
    kAttachment_Mesh,
    kAttachment_LinkedMesh,
    kAttachment_Path,
    kAttachment_Point,
    kAttachment_Clipping,
};

struct Slot;
struct Bone;

struct Attachment {
    AttachmentKind kind = kAttachment_Region;
    std::string name, path;
    virtual ~Attachment() = default;
};
using AttachmentPtr = std::shared_ptr<Attachment>;

struct RegionAttachment : Attachment {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 32, height = 32;
    Colour colour;
    const AtlasRegion* region = nullptr;
    const Atlas* atlas = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
    // Recomputes the corner offsets and texture coordinates after a field or the region changed.
    void UpdateOffset();
    // The four corners (bottom-left, top-left, top-right, bottom-right) in world space, as x, y pairs.
    void ComputeWorldVertices(const Bone& bone, float* out) const;
};

// Vertices either unweighted (x, y per vertex, relative to the slot's bone) or weighted (per vertex: bone count,
// then bone index, x, y, weight for each).
struct VertexAttachment : Attachment {
    std::vector<int> bones;      // weighted: count, indices ... per vertex; empty when unweighted
    std::vector<float> vertices; // unweighted: x, y; weighted: x, y, weight per bone entry
    int worldVerticesLength = 0; // 2 x vertex count
    // The attachment whose deform keys this one plays (a linked mesh may play its parent's); null: itself.
    const VertexAttachment* deformSource = nullptr;
    const VertexAttachment* DeformSource() const { return deformSource ? deformSource : this; }
    // The world positions of every vertex (stride 2); uses the slot's deform when it holds that many values.
    void ComputeWorldVertices(const Slot& slot, float* out) const;
};

struct MeshAttachment : VertexAttachment {
    std::vector<float> regionUVs, uvs; // region-relative, and page-relative
    std::vector<uint16_t> triangles;
    Colour colour;
    int hullLength = 0;
    float width = 0, height = 0;
    const AtlasRegion* region = nullptr;
    const Atlas* atlas = nullptr;
    // A linked mesh shares the vertices, triangles and texture layout of this parent mesh.
    const MeshAttachment* parentMesh = nullptr;
    void UpdateUVs();
};

struct BoundingBoxAttachment : VertexAttachment {};
// A path of cubic curves: three vertices per point (the handle before it, the point, the handle after it); curve k
// runs from point k to point k + 1, and a closed path's last curve back to point 0. It is posed like other vertex
// attachments and draws nothing; path constraints place bones along it.
struct PathAttachment : VertexAttachment {
    bool closed = false;
    // Positions along the path are measured by arc length; otherwise by each curve's own parameter, the curves
    // keeping their share of the length.
    bool constantSpeed = true;
};
struct ClippingAttachment : VertexAttachment {
    const SlotData* endSlot = nullptr;
};
// A named point on its slot's bone; it draws nothing and covers no point.
struct PointAttachment : Attachment {};

struct Skin {
    std::string name;
    std::map<std::pair<int, std::string>, AttachmentPtr> attachments;
    Attachment* GetAttachment(int slotIndex, const std::string& name) const;
    void SetAttachment(int slotIndex, const std::string& name, AttachmentPtr a);
    void AddSkin(const Skin& other);
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

enum TimelineKind : int32_t {
    kTimeline_Rotate,
    kTimeline_Translate,
    kTimeline_Scale,
    kTimeline_Shear,
    kTimeline_Attachment,
    kTimeline_Colour,
    kTimeline_Event,
    kTimeline_DrawOrder,
    kTimeline_Deform,
    kTimeline_PathPosition,
    kTimeline_PathSpacing,
    kTimeline_PathMix, // rotate, x and y mixes
};

// How a key moves to the next: straight, held until the next key, or along a cubic curve.
// Bezier control points are absolute (time, value), or relative: fractions of the way between the two keys.
enum CurveKind : uint8_t { kCurve_Linear = 0, kCurve_Stepped = 1, kCurve_Bezier = 2, kCurve_BezierRelative = 3 };

struct Timeline {
    TimelineKind kind;
    int target = 0;           // bone, slot or path constraint index
    std::vector<float> times; // key times
    // per key: 1 (rotate, path position, path spacing), 2 (translate, scale, shear), 3 (path mix) or 4 (colour)
    std::vector<float> values;
    std::vector<uint8_t> curve; // per key: CurveKind of the move to the next key
    // Bezier keys: per key and value four numbers, the curve's two inner control points (time, value); empty
    // when no key is a bezier. Deform keys have one value running from 0 to 1.
    std::vector<float> beziers;
    bool wrapAngles = true; // rotate keys turn the short way between keys (older texts)
    std::vector<std::string> names; // attachment keys ("" none)
    std::vector<Event> events;      // event keys
    std::vector<std::vector<int>> drawOrders;
    const VertexAttachment* attachment = nullptr; // deform keys: the attachment they move
    std::vector<std::vector<float>> deforms;       // deform keys: the vertices, laid out as the attachment's
    int Stride() const;
    // The values at a time that lies between key k and key k + 1 (or at key k): curve-shaped, in out[stride].
    void Sample(float time, float* out) const;
    // The fraction of the way from key k to key k + 1 at time, for keys without values (deform).
    float Percent(int k, float time) const;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    // Applies the pose at time (mixing into the current pose with alpha; setup: mix from the setup pose) and adds
    // the events keyed in (lastTime, time].
    void Apply(struct Skeleton* skeleton, float lastTime, float time, bool loop, std::vector<Event>* events,
               float alpha, bool setup, bool attachments) const;
    const Timeline* EventTimeline() const;
};

// Where the bones of a path constraint go along the target slot's path: the first at the position (a length along
// the path, or a fraction of its length), each next one a space further (the bone's length plus the spacing, the
// spacing itself, a fraction of the path's length, or the spacing's fraction of the path shared out by bone
// length); each turns to the path's tangent there or to the next bone's place (stretching to reach it with
// chain scale), plus the offset rotation. The mixes blend the constrained pose into the bones' own.
enum PositionMode : int32_t { kPosition_Fixed = 0, kPosition_Percent = 1 };
enum SpacingMode : int32_t { kSpacing_Length = 0, kSpacing_Fixed = 1, kSpacing_Percent = 2, kSpacing_Proportional = 3 };
enum RotateMode : int32_t { kRotate_Tangent = 0, kRotate_Chain = 1, kRotate_ChainScale = 2 };

struct PathConstraintData {
    std::string name;
    int order = 0;
    std::vector<const BoneData*> bones;
    const SlotData* target = nullptr;
    PositionMode positionMode = kPosition_Percent;
    SpacingMode spacingMode = kSpacing_Length;
    RotateMode rotateMode = kRotate_Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct SkeletonData {
    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;
    std::vector<std::unique_ptr<PathConstraintData>> pathConstraints; // in their order of application
    float width = 0, height = 0;

    BoneData* FindBone(const std::string& name) const;
    SlotData* FindSlot(const std::string& name) const;
    Skin* FindSkin(const std::string& name) const;
    Animation* FindAnimation(const std::string& name) const;
    EventData* FindEvent(const std::string& name) const;
};

// Reads skeleton JSON text; attachments take their regions from the atlas (null: none). Null with the error text.
SkeletonData* SkeletonData_ReadJson(const char* text, size_t length, const Atlas* atlas, float scale,
                                    std::string* error);

// ---- Pose --------------------------------------------------------------------------------------------------

// The process-wide switch that makes world y point down.
extern bool g_YDown;

struct Bone {
    const BoneData* data;
    Bone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    void SetToSetupPose();
    // The world transform from the local one and the parent's (a root's from the skeleton's position and scale).
    void UpdateWorldTransform(float skeletonX, float skeletonY, float scaleX, float scaleY);
    // The applied rotation read back from a world transform that a constraint changed.
    void UpdateAppliedRotation(float scaleX, float scaleY);
};

struct Skeleton;

struct Slot {
    const SlotData* data;
    Bone* bone;
    const Skeleton* skeleton = nullptr;
    Colour colour;
    bool hasDark = false;
    Colour dark;
    Attachment* attachment = nullptr;
    AttachmentPtr hold; // keeps an attachment alive that no skin of the data owns
    float attachmentTime = 0;
    std::vector<float> deform;
    void SetAttachment(Attachment* a, float skeletonTime);
};

// The posed state of a path constraint: its bones, its target slot and the values animations key.
struct PathConstraint {
    const PathConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Slot* target = nullptr;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
    void SetToSetupPose();
    // Moves and turns the bones along the target's path (world transforms); false when it changed nothing.
    bool Apply();

  private:
    std::vector<float> world_, curveLengths_, samples_, spaces_, points_; // scratch kept between poses
};

struct Skeleton {
    const SkeletonData* data;
    std::vector<std::unique_ptr<Bone>> bones;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Slot*> drawOrder;
    std::vector<PathConstraint> pathConstraints; // in the order they apply
    const Skin* skin = nullptr;
    Colour colour;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, time = 0;

    explicit Skeleton(const SkeletonData* data);
    // Poses every bone from its local transform, then applies the path constraints in order; the children of the
    // bones a constraint moved follow them.
    void UpdateWorldTransform();
    // The bones' local transforms and the path constraints' values as the data sets them up.
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Sets the skin (null: none); with no skin before, the setup attachments of the new skin are shown.
    void SetSkin(const Skin* newSkin);
    void UpdateCache() {}
    Bone* FindBone(const std::string& name) const;
    Slot* FindSlot(const std::string& name) const;
    int FindSlotIndex(const std::string& name) const;
    // The attachment of a slot by name: the skin's, else the default skin's.
    Attachment* GetAttachment(int slotIndex, const std::string& name) const;
};

// ---- Animation state ---------------------------------------------------------------------------------------

struct AnimationStateData {
    const SkeletonData* data;
    float defaultMix = 0;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes;
    explicit AnimationStateData(const SkeletonData* d) : data(d) {}
    void SetMix(const Animation* from, const Animation* to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
};

enum EventKind : int32_t {
    kEvent_Start = 0,
    kEvent_Interrupt = 1,
    kEvent_End = 2,
    kEvent_Complete = 3,
    kEvent_Dispose = 4,
    kEvent_Event = 5,
};

struct TrackEntry {
    const Animation* animation = nullptr;
    int trackIndex = 0;
    bool loop = false;
    float trackTime = 0, trackLast = -1, trackEnd = 3.4e38f, timeScale = 1;
    float animationLast = -1, nextAnimationLast = -1;
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<TrackEntry> mixingFrom;
    float AnimationTime() const;
};

struct AnimationState;
using AnimationStateListener = std::function<void(AnimationState*, EventKind, TrackEntry*, const Event*)>;

struct AnimationState {
    AnimationStateData* data;
    std::vector<std::unique_ptr<TrackEntry>> tracks;
    AnimationStateListener listener;
    void* owner = nullptr;

    explicit AnimationState(AnimationStateData* d) : data(d) {}
    ~AnimationState();
    TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
    TrackEntry* SetEmptyAnimation(int track, float mixDuration);
    void ClearTrack(int track);
    void ClearTracks();
    TrackEntry* GetCurrent(int track) const;
    void Update(float delta);
    void Apply(Skeleton* skeleton);

  private:
    void Notify(EventKind kind, TrackEntry* entry, const Event* event = nullptr);
    void EndEntry(std::unique_ptr<TrackEntry> entry);
};

// The shared animation of no timelines that empty entries play.
const Animation* EmptyAnimation();

// ---- Bounds and clipping -----------------------------------------------------------------------------------

struct SkeletonBounds {
    std::vector<BoundingBoxAttachment*> boxes;
    std::vector<std::vector<float>> polygons; // x, y pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    void Update(const Skeleton& skeleton, bool updateBox);
    bool AabbContainsPoint(float x, float y) const;
    // The attachment of the first polygon that holds the point, or null.
    BoundingBoxAttachment* ContainsPoint(float x, float y) const;
    static bool PolygonContainsPoint(const std::vector<float>& polygon, float x, float y);
    // Whether the segment crosses an edge of any polygon.
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

// Clips triangles against the polygon of a clipping attachment (convex or concave).
struct SkeletonClipping {
    const ClippingAttachment* clip = nullptr;
    std::vector<std::vector<float>> convexParts; // triangles of the clip polygon, counter-clockwise
    std::vector<float> clippedVertices, clippedUVs;
    std::vector<uint16_t> clippedTriangles;

    void ClipStart(const Slot& slot, const ClippingAttachment* attachment);
    void ClipEnd(const Slot& slot);
    void ClipEnd();
    bool IsClipping() const { return clip != nullptr; }
    void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount, const float* uvs);
};

// Splits a simple polygon (x, y pairs, any winding) into triangles (ear clipping); indices into the polygon.
std::vector<uint16_t> Triangulate(const std::vector<float>& polygon);

} // namespace skel
