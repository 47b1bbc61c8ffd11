// The sequence element built-ins (placement, playback steering and state of the sequences that layers play) and
// the text element built-ins (their text, font, placement and layout settings).
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/MemoryManager.h"
#include "rooms/CRoom.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/builtins/LayerFrame.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"

namespace {

// ---- sequences ----

// The position, rotation, scale and head-position bits of a sequence element's change flags.
constexpr uint64_t kSeqChangeRotation = 1ull << 8;
// X and y share this bit, so a change flagged here doesn't tell which of the two was set.
constexpr uint64_t kSeqChangePosition = 1ull << 14;
// Covers xscale and yscale together, as the bit above does for x and y.
constexpr uint64_t kSeqChangeScale = 1ull << 15;
// Bit 48 lies beyond a 32-bit integer, so the constant has to stay 64 bits wide and the flags must
// not pass through a narrower variable.
constexpr uint64_t kSeqChangeHeadPosition = 1ull << 48;

// The kind given to the lookup is what makes the downcast valid. A failed lookup comes back as
// null through the cast, and the callers test for it.
CLayerSequenceElement* SequenceElement(RValue* args) {
    return static_cast<CLayerSequenceElement*>(
        LayerElement_FindByArgument(args, Layer_GetTargetRoom(), kLayerElement_Sequence));
}

// The sequence or text element e of that id again once argument 1 is read (LayerElement_FindAgain).
template <typename T> T* ElementAgain(T* e, int32_t id, uint32_t kind, RValue* args) {
    // Callers must store the returned pointer over their own and test it for null: the element
    // they found first may have gone while the argument was read.
    return static_cast<T*>(LayerElement_FindAgain(e, id, kind, args, 1, 2));
}

// Gives the playback state behind an element, or null when there is no element, no instance yet (a
// negative index) or no hook. It accepts null, so callers pass it a lookup result directly, and a
// non-null answer also proves that e was not null.
SequenceInstanceState* SequenceElement_GetInstance(const CLayerSequenceElement* e) {
    if (!e || e->instanceIndex < 0 || !g_LayerBuiltinHooks.sequenceInstance)
        return nullptr;
    return g_LayerBuiltinHooks.sequenceInstance(e->instanceIndex);
}

// Without the hook this returns false and leaves *length as it was, so callers must test the
// result before they use the length.
bool SequenceLength(int32_t sequence, float* length) {
    return g_LayerBuiltinHooks.sequenceLength && g_LayerBuiltinHooks.sequenceLength(sequence, length);
}

// Adds a new sequence element to a layer and returns its id, or -1. The arguments are all read and
// checked before the element is allocated, so no early return leaves behind a record that belongs
// to no layer.
void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Set first so that the early returns below all hand -1 to the script.
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 4, "layer_sequence_create"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* l = Layer_FindByArgument(args, 0, room);
    if (!l || !room) {
        Error_Raise("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    int32_t sequence = -1;
    // The sequence is resolved before x and y are read, so a bad sequence is reported ahead of
    // them. A missing hook counts as a sequence that was not found.
    if (!g_LayerBuiltinHooks.sequenceFromArg || !g_LayerBuiltinHooks.sequenceFromArg(args, 3, &sequence)) {
        Error_Raise("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    const float x = float(Arg_GetReal(args, 1)), y = float(Arg_GetReal(args, 2));
    // Reading x and y may run script that removes the layer, so the pointer found earlier is
    // looked up again before anything is inserted through it.
    if (!(l = Layer_FindAgain(l, args, 0, 1, 3, room))) {
        Error_Raise("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    CLayerSequenceElement* e = LayerElementPool_AllocSequence();
    e->x = x;
    e->y = y;
    e->sequence = sequence;
    // The same counter numbers the text elements created below, so a sequence and a text made here
    // don't receive the same id.
    e->id = NextElementId++;
    // The create function run by the initialisation may remove the element, whose record another element may then
    // take: the id is the one given here.
    const int32_t id = e->id;
    Layer_InsertElement(room, l, e, false);
    // Only an element in the running room is initialised now. One added to another target room is
    // just inserted in its layer.
    if (room == Room_Current())
        Layer_InitElement(room, l, e);
    result = RValue_Real(id);
}

// Runs the sequence's destroy function where there is a live instance, then removes the element.
// With id 7, the outer call lists 7 and runs the function; if that calls
// layer_sequence_destroy(7), the inner call finds 7 in the list, skips the function and goes
// straight to the removal.
void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_sequence_destroy"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = Arg_GetInt32(args, 0);
    if (!room)
        return;
    // The elements whose destroy function is running: one that destroys its own element removes it without
    // running again.
    static std::vector<int32_t> s_destroying;
    // Looked up only to decide whether the destroy function must run; the removal at the end
    // doesn't depend on this pointer.
    CLayerElement* e = Room_FindElement(room, id, nullptr);
    if (e && e->kind == kLayerElement_Sequence &&
        std::find(s_destroying.begin(), s_destroying.end(), id) == s_destroying.end()) {
        auto* s = static_cast<CLayerSequenceElement*>(e);
        // An element without a playing instance has no function to run and is simply removed.
        if (SequenceElement_GetInstance(s) && g_LayerBuiltinHooks.sequenceRunEvent) {
            // Taken off again however the function ends (a script exception leaves through here).
            struct Running {
                int32_t id;
                ~Running() { s_destroying.erase(std::find(s_destroying.begin(), s_destroying.end(), id)); }
            };
            // The id must be in the list before the guard exists, because the guard's destructor
            // searches for it and erases what it finds. The test above keeps an id from being
            // listed twice, so that erase takes off the right entry.
            s_destroying.push_back(id);
            const Running running{id};
            g_LayerBuiltinHooks.sequenceRunEvent(s->instanceIndex, 1);
        }
    }
    // Goes by id and not through e or s, because the function just run may already have removed
    // the element and left both pointers stale.
    Room_RemoveElement(room, id, true, false);
}

// Tells whether the layer holds a sequence element of that id. It answers 0 for a missing layer,
// an undefined id, an unknown id, or an id that belongs to another kind of element.
void F_SequenceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 2, "layer_sequence_exists"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    // An undefined id is answered with 0 here, before any attempt to convert it to a number.
    if (!l || RValue_GetKind(&args[1]) == RVK_Undefined)
        return;
    const int32_t id = Arg_GetInt32(args, 1);
    // Converting the id may run script, so the layer is found again before its element list is
    // walked.
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        return;
    for (CLayerElement* e = l->elements.head; e; e = e->next)
        if (e->id == id) {
            // The first element with the id settles the answer, whatever its kind, and the walk
            // stops.
            result = RValue_Real(e->kind == kLayerElement_Sequence ? 1 : 0);
            return;
        }
}

// The values index the two name tables below, so the order here must match both, and a new field
// needs an entry in each as well as a case in SeqField.
enum class SqField { X, Y, Angle, XScale, YScale };
const char* const kSeqSetterNames[] = {"layer_sequence_x", "layer_sequence_y", "layer_sequence_angle",
                                       "layer_sequence_xscale", "layer_sequence_yscale"};
const char* const kSeqGetterNames[] = {"layer_sequence_get_x", "layer_sequence_get_y", "layer_sequence_get_angle",
                                       "layer_sequence_get_xscale", "layer_sequence_get_yscale"};

// Lets one setter and one getter template serve all five fields. The return after the switch is
// reached only by a value outside the enum.
float* SeqField(CLayerSequenceElement* e, SqField f) {
    switch (f) {
    case SqField::X:
        return &e->x;
    case SqField::Y:
        return &e->y;
    case SqField::Angle:
        return &e->angle;
    case SqField::XScale:
        return &e->xscale;
    case SqField::YScale:
        return &e->yscale;
    }
    return &e->x;
}

// Writes one placement field and flags the change. The result is -1 whether or not the write
// happened, so a script can't use it to detect failure.
template <SqField F> void F_SequenceSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    const char* name = kSeqSetterNames[int(F)];
    if (!LayerArgs_Count(argc, 2, name))
        return;
    CLayerSequenceElement* e = SequenceElement(args);
    if (!e) {
        // A bad element only writes a debug line here, unlike the create function, which raises an
        // error.
        Layer_DebugLine("%s() - invalid sequence element specified", name);
        return;
    }
    // The id is copied out while e is still known to be good; after argument 1 is read it is the
    // only dependable way back to the element.
    const int32_t id = e->id;
    const float v = Arg_GetFloat(args, 1);
    if (!(e = ElementAgain(e, id, kLayerElement_Sequence, args)))
        return;
    *SeqField(e, F) = v;
    // Picks the bit from the field: Angle sets bit 8, X or Y bit 14, and either scale bit 15. The
    // bits are added with OR, so changes flagged earlier stay pending.
    e->changeFlags |= F == SqField::Angle                    ? kSeqChangeRotation
                      : (F == SqField::X || F == SqField::Y) ? kSeqChangePosition
                                                             : kSeqChangeScale;
}

// Returns the element's own field. The -1 for a missing element can't be told apart from a field
// that really holds -1.
template <SqField F> void F_SequenceGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, kSeqGetterNames[int(F)]))
        return;
    if (CLayerSequenceElement* e = SequenceElement(args))
        result = RValue_Real(*SeqField(e, F));
}

// Moves the playback head, keeping it from 0 to the sequence length. With a length of 60, a
// request for 75 ends at 60 and one for -3 ends at 0.
void F_SequenceHeadpos(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_sequence_headpos"))
        return;
    CLayerSequenceElement* e = SequenceElement(args);
    SequenceInstanceState* inst = SequenceElement_GetInstance(e);
    if (!inst)
        return;
    const int32_t id = e->id;
    float p = Arg_GetFloat(args, 1);
    // The element and its instance are looked up again only when reading argument 1 could have run
    // script. Both pointers are replaced, since the flag below is written through e and the
    // position through inst.
    if (Arg_MayRunScript(args, 1, 2) &&
        !(inst = SequenceElement_GetInstance(e = ElementAgain(e, id, kLayerElement_Sequence, args))))
        return;
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(p > 0.0f))
        p = 0.0f;
    float length = 0;
    // When the length can't be had, there is no upper limit and the position is used as given.
    if (SequenceLength(inst->sequence, &length) && !(length > p))
        p = length;
    // A head already standing at this position leaves the change flag unset. Both positions must
    // match, because the previous one may still lag behind the current one.
    if (inst->headPosition == p && inst->previousHeadPosition == p)
        return;
    // Both are set together so that the jump doesn't look like playback that passed over
    // everything between the old position and the new one.
    inst->headPosition = inst->previousHeadPosition = p;
    e->changeFlags |= kSeqChangeHeadPosition;
}

// Reduces the argument to its sign: 0.25 gives 1 and -3 gives -1, while 0 and NaN leave the
// direction as it was. The speed is a separate field.
void F_SequenceHeaddir(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_sequence_headdir"))
        return;
    CLayerSequenceElement* e = SequenceElement(args);
    SequenceInstanceState* inst = SequenceElement_GetInstance(e);
    if (!inst)
        return;
    const int32_t id = e->id;
    const float d = Arg_GetFloat(args, 1);
    // Only inst is renewed, because nothing after this point uses e.
    if (Arg_MayRunScript(args, 1, 2) &&
        !(inst = SequenceElement_GetInstance(ElementAgain(e, id, kLayerElement_Sequence, args))))
        return;
    if (d > 0)
        inst->headDirection = 1;
    else if (d < 0)
        inst->headDirection = -1;
}

// Pauses the instance together with its audio. One that is already paused returns early, so the
// audio hook isn't called a second time.
void F_SequencePause(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_sequence_pause"))
        return;
    CLayerSequenceElement* e = SequenceElement(args);
    SequenceInstanceState* inst = SequenceElement_GetInstance(e);
    if (!inst || inst->paused)
        return;
    // e can't be null here: SequenceElement_GetInstance gave an instance, which it does only for a
    // real element.
    if (g_LayerBuiltinHooks.sequencePauseAudio)
        g_LayerBuiltinHooks.sequencePauseAudio(e->instanceIndex);
    inst->paused = 1;
}

// Does two separate things: it lifts a pause, and it rewinds a sequence that has finished. One
// paused halfway therefore goes on from where it stood, and one already playing is left alone.
void F_SequencePlay(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_sequence_play"))
        return;
    CLayerSequenceElement* e = SequenceElement(args);
    SequenceInstanceState* inst = SequenceElement_GetInstance(e);
    if (!inst)
        return;
    // The audio is resumed only if the instance was paused, which pairs this hook with the one in
    // F_SequencePause.
    if (inst->paused) {
        if (g_LayerBuiltinHooks.sequenceResumeAudio)
            g_LayerBuiltinHooks.sequenceResumeAudio(e->instanceIndex);
        inst->paused = 0;
    }
    // Past this point the sequence has run to its end and needs a new starting position.
    if (!inst->finished)
        return;
    // Backward playback restarts from the far end: a length of 60 puts the head at 59. If the
    // length can't be had the head stays where it is, yet the sequence still counts as unfinished
    // again.
    if (inst->headDirection < 0) {
        float length = 0;
        if (SequenceLength(inst->sequence, &length))
            inst->headPosition = inst->previousHeadPosition = length - 1;
    } else {
        inst->headPosition = inst->previousHeadPosition = 0;
    }
    // Cleared last, once the head has been placed for the new run.
    inst->finished = 0;
}

// The factor is stored as read, with no limits: zero and negative values are kept too.
void F_SequenceSpeedscale(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_sequence_speedscale"))
        return;
    if (SequenceInstanceState* inst = SequenceElement_GetInstance(SequenceElement(args)))
        inst->speedScale = Arg_GetFloat(args, 1);
}

// Indexes kSeqStateNames, so the order must match that table; the two \"is\" names sit at the
// Paused and Finished places.
enum class SqState { Headpos, Headdir, Sequence, Instance, Paused, Finished, Speedscale, Length };
const char* const kSeqStateNames[] = {"layer_sequence_get_headpos",    "layer_sequence_get_headdir",
                                      "layer_sequence_get_sequence",   "layer_sequence_get_instance",
                                      "layer_sequence_is_paused",      "layer_sequence_is_finished",
                                      "layer_sequence_get_speedscale", "layer_sequence_get_length"};

// One template for the state getters that need a live instance. The switch runs on a template
// argument, so each instantiation takes a single fixed case.
template <SqState K> void F_SequenceState(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Without an instance the direction reads as 1, meaning forward, while the other states read
    // as -1. Paused and Finished can thus give three answers: 1, 0, or -1 for no instance.
    result = RValue_Real(K == SqState::Headdir ? 1 : -1);
    if (!LayerArgs_Count(argc, 1, kSeqStateNames[int(K)]))
        return;
    CLayerSequenceElement* e = SequenceElement(args);
    SequenceInstanceState* inst = SequenceElement_GetInstance(e);
    if (!inst)
        return;
    LayerBuiltinHooks& h = g_LayerBuiltinHooks;
    switch (K) {
    case SqState::Headpos:
        result = RValue_Real(inst->headPosition);
        break;
    case SqState::Headdir:
        result = RValue_Real(inst->headDirection);
        break;
    case SqState::Sequence:
        if (h.sequenceValue) {
            // The hook fills a temporary, so a failed call leaves the -1 already in result. The
            // temporary is freed on both paths, after its value has been assigned.
            RValue v = RValue_Real(-1);
            if (h.sequenceValue(inst->sequence, &v))
                RValue_Assign(&result, &v);
            RValue_Free(&v);
        }
        break;
    case SqState::Instance:
        if (h.sequenceInstanceValue)
            h.sequenceInstanceValue(e->instanceIndex, &result);
        break;
    case SqState::Paused:
        result = RValue_Real(inst->paused ? 1 : 0);
        break;
    case SqState::Finished:
        result = RValue_Real(inst->finished ? 1 : 0);
        break;
    case SqState::Speedscale:
        result = RValue_Real(inst->speedScale);
        break;
    case SqState::Length: {
        // A sequence whose length can't be had keeps the -1 set at the top, so the 0 here isn't
        // what the script sees.
        float length = 0;
        if (SequenceLength(inst->sequence, &length))
            result = RValue_Real(length);
        break;
    }
    }
}

// The argument is compared with each element's sequence index, not with an element id or an
// instance index. It is true as soon as one sequence element in the target room uses that
// sequence.
void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    if (!LayerArgs_Count(argc, 1, "sequence_instance_exists"))
        return;
    const int32_t s = Arg_GetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return;
    for (int32_t i = 0; i < room->sequenceElementIds.count; ++i) {
        // The list holds ids, so each one is looked up, and an id that finds no element or one of
        // another kind is passed over.
        CLayerElement* e = Room_FindElement(room, room->sequenceElementIds.items[i], nullptr);
        if (e && e->kind == kLayerElement_Sequence && static_cast<CLayerSequenceElement*>(e)->sequence == s) {
            result = RValue_Bool(true);
            return;
        }
    }
}

// ---- texts ----

CLayerTextElement* TextElement(RValue* args) {
    // Counterpart of SequenceElement for texts: null when the lookup fails, and the kind requested
    // is what permits the cast.
    return static_cast<CLayerTextElement*>(
        LayerElement_FindByArgument(args, Layer_GetTargetRoom(), kLayerElement_Text));
}

// The font argument: a "font" handle or a number, checked against the font table.
int32_t FontArg(RValue* args, int32_t i) {
    // Arg_GetRef serves both forms: a handle has its index taken out, and a plain number is used
    // as the index itself.
    const int64_t ref = Arg_GetRef(args, i, REF_Font, false);
    const int32_t f = RValue_GetKind(&args[i]) == RVK_Ref ? RefHandle_Index(uint64_t(ref)) : int32_t(ref);
    // With no font hook the count is 0, so every index raises the error. With a count of 3,
    // indexes 0 to 2 pass and 3 doesn't. The message counts arguments from 1, hence i + 1.
    const int32_t count = g_LayerBuiltinHooks.fontCount ? g_LayerBuiltinHooks.fontCount() : 0;
    if (f < 0 || f >= count)
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
                    RefType_GetName(REF_Font), f, count);
    return f;
}

// An owned copy of the text; the old one freed unless it belongs to the game data.
void ReplaceText(CLayerTextElement* e, const char* text) {
    // The copy is made before the old text is freed, so this works even if text points into
    // e->text.
    char* copy = Layer_CopyText(text);
    // Text inside the loaded game data wasn't allocated on its own and must not go to
    // MemoryManager::Free.
    if (e->text && !RoomData_Contains(e->text))
        MemoryManager::Free(e->text);
    e->text = copy;
}

// Adds a text element to a layer and returns its id, or -1. As with sequences, nothing is
// allocated until the arguments have been read and the layer has been found again.
void F_TextCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 5, "layer_textitem_create() - wrong number of arguments"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* l = Layer_FindByArgument(args, 0, room);
    if (!l || !room) {
        Error_Raise("layer_textitem_create() - could not find specified layer in current room\n");
        return;
    }
    // The font is read first, so a bad font is reported before the position and text are
    // converted.
    const int32_t font = FontArg(args, 3);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const char* text = Arg_GetString(args, 4);
    // The four arguments after the layer have now been read, and any of those conversions may have
    // run script that removed the layer.
    if (!(l = Layer_FindAgain(l, args, 0, 1, 5, room))) {
        Error_Raise("layer_textitem_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerTextElement* e = LayerElementPool_AllocText();
    e->font = font;
    e->x = x;
    e->y = y;
    // Goes through ReplaceText so that the element owns its own copy and doesn't keep a pointer
    // into the script argument.
    ReplaceText(e, text);
    e->id = NextElementId++;
    Layer_InsertElement(room, l, e, false);
    if (room == Room_Current())
        Layer_InitElement(room, l, e);
    result = RValue_Real(e->id);
}

void F_TextDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_text_destroy"))
        return;
    // The id is read before the target room is fetched, so the room is the one that applies after
    // any script the conversion ran.
    const int32_t id = Arg_GetInt32(args, 0);
    if (CRoom* room = Layer_GetTargetRoom())
        Room_RemoveElement(room, id, true, false);
}

// Same walk as F_SequenceExists, but for texts: an id that belongs to another kind of element on
// the layer gives 0.
void F_TextExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_text_exists");
    if (!l)
        return;
    const int32_t id = Arg_GetInt32(args, 1);
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        return;
    for (CLayerElement* e = l->elements.head; e; e = e->next)
        if (e->id == id) {
            result = RValue_Real(e->kind == kLayerElement_Text ? 1 : 0);
            return;
        }
}

// Finds a text element by its name on one layer and returns its id, or -1.
void F_TextGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_text_get_id");
    if (!l)
        return;
    const char* name = Arg_GetString(args, 1);
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        return;
    // Elements without a name are passed over. The first one with a matching name ends the search
    // even if it isn't a text, so a sprite of the same name earlier in the list gives -1 rather
    // than the later text.
    for (CLayerElement* e = l->elements.head; e; e = e->next)
        if (e->name && Layer_NameEquals(e->name, name)) {
            if (e->kind == kLayerElement_Text)
                result = RValue_Real(e->id);
            return;
        }
}

// The element is looked up first, so an unknown element returns quietly and its font argument
// isn't checked at all.
void F_TextFont(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 2, "layer_text_font"))
        return;
    CLayerTextElement* e = TextElement(args);
    if (!e)
        return;
    e->font = FontArg(args, 1);
}

void F_TextText(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 2, "layer_text_text"))
        return;
    CLayerTextElement* e = TextElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    const char* text = Arg_GetString(args, 1);
    // The text is replaced only if the element is still there after the string was read.
    if ((e = ElementAgain(e, id, kLayerElement_Text, args)))
        ReplaceText(e, text);
}

// Both alignments share one field: horizontal in bits 0 to 7, vertical in bits 8 to 15. From
// 0x0201, setting valign to 1 gives 0x0101 and setting halign to 2 gives 0x0202.
template <bool V> void F_TextAlign(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 2, V ? "layer_text_valign" : "layer_text_halign"))
        return;
    CLayerTextElement* e = TextElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    // Cut to one byte so that a large or negative value can't spill into the other alignment; -1
    // becomes 255.
    const uint32_t v = uint32_t(Arg_GetInt32(args, 1)) & 0xff;
    if (!(e = ElementAgain(e, id, kLayerElement_Text, args)))
        return;
    if (V)
        e->alignment = (e->alignment & 0xff) | (v << 8);
    else
        e->alignment = (e->alignment & ~0xffu) | v;
}

// Position and scale of a text element: in the element on a room layer (or none), in its UI text record on the
// layers UI layers make when it has one.
enum class TxPlace { X, Y, XScale, YScale };
// Indexed by TxPlace, whose values are also passed as numbers to the UI hook, so reordering the
// enum would need changes in both places.
const char* const kTextPlaceNames[] = {"layer_text_x", "layer_text_y", "layer_text_xscale", "layer_text_yscale"};

// Chooses where a placement value lives. Writes go to the UI text record when there is one. Reads
// take x and y from that record but the two scales from the element itself.
float* PlaceField(CLayerTextElement* e, TxPlace f, bool forWriting) {
    // The record applies only if the element is on a layer that isn't a room layer, has a UI
    // entry, and the hook is installed; otherwise the element's own fields are used.
    const bool ui = e->layer && e->layer->type != kLayerType_Room && e->uiEntry && g_LayerBuiltinHooks.uiTextEntryField;
    // A null answer from the hook falls through to the element's own field, so callers get a
    // pointer they can use in every case.
    if (ui && (forWriting || f == TxPlace::X || f == TxPlace::Y))
        if (float* field = g_LayerBuiltinHooks.uiTextEntryField(e->uiEntry, int32_t(f)))
            return field;
    switch (f) {
    case TxPlace::X:
        return &e->x;
    case TxPlace::Y:
        return &e->y;
    case TxPlace::XScale:
        return &e->xscale;
    case TxPlace::YScale:
        return &e->yscale;
    }
    return &e->x;
}

template <TxPlace F> void F_TextPlace(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 2, kTextPlaceNames[int(F)]))
        return;
    CLayerTextElement* e = TextElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    const float v = Arg_GetFloat(args, 1);
    // The storage is chosen after the element is found again, since script run by the argument may
    // have changed its layer or UI entry.
    if ((e = ElementAgain(e, id, kLayerElement_Text, args)))
        *PlaceField(e, F, true) = v;
}

template <TxPlace F> void F_TextGetPlace(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    static const char* const names[] = {"layer_text_get_x", "layer_text_get_y", "layer_text_get_xscale",
                                        "layer_text_get_yscale"};
    // The fallback depends on the field: a missing element reads as 0 for a position and as -1 for
    // a scale.
    const bool position = F == TxPlace::X || F == TxPlace::Y;
    result = RValue_Real(position ? 0 : -1);
    if (!LayerArgs_Count(argc, 1, names[int(F)]))
        return;
    if (CLayerTextElement* e = TextElement(args))
        result = RValue_Real(*PlaceField(e, F, false));
}

// These fields are kept in the element on every kind of layer, unlike the TxPlace ones. The order
// must match the setter and getter name tables below.
enum class TxField { Angle, Alpha, XOrigin, YOrigin, CharSpacing, LineSpacing, FrameW, FrameH };
const char* const kTextSetterNames[] = {"layer_text_angle",   "layer_text_alpha",       "layer_text_xorigin",
                                        "layer_text_yorigin", "layer_text_charspacing", "layer_text_linespacing",
                                        "layer_text_framew",  "layer_text_frameh"};
const char* const kTextGetterNames[] = {
    "layer_text_get_angle",       "layer_text_get_alpha",       "layer_text_get_xorigin", "layer_text_get_yorigin",
    "layer_text_get_charspacing", "layer_text_get_linespacing", "layer_text_get_framew",  "layer_text_get_frameh"};

// Shared by F_TextSet and F_TextGet, so a setter and its getter can't drift to different fields.
// The last return is reached only by a value outside the enum.
float* TextField(CLayerTextElement* e, TxField f) {
    switch (f) {
    case TxField::Angle:
        return &e->angle;
    case TxField::Alpha:
        return &e->alpha;
    case TxField::XOrigin:
        return &e->xorigin;
    case TxField::YOrigin:
        return &e->yorigin;
    case TxField::CharSpacing:
        return &e->charSpacing;
    case TxField::LineSpacing:
        return &e->lineSpacing;
    case TxField::FrameW:
        return &e->frameWidth;
    case TxField::FrameH:
        return &e->frameHeight;
    }
    return &e->angle;
}

// Gives -1 in every case, where the placement, font, text and alignment setters give 0.
template <TxField F> void F_TextSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, kTextSetterNames[int(F)]))
        return;
    CLayerTextElement* e = TextElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    const float v = Arg_GetFloat(args, 1);
    if ((e = ElementAgain(e, id, kLayerElement_Text, args)))
        *TextField(e, F) = v;
}

template <TxField F> void F_TextGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, kTextGetterNames[int(F)]))
        return;
    if (CLayerTextElement* e = TextElement(args))
        result = RValue_Real(*TextField(e, F));
}

void F_TextBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_text_blend"))
        return;
    CLayerTextElement* e = TextElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    // The signed argument's bits are kept unchanged as an unsigned value, so -1 becomes
    // 0xffffffff.
    const uint32_t blend = uint32_t(Arg_GetInt32(args, 1));
    if ((e = ElementAgain(e, id, kLayerElement_Text, args)))
        e->blend = blend;
}

void F_TextWrap(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_text_wrap"))
        return;
    // Stored as exactly 1 or 0, whatever form the truth value had in the script.
    if (CLayerTextElement* e = TextElement(args))
        e->wrap = Arg_GetBool(args, 1) ? 1 : 0;
}

void F_TextGetBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_text_get_blend"))
        return;
    if (CLayerTextElement* e = TextElement(args))
        result = RValue_Real(double(e->blend));
}

void F_TextGetWrap(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_text_get_wrap"))
        return;
    // Three answers are possible: 1, 0, or -1 when there is no such element.
    if (CLayerTextElement* e = TextElement(args))
        result = RValue_Real(e->wrap ? 1 : 0);
}

void F_TextGetFont(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 1, "layer_text_get_font"))
        return;
    // The script gets a font handle, not a bare number, and FontArg accepts such a handle back. A
    // missing element gives the plain number 0.
    if (CLayerTextElement* e = TextElement(args))
        result = Layer_Ref(REF_Font, e->font);
}

void F_TextGetText(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 1, "layer_text_get_text"))
        return;
    // An element whose text is null reads as an empty string, while a missing element gives the
    // number 0.
    if (CLayerTextElement* e = TextElement(args))
        RValue_SetString(&result, e->text ? e->text : "");
}

template <bool V> void F_TextGetAlign(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 1, V ? "layer_text_get_valign" : "layer_text_get_halign"))
        return;
    // Undoes the packing of F_TextAlign: 0x0201 reads as 2 for valign and 1 for halign. The mask
    // drops the other alignment.
    if (CLayerTextElement* e = TextElement(args))
        result = RValue_Int32(int32_t((e->alignment >> (V ? 8 : 0)) & 0xff));
}

} // namespace

// The number given to each Builtin_Add is the one the function checks for itself on entry, so a
// change in argument count has to be made in both places. Each name must also agree with the table
// entry its template uses in messages.
void LayerFunctions_RegisterSequences() {
    Builtin_Add<F_SequenceCreate, 4>("layer_sequence_create");
    Builtin_Add<F_SequenceDestroy, 1>("layer_sequence_destroy");
    Builtin_Add<F_SequenceExists, 2>("layer_sequence_exists");
    Builtin_Add<F_SequenceSet<SqField::X>, 2>("layer_sequence_x");
    Builtin_Add<F_SequenceSet<SqField::Y>, 2>("layer_sequence_y");
    Builtin_Add<F_SequenceSet<SqField::Angle>, 2>("layer_sequence_angle");
    Builtin_Add<F_SequenceSet<SqField::XScale>, 2>("layer_sequence_xscale");
    Builtin_Add<F_SequenceSet<SqField::YScale>, 2>("layer_sequence_yscale");
    Builtin_Add<F_SequenceHeadpos, 2>("layer_sequence_headpos");
    Builtin_Add<F_SequenceHeaddir, 2>("layer_sequence_headdir");
    Builtin_Add<F_SequencePause, 1>("layer_sequence_pause");
    Builtin_Add<F_SequencePlay, 1>("layer_sequence_play");
    Builtin_Add<F_SequenceSpeedscale, 2>("layer_sequence_speedscale");
    Builtin_Add<F_SequenceGet<SqField::X>, 1>("layer_sequence_get_x");
    Builtin_Add<F_SequenceGet<SqField::Y>, 1>("layer_sequence_get_y");
    Builtin_Add<F_SequenceGet<SqField::Angle>, 1>("layer_sequence_get_angle");
    Builtin_Add<F_SequenceGet<SqField::XScale>, 1>("layer_sequence_get_xscale");
    Builtin_Add<F_SequenceGet<SqField::YScale>, 1>("layer_sequence_get_yscale");
    Builtin_Add<F_SequenceState<SqState::Headpos>, 1>("layer_sequence_get_headpos");
    Builtin_Add<F_SequenceState<SqState::Headdir>, 1>("layer_sequence_get_headdir");
    Builtin_Add<F_SequenceState<SqState::Sequence>, 1>("layer_sequence_get_sequence");
    Builtin_Add<F_SequenceState<SqState::Instance>, 1>("layer_sequence_get_instance");
    Builtin_Add<F_SequenceState<SqState::Paused>, 1>("layer_sequence_is_paused");
    Builtin_Add<F_SequenceState<SqState::Finished>, 1>("layer_sequence_is_finished");
    Builtin_Add<F_SequenceState<SqState::Speedscale>, 1>("layer_sequence_get_speedscale");
    Builtin_Add<F_SequenceState<SqState::Length>, 1>("layer_sequence_get_length");
    Builtin_Add<F_SequenceInstanceExists, 1>("sequence_instance_exists");
}

// A new float field takes a TxField value, an entry in both name tables, a case in TextField and a
// setter and getter line here. Position and scale are registered through the TxPlace templates
// instead, because their values may live in a UI record.
void LayerFunctions_RegisterTexts() {
    Builtin_Add<F_TextGetId, 2>("layer_text_get_id");
    Builtin_Add<F_TextExists, 2>("layer_text_exists");
    Builtin_Add<F_TextCreate, 5>("layer_text_create");
    Builtin_Add<F_TextDestroy, 1>("layer_text_destroy");
    Builtin_Add<F_TextPlace<TxPlace::X>, 2>("layer_text_x");
    Builtin_Add<F_TextPlace<TxPlace::Y>, 2>("layer_text_y");
    Builtin_Add<F_TextSet<TxField::Angle>, 2>("layer_text_angle");
    Builtin_Add<F_TextPlace<TxPlace::XScale>, 2>("layer_text_xscale");
    Builtin_Add<F_TextPlace<TxPlace::YScale>, 2>("layer_text_yscale");
    Builtin_Add<F_TextBlend, 2>("layer_text_blend");
    Builtin_Add<F_TextSet<TxField::Alpha>, 2>("layer_text_alpha");
    Builtin_Add<F_TextFont, 2>("layer_text_font");
    Builtin_Add<F_TextSet<TxField::XOrigin>, 2>("layer_text_xorigin");
    Builtin_Add<F_TextSet<TxField::YOrigin>, 2>("layer_text_yorigin");
    Builtin_Add<F_TextText, 2>("layer_text_text");
    Builtin_Add<F_TextAlign<false>, 2>("layer_text_halign");
    Builtin_Add<F_TextAlign<true>, 2>("layer_text_valign");
    Builtin_Add<F_TextSet<TxField::CharSpacing>, 2>("layer_text_charspacing");
    Builtin_Add<F_TextSet<TxField::LineSpacing>, 2>("layer_text_linespacing");
    Builtin_Add<F_TextSet<TxField::FrameW>, 2>("layer_text_framew");
    Builtin_Add<F_TextSet<TxField::FrameH>, 2>("layer_text_frameh");
    Builtin_Add<F_TextWrap, 2>("layer_text_wrap");
    Builtin_Add<F_TextGetPlace<TxPlace::X>, 1>("layer_text_get_x");
    Builtin_Add<F_TextGetPlace<TxPlace::Y>, 1>("layer_text_get_y");
    Builtin_Add<F_TextGetPlace<TxPlace::XScale>, 1>("layer_text_get_xscale");
    Builtin_Add<F_TextGetPlace<TxPlace::YScale>, 1>("layer_text_get_yscale");
    Builtin_Add<F_TextGet<TxField::Angle>, 1>("layer_text_get_angle");
    Builtin_Add<F_TextGetBlend, 1>("layer_text_get_blend");
    Builtin_Add<F_TextGet<TxField::Alpha>, 1>("layer_text_get_alpha");
    Builtin_Add<F_TextGetFont, 1>("layer_text_get_font");
    Builtin_Add<F_TextGet<TxField::XOrigin>, 1>("layer_text_get_xorigin");
    Builtin_Add<F_TextGet<TxField::YOrigin>, 1>("layer_text_get_yorigin");
    Builtin_Add<F_TextGetText, 1>("layer_text_get_text");
    Builtin_Add<F_TextGetAlign<false>, 1>("layer_text_get_halign");
    Builtin_Add<F_TextGetAlign<true>, 1>("layer_text_get_valign");
    Builtin_Add<F_TextGet<TxField::CharSpacing>, 1>("layer_text_get_charspacing");
    Builtin_Add<F_TextGet<TxField::LineSpacing>, 1>("layer_text_get_linespacing");
    Builtin_Add<F_TextGet<TxField::FrameW>, 1>("layer_text_get_framew");
    Builtin_Add<F_TextGet<TxField::FrameH>, 1>("layer_text_get_frameh");
    Builtin_Add<F_TextGetWrap, 1>("layer_text_get_wrap");
}
