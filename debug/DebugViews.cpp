/*
 * Lets script code build debug windows at run time and ties their widgets to live script values. A
 * reference record names a variable, element or member, starting from a weakly held object or from
 * a parent record; value controls read it on each draw with DbgRef_GetValue and write edits back
 * with DbgRef_SetValue, both with errors silenced. The built-ins append views, sections and
 * controls to linked lists, and s_currentView with its current section decides where the next item
 * goes. A pressed button queues a copy of its callable, which DebugOverlay_RunCallbacks runs after
 * drawing. Script handles carry indices into s_refs, so records must keep their slots, and
 * DebugViews_Reset deletes the views before the records their controls point to.
 */
#include "debug/DebugViews.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugOverlayWindows.h"
#include "graphics/TexturePage.h"
#include "instances/InstanceIterator.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/MathEpsilon.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "script/WeakRef.h"
#include "script/vm/VMCall.h"

namespace {

// Stands for "no array index", so the reference means the whole value. AsInt32 gives the same
// number for NaN or an out-of-range value, so an index worked out from one of those also reads as
// no index.
constexpr int32_t kNoIndex = INT32_MIN;

// A value that is released when it goes out of scope.
struct Held {
    // Starts unset so that the destructor has a valid value to free even when nothing was stored.
    RValue v = RValue_Unset();
    Held() = default;
    // A copy would share the payload without taking its own hold on it, and both destructors would
    // then free it.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { RValue_Free(&v); }
};

// ---- the dbgref table ----

std::vector<DbgRef*> s_refs; // size = count; capacity tracked separately (it grows as the table says)
// This is the limit RefArg checks a script's index against and prints in its error, so its growth
// steps are visible to games. It is not the vector's own capacity.
int32_t s_refCapacity = 0;

// The copy comes from new[], terminator included, so whoever drops a record must free its name
// with delete[].
char* Dup(const std::string& s) {
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Builds the index part of a record's name. For a variable hp, index 3 gives "hp@3" and an index
// reference named i gives "hp@i". A fixed index wins over a reference, and a negative index
// without a reference adds nothing.
std::string IndexSuffix(int32_t arrayIndex, DbgRef* indexRef) {
    if (arrayIndex >= 0)
        return "@" + std::to_string(arrayIndex);
    if (indexRef)
        return std::string("@") + indexRef->name;
    return "";
}

// Puts the record in the first slot that ReleaseRef emptied, or at the end. The returned index
// goes into script handles, so existing records are not moved.
int32_t AddRef(DbgRef* r) {
    for (size_t i = 0; i < s_refs.size(); ++i)
        if (!s_refs[i]) {
            s_refs[i] = r;
            return int32_t(i);
        }
    // Grows by half, rounded down: the first record sets 15, the sixteenth finds the table full
    // and makes it 22, and later steps give 33 and 49.
    if (int32_t(s_refs.size()) >= s_refCapacity)
        s_refCapacity = s_refCapacity == 0 ? 15 : s_refCapacity * 3 / 2;
    s_refs.push_back(r);
    return int32_t(s_refs.size() - 1);
}

// Roots the weak reference itself, not its target: the small reference object must survive
// collections while the target stays free to be collected. Whoever drops the result has to take it
// out of the roots with GCRoots_Remove.
WeakRef* RootedWeakRef(ScriptObject* target) {
    WeakRef* w = WeakRef_Create(target);
    if (w) {
        GCRoots_Init();
        GCRoots_Add(w);
    }
    return w;
}

// What a reference names. Records stay in the table, since script handles to them may be kept anywhere, so a
// request for a reference that the table already holds gets that record's handle: a game that asks for the same
// references every frame keeps one record each.
struct RefKey {
    // Parents and index references are compared by address. That works because equal requests
    // share one record, so equal parents are normally the same pointer.
    DbgRef* parent;
    DbgRef* indexRef;
    // Null for records that hang off a parent, and in the keys of s_rootsByShape.
    ScriptObject* target;
    int32_t variableId, arrayIndex;
    bool operator==(const RefKey& o) const {
        return parent == o.parent && indexRef == o.indexRef && target == o.target && variableId == o.variableId &&
               arrayIndex == o.arrayIndex;
    }
};
struct RefKeyHash {
    // Mixes the same five fields that operator== compares, so equal keys hash alike. Multiplying
    // before each xor makes the order count, so swapping two pointers gives a different hash.
    size_t operator()(const RefKey& k) const {
        size_t h = std::hash<const void*>()(k.parent);
        for (size_t v : {std::hash<const void*>()(k.indexRef), std::hash<const void*>()(k.target),
                         size_t(uint32_t(k.variableId)), size_t(uint32_t(k.arrayIndex))})
            h = h * 1000003u ^ v;
        return h;
    }
};
// Leads from what a record names to its table index. An entry can outlive its object, so AddShared
// checks the record's live target before it trusts a hit. Hidden button records are not entered
// here, which is why ReleaseRef has no entry to erase.
std::unordered_map<RefKey, int32_t, RefKeyHash> s_sharedRefs;
// The roots by what they name apart from their object (the key with no target), and the object each root was made
// for, by table index (an address used as a key only, never followed).
std::unordered_map<RefKey, std::vector<int32_t>, RefKeyHash> s_rootsByShape;
// Kept because a weak reference reads null once its object is gone, while the old entry in
// s_sharedRefs can be found only by the address it was keyed with.
std::vector<ScriptObject*> s_rootTargets;

// A root of that shape and name whose object has been collected and that no control reads through: it names
// nothing any more and nothing shows it, so it is given the new object. A game that refers to a new object every
// frame (a struct it makes again, an instance that lives a few frames) then keeps one record per object alive at
// a time, not one per object it ever made. The table index, or -1 when there is none.
int32_t RetargetCollectedRoot(const RefKey& key, const char* name, ScriptObject* target) {
    // Clearing the target in the key brings together the roots of one variable and index, whatever
    // object they were made for.
    const auto shape = s_rootsByShape.find(RefKey{key.parent, key.indexRef, nullptr, key.variableId, key.arrayIndex});
    if (shape == s_rootsByShape.end())
        return -1;
    // Takes the first candidate that fits. It is passed over when its slot is empty, a control
    // still counts on it, its object is alive or its name differs. The name is not part of the
    // key, so it has to be compared here.
    for (const int32_t index : shape->second) {
        DbgRef* old = DbgRef_Get(index);
        if (!old || old->bindings > 0 || !old->target || old->target->target || std::strcmp(old->name, name) != 0)
            continue;
        // Rebuilds the key under which the collected object was entered, from the address noted at
        // that time.
        RefKey was = key;
        was.target = s_rootTargets[size_t(index)];
        const auto entry = s_sharedRefs.find(was);
        // The entry is erased only if it still leads to this record. Suppose a control held record
        // 4 when its object died, and a new object at the same address then got record 7: the key
        // now leads to 7 and must stay.
        if (entry != s_sharedRefs.end() && entry->second == index)
            s_sharedRefs.erase(entry);
        // The old weak reference has to leave the roots before its pointer is overwritten, or
        // nothing could remove it later.
        GCRoots_Remove(old->target);
        old->target = RootedWeakRef(target);
        s_rootTargets[size_t(index)] = target;
        // The index also stays in the s_rootsByShape list it was found in, since the variable and
        // the index reference have not changed.
        s_sharedRefs[key] = index;
        return index;
    }
    return -1;
}

// The table index of the record r describes (with the object a root names): an equal record already in the table,
// or a collected root given the object, r then being dropped; or r itself, added.
int32_t AddShared(DbgRef* r, ScriptObject* target) {
    // The function takes over r: it is either stored or deleted before the return, so callers must
    // use the returned index and not touch r again.
    const RefKey key{r->parent, r->indexRef, target, r->variableId, r->arrayIndex};
    const auto found = s_sharedRefs.find(key);
    if (found != s_sharedRefs.end()) {
        // A hit must pass two more tests, a live matching target for roots and an equal name.
        // Otherwise the old record stays in the table for the handles that carry its index, and
        // the code below finds or makes another.
        DbgRef* same = DbgRef_Get(found->second);
        // A root whose object was collected names nothing any more, even when a new object took its address.
        const bool sameTarget = target ? same && same->target && same->target->target == target : true;
        if (same && sameTarget && std::strcmp(same->name, r->name) == 0) {
            delete[] r->name;
            delete r;
            return found->second;
        }
    }
    // Only roots can be given a new object. A record with a parent reaches its object through that
    // parent.
    if (target) {
        const int32_t reused = RetargetCollectedRoot(key, r->name, target);
        if (reused >= 0) {
            delete[] r->name;
            delete r;
            return reused;
        }
        // The weak reference is made only after both ways of reusing a record have failed, so the
        // early returns above can delete r without touching the roots.
        r->target = RootedWeakRef(target);
    }
    // This overwrites an entry whose object had died or whose name differed, so later requests
    // with this key find the new record.
    const int32_t index = AddRef(r);
    s_sharedRefs[key] = index;
    if (target) {
        // Filed without the target, so that RetargetCollectedRoot can find the record once its
        // object is gone.
        s_rootsByShape[RefKey{key.parent, key.indexRef, nullptr, key.variableId, key.arrayIndex}].push_back(index);
        // The vector is indexed like s_refs but grows only when a root is added, so it may be
        // shorter than the table.
        if (s_rootTargets.size() <= size_t(index))
            s_rootTargets.resize(size_t(index) + 1);
        s_rootTargets[size_t(index)] = target;
    }
    return index;
}

// Frees a record that no script handle can name (a button's own), leaving its slot for the next record.
void ReleaseRef(DbgRef* r) {
    if (!r)
        return;
    // The slot is set to null rather than erased, because erasing would shift the later records
    // away from the indices that script handles carry.
    const auto at = std::find(s_refs.begin(), s_refs.end(), r);
    if (at != s_refs.end())
        *at = nullptr;
    if (r->target)
        GCRoots_Remove(r->target);
    delete[] r->name;
    delete r;
}

// Bool counts as a number here, so true compares equal to 1 and can drive sliders and checkboxes.
// Strings and handles do not.
bool IsNumberLike(const RValue* v) {
    const uint32_t k = RValue_GetKind(v);
    return k == RVK_Number || k == RVK_Int32 || k == RVK_Int64 || k == RVK_Bool;
}

// A string is read by its leading number: "12abc" gives 12 and "abc" gives 0. Kinds that are
// neither number nor string give 0.
double AsReal(const RValue* v) {
    if (IsNumberLike(v))
        return RValue_ToReal(v);
    if (RValue_GetKind(v) == RVK_String)
        return std::atof(Value_GetStringOrEmpty(v));
    return 0;
}

// The number as an integer: truncated toward zero, NaN and values out of range giving the most negative one.
int32_t AsInt32(const RValue* v) { return Double_Trunc32(AsReal(v)); }

// The own slot of a variable of an object, or null.
RValue* VariableSlot(ScriptObject* o, int32_t id) {
    // A negative id must be refused first, since the lookup below converts it to unsigned.
    if (!o || id < 0)
        return nullptr;
    // A variable may sit in the fixed slots or in the property map. An unset fixed slot counts as
    // absent, so the map is tried next.
    RValue* slot = o->slots ? o->FixedSlot(id) : nullptr;
    if (slot && RValue_IsUnset(slot))
        slot = nullptr;
    if (!slot && o->properties)
        slot = o->properties->Find(uint32_t(id));
    return slot;
}

// Works out the index at the time of use, so a control whose index comes from another reference
// follows that value as it changes. ok is needed apart from the result, because kNoIndex alone
// would mean the whole value and a failed read would look like a valid request.
int32_t IndexOf(DbgRef* ref, bool* ok) {
    *ok = true;
    if (!ref->indexRef)
        return ref->arrayIndex;
    Held i;
    if (!DbgRef_GetValue(ref->indexRef, &i.v)) {
        *ok = false;
        return kNoIndex;
    }
    return AsInt32(&i.v);
}

// The live slot of the referenced value (for writes through children), or null; owner receives the object that
// holds it.
RValue* SlotOf(DbgRef* ref, ScriptObject** owner) {
    // Climbs to the root by recursion and comes back down one level at a time, handing out the
    // address of the stored value at each level. GetValue hands out copies, which would be useless
    // for writing into a nested array or struct.
    if (!ref)
        return nullptr;
    bool ok = true;
    const int32_t index = IndexOf(ref, &ok);
    RValue* container = nullptr;
    if (!ref->parent) {
        // A collected object leaves null here. VariableSlot then returns null and the lookup fails
        // below.
        ScriptObject* o = ref->target ? ref->target->target : nullptr;
        container = VariableSlot(o, ref->variableId);
        *owner = o;
    } else {
        RValue* parent = SlotOf(ref->parent, owner);
        if (!parent)
            return nullptr;
        // For a struct member the owner becomes the inner struct, since that object now holds the
        // value.
        if (RValue_GetKind(parent) == RVK_Struct && parent->obj && ref->variableId >= 0) {
            *owner = parent->obj;
            container = VariableSlot(parent->obj, ref->variableId);
        } else if (RValue_GetKind(parent) == RVK_Array && ref->variableId < 0) {
            // A record with a negative variable id names an element of its parent, so the array
            // itself is the container and the index is applied below.
            container = parent;
        }
    }
    if (!container || !ok)
        return nullptr;
    // Without an index the container is the answer, whether or not it holds an array.
    if (index == kNoIndex)
        return container;
    // The range is tested before the element is asked for, so an index outside the array ends in
    // null here.
    if (RValue_GetKind(container) != RVK_Array || !container->arr || index < 0 || index >= container->arr->length)
        return nullptr;
    // Only a pointer result will do: it addresses the element inside the array, so a write through
    // it changes the array and not a copy.
    RValue out = RValue_Unset();
    if (!ScriptArray_Index(&out, container, *owner, index, true, false) || RValue_GetKind(&out) != RVK_Ptr)
        return nullptr;
    return static_cast<RValue*>(out.ptr);
}

// Decides which drop-down entry is the current one. Numbers of different kinds compare by value
// within the script epsilon, so an Int64 2 matches a real 2.0. Other values must be of the same
// kind: strings compare by text, undefined and null match themselves.
bool ValuesEqual(const RValue* a, const RValue* b) {
    if (IsNumberLike(a) && IsNumberLike(b))
        return std::fabs(RValue_ToReal(a) - RValue_ToReal(b)) <= g_VMEpsilon;
    const uint32_t ka = RValue_GetKind(a), kb = RValue_GetKind(b);
    if (ka != kb)
        return false;
    if (ka == RVK_String)
        return std::strcmp(Value_GetStringOrEmpty(a), Value_GetStringOrEmpty(b)) == 0;
    if (ka == RVK_Undefined || ka == RVK_Null)
        return true;
    // The remaining kinds compare by raw payload, which for arrays and structs means the same
    // object, not equal contents.
    return a->bits == b->bits;
}

// ---- what the GUI keeps for an item ----

// The GUI keeps state for ids it has met (a header's open flag, a set of columns) in the window that drew them, for
// as long as the window lives, and the windows live for the whole run. An item that made such state records where,
// and drops it when it is destroyed, so that items made and deleted every frame leave nothing behind.
struct GuiState {
    ImGuiID window = 0; // the window holding it, 0 for none
    ImGuiID id = 0;
};

// The current window, for the item drawn last.
ImGuiID CurrentWindowId() {
    // Checks the context first, since the window query needs one. The read form does not mark the
    // window as written to.
    ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindowRead() : nullptr;
    return w ? w->ID : 0;
}

// Looks the window up by id each time rather than keeping a pointer. Null means that no state was
// recorded, there is no GUI context or the window does not exist.
ImGuiWindow* StateWindow(const GuiState& state) {
    return state.window && ImGui::GetCurrentContext() ? ImGui::FindWindowByID(state.window) : nullptr;
}

// Removes the entry of a tree node or header (its open flag).
void DropStorageEntry(const GuiState& state) {
    ImGuiWindow* w = StateWindow(state);
    if (!w)
        return;
    ImVector<ImGuiStorage::ImGuiStoragePair>& data = w->StateStorage.Data;
    // ImGui keeps this storage sorted by key, so a binary search works. It lands on the next
    // larger key when the id is absent, hence the equality test before erasing.
    auto* at = std::lower_bound(data.begin(), data.end(), state.id,
                                [](const ImGuiStorage::ImGuiStoragePair& p, ImGuiID key) { return p.key < key; });
    if (at != data.end() && at->key == state.id)
        data.erase(at);
}

// Removes a set of columns with what it holds.
void DropColumns(const GuiState& state) {
    ImGuiWindow* w = StateWindow(state);
    if (!w)
        return;
    for (ImGuiOldColumns* c = w->ColumnsStorage.begin(); c != w->ColumnsStorage.end(); ++c)
        if (c->ID == state.id) {
            // ImVector's erase shifts bytes without running destructors, so the columns' own
            // vectors must be released by hand first. The return follows at once because the erase
            // invalidates the loop's position.
            c->~ImGuiOldColumns();
            w->ColumnsStorage.erase(c);
            return;
        }
}

// ---- views, sections, controls ----

uint32_t s_itemIds = 0;

// Base of views, sections and controls. Its address is what script code receives as a pointer
// value, and FindItem later looks for that address among the live items.
struct DebugViewItem {
    DebugViewItem* next = nullptr;
    DebugViewItem* prev = nullptr;
    uint32_t layout = 0; // 0 two columns, 1 full width
    // Distinct for each item and pushed onto ImGui's id stack while drawing, so two sections or
    // controls with the same label do not share state.
    uint32_t id;
    uint32_t flags = 1;
    GuiState columns; // the columns the section began for this item
    explicit DebugViewItem(uint32_t layout) : layout(layout), id(++s_itemIds) {}
    // Virtual because the lists delete controls through this base type.
    virtual ~DebugViewItem() { DropColumns(columns); }
    virtual void Draw() {}
    // Copy and Paste do nothing by default, so buttons, watches and texts take no part in a
    // section's clipboard text.
    virtual void Copy(json_object*) {}
    virtual void Paste(const char*, json_object*) {}
};

// A doubly linked list that uses the links inside the items. It does not own them: callers unlink
// an item and then delete it themselves.
template <typename T> struct ItemList {
    T* first = nullptr;
    T* last = nullptr;
    // Overwrites the item's links, so the item must not be in a list already.
    void Append(T* item) {
        item->prev = last;
        item->next = nullptr;
        if (last)
            last->next = item;
        else
            first = item;
        last = item;
    }
    void Unlink(T* item) {
        if (item->prev)
            item->prev->next = item->next;
        else
            first = static_cast<T*>(item->next);
        if (item->next)
            item->next->prev = item->prev;
        else
            last = static_cast<T*>(item->prev);
        // The item's links are gone after this, so a caller that needs a neighbour must read it
        // before unlinking, as DeleteView and DeleteSection do.
        item->next = item->prev = nullptr;
    }
    T* Next(T* item) const { return static_cast<T*>(item->next); }
};

struct DebugControl : DebugViewItem {
    // A null label falls back to the reference's name, such as "hp@3". An empty label that was
    // given stays empty.
    std::string label;
    // Not owned by the control. It is null for fixed text.
    DbgRef* ref;
    DebugControl(uint32_t layout, const char* lbl, DbgRef* r)
        : DebugViewItem(layout), label(lbl ? lbl : (r && r->name ? r->name : "")), ref(r) {
        Bind(r);
    }
    ~DebugControl() override { Unbind(); }
    // Counts the control among the readers of a reference and of every reference it is read through, so that a
    // root the control shows is never given another object.
    void Bind(DbgRef* r) {
        // Follows the parents in the loop and the index references by recursion. For an element
        // record with parent p and index reference i, the element, i and p each gain one binding.
        for (; r; r = r->parent) {
            ++r->bindings;
            // Each increase is noted, so a record met on two paths is counted twice and later
            // lowered twice.
            bound_.push_back(r);
            if (r->indexRef)
                Bind(r->indexRef);
        }
    }
    // Before a button's own reference is freed.
    void Unbind() {
        // Lowers exactly the counts that Bind raised. Emptying the list makes a second call
        // harmless, which matters because the button types call this in their own destructors and
        // the base destructor calls it again.
        for (DbgRef* r : bound_)
            --r->bindings;
        bound_.clear();
    }
    // Two-column controls: the label, then the widget in the next column.
    bool BeginWidget(bool readable) {
        // In two-column layout the label fills the left column and the widget goes to the right
        // one. Layout 1 draws no label here.
        if (layout == 0) {
            ImGui::TextUnformatted(label.c_str());
            ImGui::NextColumn();
        }
        // Pushed whether or not the value is readable, so callers must reach EndWidget on every
        // path to pop it.
        ImGui::BeginDisabled(!readable);
        return readable;
    }
    void EndWidget() {
        ImGui::EndDisabled();
        // Moves on from the widget's column, which brings the next control's label back to the
        // left one.
        if (layout == 0)
            ImGui::NextColumn();
    }
    // The text after "##" is not displayed. The address keeps widgets apart even when their labels
    // are equal.
    std::string WidgetId() const {
        char id[32];
        std::snprintf(id, sizeof id, "##%p", static_cast<const void*>(this));
        return id;
    }
    // Adds the value under the reference's name, not the control's label, because PasteRef matches
    // on that name. A value that cannot be read is left out of the copied text.
    void CopyRef(json_object* o, DbgRef* r) {
        Held v;
        if (!r || !DbgRef_GetValue(r, &v.v))
            return;
        if (!g_DebugOverlayHooks.valueToJson)
            return;
        // json_object_object_add takes over the new JSON value, so it is freed together with the
        // object.
        json_object_object_add(o, r->name, g_DebugOverlayHooks.valueToJson(r->name, &v.v));
    }
    // Called for every key in the pasted text, and acts only when the key equals the reference's
    // name. The JSON value remains the property of the parsed object.
    void PasteRef(const char* key, json_object* value, DbgRef* r) {
        if (!r || std::strcmp(key, r->name) != 0 || !g_DebugOverlayHooks.jsonToValue)
            return;
        Held v;
        v.v = RValue_Undefined();
        g_DebugOverlayHooks.jsonToValue(&v.v, key, value);
        DbgRef_SetValue(r, &v.v);
    }

  private:
    std::vector<DbgRef*> bound_;
};

std::string ValueText(DbgRef* r) {
    Held v;
    if (!DbgRef_GetValue(r, &v.v))
        return "Unable to evaluate";
    return RValue_ToTextString(&v.v);
}

// Read-only: it shows the value as text, has no Copy or Paste, and draws a fixed message when the
// reference does not resolve.
struct DebugWatch : DebugControl {
    using DebugControl::DebugControl;
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        BeginWidget(ok);
        ImGui::TextUnformatted(ok ? RValue_ToTextString(&v.v).c_str() : "Unable to evaluate");
        EndWidget();
    }
};

// With a reference the value is read again on each draw and the label is not shown. Without one
// the label is the fixed text. Layout 1 gives it the full width.
struct DebugText : DebugControl {
    DebugText(const char* text, DbgRef* r) : DebugControl(1, text, r) {}
    std::string Text() const { return ref ? ValueText(ref) : label; }
    void Draw() override { ImGui::TextUnformatted(Text().c_str()); }
};

struct DebugTextSeparator : DebugText {
    float alignment;
    DebugTextSeparator(const char* text, DbgRef* r, float a) : DebugText(text, r), alignment(a) {}
    void Draw() override {
        // A separator line carrying the text, placed by the alignment fraction.
        const std::string text = Text();
        const float avail = ImGui::GetContentRegionAvail().x;
        const float width = ImGui::CalcTextSize(text.c_str()).x;
        const ImVec2 p = ImGui::GetCursorScreenPos();
        // The fraction shares out the free space. With 300 pixels available, text 100 wide and
        // alignment 0.5, the text starts 100 pixels in, and the lines cover 0 to 96 and 204 to
        // 300.
        const float x = p.x + (avail - width) * alignment;
        const float mid = p.y + ImGui::GetTextLineHeight() * 0.5f;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
        // A line is left out when no room remains on its side, as on the left with alignment 0.
        if (x - 4 > p.x)
            dl->AddLine(ImVec2(p.x, mid), ImVec2(x - 4, mid), colour);
        if (x + width + 4 < p.x + avail)
            dl->AddLine(ImVec2(x + width + 4, mid), ImVec2(p.x + avail, mid), colour);
        // The lines go straight to the draw list and do not move the cursor, so it is placed by
        // hand before the text is laid out.
        ImGui::SetCursorScreenPos(ImVec2(x, p.y));
        ImGui::TextUnformatted(text.c_str());
    }
};

struct DebugSlider : DebugControl {
    // The sign of step selects the widget: negative slides continuously, positive moves in steps
    // counted from min, and 0 shows a text instead of a slider.
    double min, max, step;
    DebugSlider(const char* lbl, DbgRef* r, double mn, double mx, double st)
        : DebugControl(0, lbl, r), min(mn), max(mx), step(st) {}
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        const double value = ok ? AsReal(&v.v) : 0;
        BeginWidget(ok);
        const std::string id = WidgetId();
        bool changed = false;
        double out = value;
        if (step < 0) {
            // The widget works on a float, so an edited value comes back with float precision.
            float f = float(value);
            changed = ImGui::SliderFloat(id.c_str(), &f, float(min), float(max), "%.3f");
            out = f;
        } else if (step > 0) {
            // The slider moves over whole step numbers. With min 0, max 10 and step 0.5, the value
            // 3 sits at position 6 of 20, and dragging to 7 writes 3.5.
            int32_t pos = Double_Trunc32((value - min) / step);
            char text[64];
            // The formatted value is passed as the slider's format string, so the widget shows the
            // value instead of the step number.
            std::snprintf(text, sizeof text, "%.3f", value);
            changed = ImGui::SliderInt(id.c_str(), &pos, 0, Double_Trunc32((max - min) / step), text);
            out = pos * step + min;
        } else {
            ImGui::TextUnformatted("step 0");
        }
        // Written back only after an edit, so drawing alone leaves a value that lies between two
        // steps as it is.
        if (changed && ok) {
            RValue n = RValue_Real(out);
            DbgRef_SetValue(ref, &n);
        }
        EndWidget();
    }
    void Copy(json_object* o) override { CopyRef(o, ref); }
    void Paste(const char* k, json_object* v) override { PasteRef(k, v, ref); }
};

// Keeps DebugSlider's fields, Copy and Paste but reads and writes whole numbers. MakeSlider has
// already brought the bounds into int32 range.
struct DebugSliderInt : DebugSlider {
    using DebugSlider::DebugSlider;
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        const int32_t value = ok ? AsInt32(&v.v) : 0;
        BeginWidget(ok);
        const std::string id = WidgetId();
        bool changed = false;
        int32_t out = value;
        if (step < 0) {
            changed = ImGui::SliderInt(id.c_str(), &out, Double_Trunc32(min), Double_Trunc32(max), "%d");
        } else if (step > 0) {
            int32_t pos = Double_Trunc32((value - min) / step);
            char text[32];
            std::snprintf(text, sizeof text, "%d", value);
            changed = ImGui::SliderInt(id.c_str(), &pos, 0, Double_Trunc32((max - min) / step), text);
            // Added as unsigned so that a sum outside int32 wraps instead of being a signed
            // overflow. With min -5, step 2 and position 3 the result is 6 - 5 = 1.
            out = int32_t(uint32_t(Double_Trunc32(pos * step)) + uint32_t(Double_Trunc32(min)));
        }
        if (changed && ok) {
            RValue n = RValue_Real(double(out));
            DbgRef_SetValue(ref, &n);
        }
        EndWidget();
    }
};

// The labels run parallel to either values or integers. An empty values list is the sign that the
// entries came from an options text.
struct DebugDropDown : DebugControl {
    std::vector<std::string> labels;
    // False for a value that has no entry in the label array; it is then listed as "*Unknown
    // item*".
    std::vector<bool> hasLabel;
    // Each control owns its copies, which its destructor frees.
    std::vector<RValue> values;    // with a values array
    std::vector<int64_t> integers; // with an options text "label:value,label,..."
    DebugDropDown(const char* lbl, DbgRef* r) : DebugControl(0, lbl, r) {}
    ~DebugDropDown() override {
        for (RValue& v : values)
            RValue_Free(&v);
    }
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        int32_t selected = 0;
        const int32_t count = int32_t(labels.size());
        if (ok)
            for (int32_t i = 0; i < count; ++i) {
                // Entries from an options text match only number-like values. With duplicate
                // entries the first match is taken as the selected one.
                const bool same = values.empty() ? IsNumberLike(&v.v) && double(integers[size_t(i)]) == AsReal(&v.v)
                                                 : ValuesEqual(&values[size_t(i)], &v.v);
                if (same) {
                    selected = i;
                    break;
                }
            }
        BeginWidget(ok);
        const char* preview =
            count ? (hasLabel[size_t(selected)] ? labels[size_t(selected)].c_str() : "*Unknown item*") : "";
        if (ImGui::BeginCombo(WidgetId().c_str(), preview)) {
            for (int32_t i = 0; i < count; ++i) {
                const char* text = hasLabel[size_t(i)] ? labels[size_t(i)].c_str() : "*Unknown item*";
                // The position serves as id, so entries with equal labels can still be picked
                // separately.
                ImGui::PushID(i);
                if (ImGui::Selectable(text, i == selected) && ok) {
                    if (values.empty()) {
                        RValue n = RValue_Real(double(integers[size_t(i)]));
                        DbgRef_SetValue(ref, &n);
                    } else {
                        // Writes a temporary copy, so the list keeps its own value whatever
                        // becomes of the one written.
                        Held copy;
                        RValue_Copy(&copy.v, &values[size_t(i)]);
                        DbgRef_SetValue(ref, &copy.v);
                    }
                }
                ImGui::PopID();
            }
            // ImGui requires EndCombo only when BeginCombo returned true, so it belongs inside the
            // branch.
            ImGui::EndCombo();
        }
        EndWidget();
    }
    void Copy(json_object* o) override { CopyRef(o, ref); }
    void Paste(const char* k, json_object* v) override { PasteRef(k, v, ref); }
};

bool IsCallableValue(const RValue* v) {
    return RValue_IsCallable(v);
}

// Holds its own copy of the callable, so a press still runs when the button is deleted before the
// queue is emptied.
struct PendingCall {
    RValue callable;
};
std::vector<PendingCall> s_pendingCalls;

// Called while the lists are being drawn. Running the callable there could let it delete the view
// or control that the loop stands on, so it only joins the queue.
void QueueCall(const RValue* v) {
    PendingCall c;
    c.callable = RValue_Unset();
    RValue_Copy(&c.callable, v);
    // Copying the struct into the vector hands over the hold on the callable. It is freed when the
    // queue is run or reset, not here.
    s_pendingCalls.push_back(c);
}

// The numbers of the hidden globals that live buttons hold their callables in ("@@DbgRef%d@@"). Live buttons have
// distinct numbers; a deleted button's number is given to the next, so that buttons made every frame do not add a
// variable name and a global each.
std::vector<bool> s_hiddenNumbers;

// A callable held in a hidden global variable, with the root reference to it that only its button uses. Released
// with the button: the variable lets the value go, and the record and the number are free again.
class HiddenCallable {
  public:
    HiddenCallable() = default;
    HiddenCallable(const HiddenCallable&) = delete;
    HiddenCallable& operator=(const HiddenCallable&) = delete;
    ~HiddenCallable() { Release(); }

    // Stores a copy of the callable in the next free hidden global; the reference to it.
    DbgRef* Make(const RValue* callable) {
        // An object that already holds a callable gives it up first; otherwise its number would
        // stay taken.
        Release();
        // Picks the lowest free number: with 0, 1 and 2 in use and 1 released, the next button
        // gets "@@DbgRef1@@" again and finds the existing variable name.
        const auto free = std::find(s_hiddenNumbers.begin(), s_hiddenNumbers.end(), false);
        number_ = int32_t(free - s_hiddenNumbers.begin());
        if (free == s_hiddenNumbers.end())
            s_hiddenNumbers.push_back(true);
        else
            *free = true;
        char name[32];
        std::snprintf(name, sizeof name, "@@DbgRef%d@@", number_);
        variable_ = Variable_FindOrAddName(name);
        RValue copy = RValue_Unset();
        RValue_Copy(&copy, callable);
        Variable_SetValue(g_GlobalObject, variable_, kNoIndex, &copy);
        RValue_Free(&copy);
        // Built and added directly, not through AddShared. The record must belong to one button
        // alone, because ReleaseRef deletes it, and a shared record could still be in use
        // elsewhere.
        ref_ = new DbgRef();
        ref_->target = RootedWeakRef(g_GlobalObject);
        ref_->variableId = variable_;
        ref_->name = Dup(name);
        AddRef(ref_);
        return ref_;
    }
    // Moves the hidden global and its record to this object. Setting the other number to -1 turns
    // the other's Release into a no-op, so the record is freed once.
    void Take(HiddenCallable& other) {
        Release();
        number_ = other.number_, variable_ = other.variable_, ref_ = other.ref_;
        other.number_ = -1, other.ref_ = nullptr;
    }
    void Release() {
        // Makes repeated calls harmless, as happens when a holder has been emptied by Take and is
        // then destroyed.
        if (number_ < 0)
            return;
        // Marks the global unset after freeing its value, so the variable does not go on pointing
        // at something released.
        if (RValue* slot = Variable_GlobalSlot(variable_, false)) {
            RValue_Free(slot);
            *slot = RValue_Unset();
        }
        // Deletes the record, so any control bound to it must have called Unbind before this runs.
        ReleaseRef(ref_);
        // The number is freed last, once the global and the record no longer hold anything for it.
        s_hiddenNumbers[size_t(number_)] = false;
        number_ = -1, ref_ = nullptr;
    }

  private:
    // Below 0 means that nothing is held.
    int32_t number_ = -1;
    int32_t variable_ = -1;
    DbgRef* ref_ = nullptr;
};

struct DebugButton : DebugControl {
    // Empty when the button was made from a dbgref. Otherwise it owns the record that ref points
    // to.
    HiddenCallable hidden;
    int32_t width, height;
    DebugButton(const char* lbl, DbgRef* r, int32_t w, int32_t h) : DebugControl(1, lbl, r), width(w), height(h) {}
    // Must unbind here: the member hidden is destroyed after this body but before the base
    // destructor, so leaving it to the base would lower a count in a record already deleted.
    ~DebugButton() override { Unbind(); }
    void Draw() override {
        Held v;
        // The callable is read and tested on each draw, so a button tied to a variable is disabled
        // while that variable holds something that cannot be called.
        const bool ok = DbgRef_GetValue(ref, &v.v) && IsCallableValue(&v.v);
        ImGui::BeginDisabled(!ok);
        if (ImGui::Button(label.c_str(), ImVec2(float(width), float(height))) && ok)
            QueueCall(&v.v);
        ImGui::EndDisabled();
    }
};

struct DebugTextInput : DebugControl {
    char buffer[1024] = {};
    int32_t valueType; // 1 string, 2 integer, 3 real
    DebugTextInput(const char* lbl, DbgRef* r, int32_t type) : DebugControl(0, lbl, r), valueType(type) {}
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        // The buffer is filled again from the live value on each draw. An unreadable value gives
        // an empty, disabled field and an unset one shows "unset".
        const std::string text = !ok ? "" : RValue_IsUnset(&v.v) ? "unset" : RValue_ToTextString(&v.v);
        // Texts longer than the edit buffer are cut to it.
        std::snprintf(buffer, 1023, "%s", text.c_str());
        BeginWidget(ok);
        // InputText reports each edit, so the variable follows the typing rather than waiting for
        // the field to be left.
        if (ImGui::InputText(WidgetId().c_str(), buffer, 1023) && ok) {
            Held n;
            // Parsing stops at the first character that does not fit: "12x" stores 12, and an
            // empty field stores 0.
            if (valueType == 2)
                n.v = RValue_Int64(std::strtoll(buffer, nullptr, 10));
            else if (valueType == 3)
                n.v = RValue_Real(std::strtod(buffer, nullptr));
            else
                RValue_SetString(&n.v, buffer);
            DbgRef_SetValue(ref, &n.v);
        }
        EndWidget();
    }
    void Copy(json_object* o) override { CopyRef(o, ref); }
    void Paste(const char* k, json_object* v) override { PasteRef(k, v, ref); }
};

struct DebugCheckbox : DebugControl {
    bool state = false;
    using DebugControl::DebugControl;
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        // Taken from the value again on each draw, with anything above 0.5 ticked. An unreadable
        // value shows unticked.
        state = ok && AsReal(&v.v) > 0.5;
        BeginWidget(ok);
        if (ImGui::Checkbox(WidgetId().c_str(), &state) && ok) {
            // Stores a Bool, whatever kind of number the variable held before.
            RValue b = RValue_Bool(state);
            DbgRef_SetValue(ref, &b);
        }
        EndWidget();
    }
    void Copy(json_object* o) override { CopyRef(o, ref); }
    void Paste(const char* k, json_object* v) override { PasteRef(k, v, ref); }
};

struct DebugColour : DebugControl {
    using DebugControl::DebugControl;
    void Draw() override {
        Held v;
        const bool ok = DbgRef_GetValue(ref, &v.v);
        // Red is the lowest byte, then green and blue: 0xFF0080FF splits into red 255, green 128
        // and blue 0. An unreadable value shows white and disabled.
        const uint32_t c = ok ? uint32_t(Double_Trunc64(AsReal(&v.v))) : 0xFFFFFFFFu;
        float rgb[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f};
        BeginWidget(ok);
        if (ImGui::ColorEdit3(WidgetId().c_str(), rgb) && ok) {
            // The top byte is not part of the editor, so it is carried over from the old value.
            const uint32_t packed =
                uint32_t(rgb[0] * 255) | uint32_t(rgb[1] * 255) << 8 | uint32_t(rgb[2] * 255) << 16 | (c & 0xFF000000u);
            // Stored as 64-bit so that a colour with its highest bit set stays positive.
            RValue n = RValue_Int64(int64_t(packed));
            DbgRef_SetValue(ref, &n);
        }
        EndWidget();
    }
    void Copy(json_object* o) override { CopyRef(o, ref); }
    void Paste(const char* k, json_object* v) override { PasteRef(k, v, ref); }
};

// The frame of a sprite and frame value pair; false when there is none.
bool SpriteFrame(DbgRef* spriteRef, DbgRef* frameRef, DebugOverlaySpriteFrame* out, int32_t* frame) {
    Held s, f;
    if (!DbgRef_GetValue(spriteRef, &s.v) || !DbgRef_GetValue(frameRef, &f.v))
        return false;
    // The sprite may be held as a handle or as a plain number; both are brought to an index.
    const int32_t index = RValue_GetKind(&s.v) == RVK_Ref ? RefHandle_Index(s.v.bits) : AsInt32(&s.v);
    if (!g_DebugOverlayHooks.spriteFrame)
        return false;
    // The frame count first, then the frame itself (a negative frame counts from the end).
    if (!g_DebugOverlayHooks.spriteFrame(index, 0, out) || out->frameCount <= 0)
        return false;
    // Wraps the frame into range. With 4 frames, 5 gives 1, and -1 stays -1 and becomes 3 after
    // the addition. The count was checked above, so this cannot divide by zero.
    int32_t fr = AsInt32(&f.v) % out->frameCount;
    if (fr < 0)
        fr += out->frameCount;
    *frame = fr;
    // The second call replaces the details of frame 0 in out with those of the wanted frame.
    return g_DebugOverlayHooks.spriteFrame(index, fr, out);
}

// Turns a rectangle inside a frame into texture coordinates on its page. A frame at x 64 on a page
// 256 texels wide, with rectangle x 0, starts at 64/256 = 0.25. Returns null, with the coordinates
// untouched, when the page is missing.
ImTextureID PageTexture(const DebugOverlaySpriteFrame& sf, ImVec2* uv0, ImVec2* uv1, int32_t x, int32_t y, int32_t w,
                        int32_t h) {
    TexturePage* page = GR_Texture_Entry(sf.texture);
    if (!page)
        return nullptr;
    *uv0 = ImVec2(float(sf.x + x) * page->texelWidth, float(sf.y + y) * page->texelHeight);
    *uv1 = ImVec2(float(sf.x + x + w) * page->texelWidth, float(sf.y + y + h) * page->texelHeight);
    // Shifted by one so that texture 0 does not become the null id that callers take to mean no
    // texture.
    return reinterpret_cast<ImTextureID>(intptr_t(sf.texture) + 1);
}

struct DebugSprite : DebugControl {
    DbgRef* frameRef;
    int32_t width, height;
    DebugSprite(const char* lbl, DbgRef* sprite, DbgRef* frame, int32_t w, int32_t h)
        : DebugControl(0, lbl, sprite), frameRef(frame), width(w), height(h) {
        // The base constructor bound only the sprite reference. The same Unbind later lowers the
        // counts of both.
        Bind(frame);
    }
    void Draw() override {
        DebugOverlaySpriteFrame sf;
        int32_t fr = 0;
        const bool ok = SpriteFrame(ref, frameRef, &sf, &fr);
        BeginWidget(ok);
        if (ok) {
            ImGui::Text("%s - frame %d/%d", sf.name ? sf.name : "", fr, sf.frameCount);
            if (sf.texture >= 0 && sf.cropWidth > 0) {
                // A size below 1 means "work it out": the width falls back to the crop width, and
                // the height keeps the proportions. A 32 by 16 crop with width 64 and no height is
                // drawn 32 high.
                const float w = width >= 1 ? float(width) : float(sf.cropWidth);
                const float h = height >= 1 ? float(height) : float(sf.cropHeight) * w / float(sf.cropWidth);
                ImVec2 uv0, uv1;
                ImTextureID t = PageTexture(sf, &uv0, &uv1, 0, 0, sf.width, sf.height);
                const ImVec2 p = ImGui::GetCursorScreenPos();
                const float s = w / float(sf.cropWidth);
                // The stored image can be smaller than the sprite's crop area, so it is placed at
                // its offset inside that area, scaled by the same factor.
                const ImVec2 a(p.x + float(sf.xOffset) * s, p.y + float(sf.yOffset) * s);
                if (t)
                    ImGui::GetWindowDrawList()->AddImage(
                        t, a, ImVec2(a.x + float(sf.width) * s, a.y + float(sf.height) * s), uv0, uv1);
                // Drawing through the draw list reserves no space, so this dummy item makes the
                // layout leave room. It is placed even when the texture is missing, which keeps
                // the layout steady.
                ImGui::Dummy(ImVec2(w, h));
            }
        }
        EndWidget();
    }
    void Copy(json_object* o) override {
        CopyRef(o, ref);
        CopyRef(o, frameRef);
    }
    void Paste(const char* k, json_object* v) override {
        PasteRef(k, v, ref);
        PasteRef(k, v, frameRef);
    }
};

struct DebugSpriteButton : DebugSprite {
    // Empty when the callable came from a dbgref. Otherwise it owns the record that callable
    // points to.
    HiddenCallable hidden;
    DbgRef* callable;
    int32_t sx, sy, sw, sh;
    uint32_t background, tint;
    DebugSpriteButton(DbgRef* call, DbgRef* sprite, DbgRef* frame, int32_t w, int32_t h, int32_t x, int32_t y,
                      int32_t rw, int32_t rh, uint32_t bg, uint32_t tn)
        : DebugSprite("", sprite, frame, w, h), callable(call), sx(x), sy(y), sw(rw), sh(rh), background(bg), tint(tn) {
        // A third binding, beside the sprite and the frame that the base classes bound.
        Bind(call);
        char id[32];
        std::snprintf(id, sizeof id, "#%p", static_cast<const void*>(this));
        label = id;
        layout = 0;
    }
    // Unbinds before the member hidden is destroyed, for the same reason as in DebugButton.
    ~DebugSpriteButton() override { Unbind(); }
    void Draw() override {
        DebugOverlaySpriteFrame sf;
        int32_t fr = 0;
        Held c;
        // The tests run in order and stop at the first failure. If one fails no image is drawn,
        // since sf may not be filled in.
        const bool ok = DbgRef_GetValue(callable, &c.v) && IsCallableValue(&c.v) &&
                        SpriteFrame(ref, frameRef, &sf, &fr) && sf.texture >= 0 && sf.width > 0;
        ImGui::BeginDisabled(!ok);
        if (ok) {
            const int32_t x = std::max(0, sx), y = std::max(0, sy);
            // A missing or too large part is cut to what the frame has left. For a frame 32 wide
            // with x 8, widths 0 and 40 both become 24. A start beyond the frame gives a negative
            // rest, which the calls below raise to 0 or 1.
            const int32_t rw = (sw < 1 || x + sw > sf.width) ? sf.width - x : sw;
            const int32_t rh = (sh < 1 || y + sh > sf.height) ? sf.height - y : sh;
            ImVec2 uv0, uv1;
            ImTextureID t = PageTexture(sf, &uv0, &uv1, x, y, std::max(rw, 0), std::max(rh, 0));
            const float w = width >= 1 ? float(width) : float(std::max(rw, 1));
            const float h = height >= 1 ? float(height) : float(std::max(rh, 1)) * w / float(std::max(rw, 1));
            ImGui::PushID(label.c_str());
            if (t && ImGui::ImageButton(t, ImVec2(w, h), uv0, uv1, -1, ImGui::ColorConvertU32ToFloat4(background),
                                        ImGui::ColorConvertU32ToFloat4(tint)))
                QueueCall(&c.v);
            ImGui::PopID();
        }
        ImGui::EndDisabled();
    }
};

// Uses layout 1, so it works in the single-column flow of texts and buttons. Placed after a
// two-column control, it makes the section return to one column first.
struct DebugSameLine : DebugViewItem {
    DebugSameLine() : DebugViewItem(1) {}
    void Draw() override { ImGui::SameLine(); }
};

struct DebugView;

// Owns its controls. They are drawn and copied in the order they were added.
struct DebugSection : DebugViewItem {
    std::string name;
    ItemList<DebugViewItem> controls;
    DebugView* owner = nullptr;
    // Only the starting state, passed to ImGui as the default; ImGui itself remembers later clicks
    // on the header.
    bool open;
    GuiState header; // the header's open flag
    DebugSection(const char* n, bool o) : DebugViewItem(0), name(n ? n : ""), open(o) {}
    ~DebugSection() override {
        // Unlinks before deleting, so the loop's next look at the first control does not meet a
        // deleted one.
        while (DebugViewItem* c = controls.first) {
            controls.Unlink(c);
            delete c;
        }
        DropStorageEntry(header);
    }
    void Draw() override;
};

// The window slots of the live views. A view's GUI window is named after its slot, not its name or address, and a
// slot is taken again once its view is deleted: the GUI keeps every window it has met for the whole run, so the
// number of windows stays the number of views that lived at one time, however many views a game makes.
std::vector<bool> s_viewSlots;

// Takes the lowest free slot: with slots 0 and 1 in use and 0 given back, the next view gets 0 and
// so draws into the GUI window that the deleted view used.
int32_t TakeViewSlot() {
    const auto free = std::find(s_viewSlots.begin(), s_viewSlots.end(), false);
    const int32_t slot = int32_t(free - s_viewSlots.begin());
    if (free == s_viewSlots.end())
        s_viewSlots.push_back(true);
    else
        *free = true;
    return slot;
}

// One debug window. It owns its sections, and deleting it gives its slot back for a later view.
struct DebugView : DebugViewItem {
    std::string name;
    // ImGui's close button clears this through the pointer passed to Begin, and DebugViews_Visible
    // hands out its address as well.
    bool visible;
    bool collapsed = false;
    // x and y both at -1 leave the position to the GUI.
    int32_t x, y, width, height;
    bool placed = false;
    int32_t slot;
    ItemList<DebugSection> sections;
    // The section that receives new controls. Null until the view has one, and AddControl then
    // makes a default section.
    DebugSection* current = nullptr;
    DebugView(const char* n, bool v, int32_t px, int32_t py, int32_t w, int32_t h)
        : DebugViewItem(0), name(n ? n : ""), visible(v), x(px), y(py), width(w), height(h), slot(TakeViewSlot()) {}
    ~DebugView() override {
        while (DebugSection* s = sections.first) {
            sections.Unlink(s);
            delete s;
        }
        s_viewSlots[size_t(slot)] = false;
    }
    void Draw() override {
        if (!placed) {
            if (!(x == -1 && y == -1))
                ImGui::SetNextWindowPos(ImVec2(float(x), float(y)), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(float(width), float(height)), ImGuiCond_Always);
            placed = true;
        }
        if (!visible)
            return;
        // The state is set from the view on each draw because the GUI window goes with the slot
        // and may remember that of an earlier view.
        ImGui::SetNextWindowCollapsed(collapsed, ImGuiCond_Always);
        // The name is cut to 200 characters. With 12 for "###DebugView" and at most 11 for the
        // number the title fits the buffer, so the identity part cannot be cut off.
        char title[256];
        // The GUI shows the text before "##"; the part from the last "###" on is the window's identity.
        std::snprintf(title, sizeof title, "%.200s###DebugView%d", name.c_str(), int(slot));
        if (!ImGui::Begin(title, &visible)) {
            // Begin returns false for a collapsed window, but End is still required, and the state
            // must be read before End while this window is current.
            collapsed = ImGui::IsWindowCollapsed();
            ImGui::End();
            return;
        }
        ImGui::BeginChild("##Sections");
        for (DebugSection* s = sections.first; s; s = sections.Next(s)) {
            ImGui::PushID(int(s->id));
            s->Draw();
            ImGui::PopID();
        }
        ImGui::EndChild();
        // Read after EndChild, because until then the current window is the child and not this
        // view.
        collapsed = ImGui::IsWindowCollapsed();
        ImGui::End();
    }
};

CInstance* Global() {
    return reinterpret_cast<CInstance*>(g_GlobalObject);
}

void SetClipboard(const char* text) {
    if (g_DebugOverlayHooks.clipboardSet)
        g_DebugOverlayHooks.clipboardSet(text);
}

// Gives an empty string when the hook is missing or fails, which the Paste button treats as
// nothing to paste.
std::string GetClipboard() {
    std::string text;
    if (g_DebugOverlayHooks.clipboardGet && g_DebugOverlayHooks.clipboardGet(&text))
        return text;
    return "";
}

void DebugSection::Draw() {
    // AllowItemOverlap lets the Copy and Paste buttons that lie on top of the header receive their
    // own clicks.
    const bool headerOpen = ImGui::CollapsingHeader(name.c_str(), (open ? ImGuiTreeNodeFlags_DefaultOpen : 0) |
                                                                      ImGuiTreeNodeFlags_AllowItemOverlap);
    // Taken directly after the header, since the next widget becomes the last item and changes
    // what GetItemID returns. The destructor uses it to drop the header's stored flag.
    header = {CurrentWindowId(), ImGui::GetItemID()};
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Copy starts 122 from the right edge and is 60 wide, which leaves a gap of 2 before Paste at
    // 60 from the edge.
    ImGui::SameLine(right - 122);
    if (ImGui::Button("Copy##foo", ImVec2(60, 20))) {
        json_object* o = json_object_new_object();
        for (DebugViewItem* c = controls.first; c; c = c->next)
            c->Copy(o);
        // The text belongs to the JSON object, so it must reach the clipboard before the object is
        // released on the next line.
        SetClipboard(json_object_to_json_string_ext(o, JSON_C_TO_STRING_PRETTY));
        json_object_put(o);
    }
    ImGui::SameLine(right - 60);
    if (ImGui::Button("Paste##foo", ImVec2(60, 20))) {
        const std::string text = GetClipboard();
        if (!text.empty()) {
            json_object* o = json_tokener_parse(text.c_str());
            // Text that is not JSON parses to null, and JSON that is not an object is ignored but
            // still released below.
            if (o && json_object_is_type(o, json_type_object)) {
                // Each key is offered to each control, and PasteRef picks by name, so one key can
                // set several controls bound to equally named references.
                json_object_object_foreach(o, key, value) {
                    for (DebugViewItem* c = controls.first; c; c = c->next)
                        c->Paste(key, value);
                }
            }
            if (o)
                json_object_put(o);
        }
    }
    // Comes after the buttons, so Copy and Paste also work on a closed section.
    if (!headerOpen)
        return;
    // A section starts in a single column, so leading full-width controls need no switch.
    uint32_t previous = 1;
    for (DebugViewItem* c = controls.first; c; c = c->next) {
        ImGui::PushID(int(c->id));
        // Columns change only where the layout does. Neighbouring two-column controls therefore
        // share one set, which belongs to the first of them.
        if (c->layout != previous) {
            if (c->layout == 1) {
                ImGui::Columns(1);
            } else {
                ImGui::Columns(2, nullptr, true);
                // ImGui keeps the set under an id that includes this item's id, so the item
                // records it and its destructor can remove it.
                ImGuiWindow* w = ImGui::GetCurrentWindow();
                if (w->DC.CurrentColumns)
                    c->columns = {w->ID, w->DC.CurrentColumns->ID};
            }
        }
        previous = c->layout;
        c->Draw();
        ImGui::PopID();
    }
    // Leaves the columns, so that the next section's header is not drawn inside them.
    ImGui::Columns(1);
}

ItemList<DebugView> s_views;
// The view that receives new sections. Null before the first view and after the last one is
// deleted.
DebugView* s_currentView = nullptr;

void Opened() {
    // Adding an item also shows the overlay and its views window, so script code needs no separate
    // call to open them.
    DebugOverlay_OpenMask |= kDebugOverlay_Shown | kDebugOverlay_ViewsBit;
}

// The new view becomes current, so sections and controls added next go into it.
void AppendView(DebugView* v) {
    s_views.Append(v);
    s_currentView = v;
    Opened();
}

// Makes a default view when there is none. The new section becomes current in its view, and later
// controls go there.
void AddSection(DebugSection* s) {
    if (!s_currentView)
        AppendView(new DebugView("Default", true, -1, -1, 500, 400));
    s_currentView->sections.Append(s);
    s_currentView->current = s;
    s->owner = s_currentView;
    Opened();
}

// Fills in whatever is missing above the control. A slider made before any view or section creates
// a view and then a section, both named "Default", and goes into them.
void AddControl(DebugViewItem* c) {
    if (!s_currentView)
        AppendView(new DebugView("Default", true, -1, -1, 500, 400));
    if (!s_currentView->current)
        AddSection(new DebugSection("Default", true));
    s_currentView->current->controls.Append(c);
    Opened();
}

// A single overlay window object that stands for all script-made views. Each view opens its own
// GUI window inside this Draw.
class DebugViewWindow : public DebugOverlayWindow {
  public:
    DebugViewWindow() : DebugOverlayWindow("DebugView", kDebugOverlay_ViewsBit) {}
    void Draw() override {
        for (DebugView* v = s_views.first; v; v = s_views.Next(v)) {
            ImGui::PushID(int(v->id));
            v->Draw();
            ImGui::PopID();
        }
    }
};

// ---- the built-ins ----

// A dbgref argument: the table record, or null (an out-of-range index raises; one past the count gives null).
bool RefArg(RValue* arg, int32_t position, DbgRef** out) {
    *out = nullptr;
    int64_t index;
    if (RValue_GetKind(arg) == RVK_Ref) {
        if (RefHandle_Type(arg->bits) != kDbgRefType) {
            Arg_GetRef(arg, 0, kDbgRefType);
            return false;
        }
        index = RefHandle_Index(arg->bits);
    } else if (IsNumberLike(arg)) {
        // A plain number is accepted as a table index, for scripts that hold references as
        // numbers.
        index = Double_Trunc64(RValue_ToReal(arg));
    } else {
        Arg_GetRef(arg, 0, kDbgRefType);
        return false;
    }
    // Tested against the grown capacity, not the count. With 3 records and capacity 15, index 10
    // passes and gives a null record, while 15 raises the error. Callers must therefore handle
    // both false and a null record.
    if (index < 0 || index >= s_refCapacity) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(),
                    position, "dbgref", int(index), int(s_refCapacity));
        return false;
    }
    *out = DbgRef_Get(int32_t(index));
    return true;
}

// An undefined or unset argument counts as left out, so a script can skip one in the middle: a
// button given undefined for its width and 40 for its height becomes 150 by 40.
bool Given(int32_t argc, RValue* args, int32_t i) {
    return i < argc && RValue_GetKind(&args[i]) != RVK_Undefined && !RValue_IsUnset(&args[i]);
}

// The returned pointer leads into keep, which must stay alive and unchanged while the label is
// used. Null makes the control take its reference's name.
const char* OptText(int32_t argc, RValue* args, int32_t i, std::string* keep) {
    if (!Given(argc, args, i))
        return nullptr;
    *keep = RValue_ToTextString(&args[i]);
    return keep->c_str();
}

RValue PtrResult(void* p) {
    return RValue_Ptr(p);
}

// For a ref or an array of refs: calls make(ref) for each and returns the last made control.
template <typename F> void ForEachRef(RValue& result, RValue* arg, int32_t position, F make) {
    if (RValue_GetKind(arg) == RVK_Array && arg->arr) {
        // Set first, so an empty array, or one without a usable reference, gives a null pointer.
        result = PtrResult(nullptr);
        for (int32_t i = 0; i < arg->arr->length; ++i) {
            DbgRef* r = nullptr;
            // An element that fails is skipped and the rest still get their controls.
            if (!RefArg(&arg->arr->items[i], i + 1, &r))
                continue;
            if (!r)
                continue;
            DebugViewItem* c = make(r);
            AddControl(c);
            result = PtrResult(c);
        }
        return;
    }
    DbgRef* r = nullptr;
    if (!RefArg(arg, position, &r))
        return;
    // An index within the capacity but without a record makes no control and gives a null pointer,
    // while a failed argument above leaves the result untouched.
    if (!r) {
        result = PtrResult(nullptr);
        return;
    }
    DebugViewItem* c = make(r);
    AddControl(c);
    result = PtrResult(c);
}

#define DBG_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// The object a ref_create target names: a struct, or the first instance of an instance designation.
ScriptObject* TargetOf(RValue* arg, CInstance* self, CInstance* other) {
    // A struct is the object itself. Other values go through the instance iterator, whose current
    // entry is the first match; when nothing matches, F_RefCreate raises its own error.
    if (RValue_GetKind(arg) == RVK_Struct)
        return arg->obj;
    int32_t target;
    if (RValue_GetKind(arg) == RVK_Ref) {
        const uint32_t type = RefHandle_Type(arg->bits);
        if (type != REF_Instance && type != REF_Object) {
            Error_Raise("argument 0 invalid handle, expecting dbgref got %s", RefType_GetName(type));
            return nullptr;
        }
        target = RefHandle_Index(arg->bits);
    } else {
        target = AsInt32(arg);
    }
    // -5 designates the global object, which the iterator is not asked for.
    if (target == -5)
        return g_GlobalObject;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other),
                          false);
    return InstanceIterator_Current(&it);
}

DBG_BUILTIN(F_RefCreate) {
    if (argc < 1)
        return;
    int32_t made = -1;
    // Two forms meet here. When the first argument is a dbgref the new record hangs off it as an
    // element or a member; otherwise the first argument names an object and the second one of its
    // variables.
    if (RValue_GetKind(&args[0]) == RVK_Ref && RefHandle_Type(args[0].bits) == kDbgRefType) {
        const int32_t parent = RefHandle_Index(args[0].bits);
        if (argc < 2) {
            // With only a parent given, the record means the parent's whole value.
            made = DbgRef_CreateElement(parent, kNoIndex);
        } else if (RValue_GetKind(&args[1]) == RVK_Ref) {
            if (RefHandle_Type(args[1].bits) != kDbgRefType) {
                Error_Raise("argument 1 invalid handle, expecting dbgref got %s",
                            RefType_GetName(RefHandle_Type(args[1].bits)));
                return;
            }
            // The element's index is read from the second reference at each use, so the record
            // follows it when it changes.
            made = DbgRef_CreateElementByRef(parent, RefHandle_Index(args[1].bits));
        } else if (RValue_GetKind(&args[1]) == RVK_String) {
            const int32_t id = Variable_FindOrAddName(Value_GetStringOrEmpty(&args[1]));
            // A name selects a member of the struct the parent holds, and a third argument selects
            // an element of that member.
            made = DbgRef_CreateMember(parent, id, argc > 2 ? AsInt32(&args[2]) : kNoIndex);
        } else {
            int32_t index = AsInt32(&args[1]);
            if (argc > 2) {
                index = AsInt32(&args[2]);
                if (index < 0)
                    index = kNoIndex;
            }
            made = DbgRef_CreateElement(parent, index);
        }
    } else {
        ScriptObject* target = TargetOf(&args[0], self, other);
        if (argc < 2)
            return;
        int32_t id;
        std::string name;
        if (RValue_GetKind(&args[1]) == RVK_String) {
            name = Value_GetStringOrEmpty(&args[1]);
            // Built-in variables are looked up first, because they have ids of their own and
            // adding the name would give a different variable.
            const int32_t builtin = Variable_BuiltIn_Find(name.c_str());
            id = builtin >= 0 ? builtin : Variable_FindOrAddName(name.c_str());
        } else {
            id = AsInt32(&args[1]);
            name = Variable_GetName(id);
        }
        if (!target) {
            Error_Raise("Unable to create a ref");
            return;
        }
        if (argc > 2 && RValue_GetKind(&args[2]) == RVK_Ref)
            made = DbgRef_CreateWithIndexRef(name.c_str(), target, id, RefHandle_Index(args[2].bits));
        else
            made = DbgRef_Create(name.c_str(), target, id, argc > 2 ? AsInt32(&args[2]) : kNoIndex);
    }
    // Left untouched when no record was made, for example for a parent index without a record.
    if (made >= 0)
        result = RValue_Ref(RefHandle_Make(kDbgRefType, uint32_t(made)));
}

DBG_BUILTIN(F_DbgView) {
    (void)self, (void)other;
    std::string name = argc > 0 ? RValue_ToTextString(&args[0]) : "";
    const bool visible = argc > 1 ? AsReal(&args[1]) > 0.5 : true;
    auto opt = [&](int32_t i, int32_t d) { return Given(argc, args, i) ? AsInt32(&args[i]) : d; };
    DebugView* v = new DebugView(name.c_str(), visible, opt(2, -1), opt(3, -1), opt(4, 500), opt(5, 400));
    AppendView(v);
    result = PtrResult(v);
}

DBG_BUILTIN(F_DbgSection) {
    (void)self, (void)other;
    std::string name = argc > 0 ? RValue_ToTextString(&args[0]) : "";
    DebugSection* s = new DebugSection(name.c_str(), Given(argc, args, 1) ? AsReal(&args[1]) > 0.5 : true);
    AddSection(s);
    result = PtrResult(s);
}

DBG_BUILTIN(F_DbgWatch) {
    (void)self, (void)other;
    if (argc < 1)
        return;
    std::string keep;
    const char* label = OptText(argc, args, 1, &keep);
    ForEachRef(result, &args[0], 1, [&](DbgRef* r) { return new DebugWatch(0, label, r); });
}

// An array is judged by its first element only. One that is empty or starts with something else is
// shown as plain text by the text built-ins.
bool IsRefOrRefs(const RValue* v) {
    if (RValue_GetKind(v) == RVK_Ref)
        return true;
    return RValue_GetKind(v) == RVK_Array && v->arr && v->arr->length > 0 &&
           RValue_GetKind(&v->arr->items[0]) == RVK_Ref;
}

DBG_BUILTIN(F_DbgText) {
    (void)self, (void)other;
    if (argc < 1)
        return;
    if (IsRefOrRefs(&args[0])) {
        ForEachRef(result, &args[0], 1, [&](DbgRef* r) { return new DebugText(nullptr, r); });
        return;
    }
    const std::string text = RValue_ToTextString(&args[0]);
    DebugText* t = new DebugText(text.c_str(), nullptr);
    AddControl(t);
    result = PtrResult(t);
}

DBG_BUILTIN(F_DbgTextSeparator) {
    (void)self, (void)other;
    if (argc < 1)
        return;
    const int32_t a = Given(argc, args, 1) ? AsInt32(&args[1]) : 0;
    // Alignment 1 centres the text and 2 puts it at the right. Other numbers put it at the left.
    const float align = a == 1 ? 0.5f : a == 2 ? 1.0f : 0.0f;
    if (IsRefOrRefs(&args[0])) {
        ForEachRef(result, &args[0], 1, [&](DbgRef* r) { return new DebugTextSeparator(nullptr, r, align); });
        return;
    }
    const std::string text = RValue_ToTextString(&args[0]);
    DebugTextSeparator* t = new DebugTextSeparator(text.c_str(), nullptr, align);
    AddControl(t);
    result = PtrResult(t);
}

// Both slider built-ins share this reading of the arguments: the reference or references, min,
// max, label, step.
template <bool Int> void MakeSlider(RValue& result, int32_t argc, RValue* args) {
    if (argc < 1)
        return;
    // Without a step argument the value is -1, which selects the continuous slider.
    auto real = [&](int32_t i, double d) { return Given(argc, args, i) ? AsReal(&args[i]) : d; };
    double mn = real(1, 2.2250738585072014e-308), mx = real(2, 1.7976931348623157e308), st = real(4, -1);
    if (Int) {
        // The bounds as whole numbers that fit an int32.
        auto clampInt = [](double v) { return std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)); };
        // Clamped so that the conversion to int32 cannot go out of range: the default max becomes
        // 2147483647. A negative step is kept as it is, since -0.5 cut to a whole number would be
        // 0, which shows no slider.
        mn = clampInt(mn), mx = clampInt(mx), st = st < 0 ? st : clampInt(st);
    }
    std::string keep;
    const char* label = OptText(argc, args, 3, &keep);
    // The return type is spelled out because the two branches return different pointer types.
    ForEachRef(result, &args[0], 1, [&](DbgRef* r) -> DebugViewItem* {
        if (Int)
            return new DebugSliderInt(label, r, mn, mx, st);
        return new DebugSlider(label, r, mn, mx, st);
    });
}

DBG_BUILTIN(F_DbgSlider) {
    (void)self, (void)other;
    MakeSlider<false>(result, argc, args);
}
DBG_BUILTIN(F_DbgSliderInt) {
    (void)self, (void)other;
    MakeSlider<true>(result, argc, args);
}

DBG_BUILTIN(F_DbgDropDown) {
    (void)self, (void)other;
    if (argc < 2)
        return;
    std::string label;
    bool haveLabel = false;
    if (Given(argc, args, 3))
        label = RValue_ToTextString(&args[3]), haveLabel = true;
    const bool valuesArray = RValue_GetKind(&args[1]) == RVK_Array && args[1].arr;
    const bool labelsArray = argc > 2 && RValue_GetKind(&args[2]) == RVK_Array && args[2].arr;
    // The third argument can be the label array or the control's label. As text it replaces a
    // label given in the fourth.
    if (argc > 2 && !labelsArray)
        label = RValue_ToTextString(&args[2]), haveLabel = true;
    if (labelsArray && !valuesArray) {
        Error_Raise("dbg_drop_down :: when value array is not provided, label array is not supported.");
        return;
    }
    std::vector<std::string> labels;
    std::vector<bool> has;
    std::vector<int64_t> ints;
    // Points into the script's array and is valid only during this call, so each control copies
    // the values below.
    std::vector<const RValue*> values;
    if (valuesArray) {
        ScriptArray* a = args[1].arr;
        for (int32_t i = 0; i < a->length; ++i)
            values.push_back(&a->items[i]);
        ScriptArray* l = labelsArray ? args[2].arr : nullptr;
        // Without a label array each value's own text is its label. With 3 values and 2 labels the
        // third is marked as having none.
        const int32_t labelCount = l ? std::min(a->length, l->length) : a->length;
        for (int32_t i = 0; i < a->length; ++i) {
            const bool hl = i < labelCount;
            labels.push_back(hl ? RValue_ToTextString(l ? &l->items[i] : &a->items[i]) : "");
            has.push_back(hl);
        }
    } else {
        const std::string options = RValue_ToTextString(&args[1]);
        int64_t next = 0;
        size_t start = 0;
        // Runs while start is at most the size, so the entry after the last comma is read even
        // when it is empty. The last round sets start to size + 1, which ends the loop.
        while (start <= options.size()) {
            size_t comma = options.find(',', start);
            if (comma == std::string::npos)
                comma = options.size();
            const std::string entry = options.substr(start, comma - start);
            const size_t colon = entry.find(':');
            if (colon != std::string::npos) {
                labels.push_back(entry.substr(0, colon));
                // A written value restarts the count and entries without one go on from it:
                // "a:5,b,c:1,d" gives 5, 6, 1 and 2.
                next = std::strtoll(entry.c_str() + colon + 1, nullptr, 10);
            } else {
                labels.push_back(entry);
            }
            has.push_back(true);
            ints.push_back(next++);
            start = comma + 1;
        }
    }
    ForEachRef(result, &args[0], 1, [&](DbgRef* r) {
        DebugDropDown* d = new DebugDropDown(haveLabel ? label.c_str() : nullptr, r);
        d->labels = labels;
        d->hasLabel = has;
        d->integers = ints;
        // Each control gets its own copies, since an array of references makes several controls
        // and each destructor frees its list.
        for (const RValue* v : values) {
            RValue c = RValue_Unset();
            RValue_Copy(&c, v);
            d->values.push_back(c);
        }
        return d;
    });
}

// The binding of a button: a callable stored in a new hidden global and a root reference to it, a dbgref, or
// nothing (false, result untouched). A hidden binding is held by `hidden` and given to the button made with it,
// or released when none is made.
bool BindCallable(RValue* arg, int32_t position, const char* notFunction, DbgRef** out, HiddenCallable* hidden) {
    *out = nullptr;
    const uint32_t k = RValue_GetKind(arg);
    const bool scriptRef = k == RVK_Ref && RefHandle_Type(arg->bits) == REF_Script;
    // Numbers, structs and script handles are taken as the callable itself and stored, so the
    // button keeps it even when the script's own variable changes.
    if (IsNumberLike(arg) || k == RVK_Struct || scriptRef) {
        // A bool is number-like but is no function index, so it is turned down without an error.
        if (k == RVK_Bool)
            return false;
        if (!RValue_IsCallable(arg)) {
            Error_Raise("%s", notFunction);
            return false;
        }
        *out = hidden->Make(arg);
        return true;
    }
    // A dbgref binds the button to a variable, and a press calls whatever that variable holds at
    // the time.
    if (k == RVK_Ref)
        return RefArg(arg, position, out);
    return false;
}

DBG_BUILTIN(F_DbgButton) {
    (void)self, (void)other;
    if (argc < 2)
        return;
    DbgRef* r = nullptr;
    // Its destructor frees the hidden global on the returns below, until Take hands it to the
    // button.
    HiddenCallable hidden;
    if (!BindCallable(&args[1], 2, "argument 1 needs to be function", &r, &hidden))
        return;
    const int32_t w = Given(argc, args, 2) ? AsInt32(&args[2]) : 150;
    const int32_t h = Given(argc, args, 3) ? AsInt32(&args[3]) : 25;
    if (!r) {
        result = PtrResult(nullptr);
        return;
    }
    const std::string label = RValue_ToTextString(&args[0]);
    DebugButton* b = new DebugButton(label.c_str(), r, w, h);
    b->hidden.Take(hidden);
    AddControl(b);
    result = PtrResult(b);
}

DBG_BUILTIN(F_DbgTextInput) {
    (void)self, (void)other;
    if (argc < 1)
        return;
    std::string keep;
    const char* label = OptText(argc, args, 1, &keep);
    int32_t type = 1;
    if (Given(argc, args, 2)) {
        const std::string t = RValue_ToTextString(&args[2]);
        const char c = t.empty() ? 's' : t[0];
        // Only the first letter of the format counts: "int" gives an integer field, "real" a real
        // one, and "string" or an empty text a string field.
        type = (c == 'd' || c == 'i') ? 2 : (c == 'f' || c == 'g' || c == 'r') ? 3 : 1;
    }
    ForEachRef(result, &args[0], 1, [&](DbgRef* r) { return new DebugTextInput(label, r, type); });
}

// dbg_checkbox and dbg_colour: a control of the kind for each reference, labelled by the optional argument 1.
template <typename Control> DBG_BUILTIN(F_DbgLabelledControl) {
    (void)self, (void)other;
    if (argc < 1)
        return;
    std::string keep;
    const char* label = OptText(argc, args, 1, &keep);
    ForEachRef(result, &args[0], 1, [&](DbgRef* r) { return new Control(0, label, r); });
}

DBG_BUILTIN(F_DbgSprite) {
    (void)self, (void)other;
    if (argc < 2)
        return;
    std::string keep;
    const char* label = OptText(argc, args, 2, &keep);
    const int32_t w = Given(argc, args, 3) ? AsInt32(&args[3]) : -1;
    const int32_t h = Given(argc, args, 4) ? AsInt32(&args[4]) : -1;
    const bool arrays =
        RValue_GetKind(&args[0]) == RVK_Array && RValue_GetKind(&args[1]) == RVK_Array && args[0].arr && args[1].arr;
    if (arrays) {
        result = PtrResult(nullptr);
        // Sprites and frames are paired by position up to the shorter array: 3 sprites and 2
        // frames make 2 controls.
        const int32_t n = std::min(args[0].arr->length, args[1].arr->length);
        for (int32_t i = 0; i < n; ++i) {
            DbgRef *s = nullptr, *f = nullptr;
            if (!RefArg(&args[0].arr->items[i], i + 1, &s) || !RefArg(&args[1].arr->items[i], i + 1, &f))
                continue;
            // A pair is dropped when either half has no record, and the pairs after it are still
            // made.
            if (!s || !f)
                continue;
            DebugSprite* c = new DebugSprite(label, s, f, w, h);
            AddControl(c);
            result = PtrResult(c);
        }
        return;
    }
    DbgRef *s = nullptr, *f = nullptr;
    if (!RefArg(&args[0], 1, &s) || !RefArg(&args[1], 2, &f))
        return;
    if (!s || !f) {
        result = PtrResult(nullptr);
        return;
    }
    DebugSprite* c = new DebugSprite(label, s, f, w, h);
    AddControl(c);
    result = PtrResult(c);
}

DBG_BUILTIN(F_DbgSpriteButton) {
    (void)self, (void)other;
    if (argc < 3)
        return;
    DbgRef* call = nullptr;
    HiddenCallable hidden;
    if (!BindCallable(&args[0], 1, "argument 0 needs to be function", &call, &hidden))
        return;
    DbgRef *s = nullptr, *f = nullptr;
    // A callable already stored is released by hidden's destructor on this return.
    if (!RefArg(&args[1], 2, &s) || !RefArg(&args[2], 3, &f))
        return;
    // Read as 64-bit because colours such as 0xFF000000 do not fit an int32. The default tint of
    // -1 becomes 0xFFFFFFFF when cast, which is opaque white.
    auto opt = [&](int32_t i, int64_t d) { return Given(argc, args, i) ? Double_Trunc64(AsReal(&args[i])) : d; };
    if (!call || !s || !f) {
        result = PtrResult(nullptr);
        return;
    }
    DebugSpriteButton* b = new DebugSpriteButton(call, s, f, int32_t(opt(3, 0)), int32_t(opt(4, 0)), int32_t(opt(5, 0)),
                                                 int32_t(opt(6, 0)), int32_t(opt(7, 0)), int32_t(opt(8, 0)),
                                                 uint32_t(opt(9, 0xFF000000)), uint32_t(opt(10, -1)));
    b->hidden.Take(hidden);
    AddControl(b);
    result = PtrResult(b);
}

DBG_BUILTIN(F_DbgSameLine) {
    (void)self, (void)other, (void)argc, (void)args;
    DebugSameLine* c = new DebugSameLine();
    AddControl(c);
    result = PtrResult(c);
}

void* PtrArg(int32_t argc, RValue* args) {
    return argc > 0 && RValue_GetKind(&args[0]) == RVK_Ptr ? args[0].ptr : nullptr;
}

// Where the item that a pointer names sits: its view, and its section and control for the lower levels.
struct ItemPlace {
    DebugView* view = nullptr;
    DebugSection* section = nullptr;
    DebugViewItem* control = nullptr;
};
enum ItemLevel { kLevelView, kLevelSection, kLevelControl };

// Finds the item the first argument points at among the views, the sections or the controls; false when none.
bool FindItem(int32_t argc, RValue* args, ItemLevel level, ItemPlace* at) {
    // The script's pointer is only compared with the addresses of live items and not followed, so
    // a pointer to an item deleted earlier simply fails to match. The level stops the inner loops
    // from going deeper than asked.
    void* p = PtrArg(argc, args);
    if (!p)
        return false;
    for (DebugView* v = s_views.first; v; v = s_views.Next(v)) {
        if (level == kLevelView && v == p)
            return *at = {v, nullptr, nullptr}, true;
        for (DebugSection* s = v->sections.first; level != kLevelView && s; s = v->sections.Next(s)) {
            if (level == kLevelSection && s == p)
                return *at = {v, s, nullptr}, true;
            for (DebugViewItem* c = s->controls.first; level == kLevelControl && c; c = c->next)
                if (c == p)
                    return *at = {v, s, c}, true;
        }
    }
    return false;
}

void DeleteView(const ItemPlace& at) {
    DebugView* v = at.view;
    // The next view becomes current, else the previous one, else none, in which case the next item
    // added makes a default view. This has to come before Unlink, which clears the links.
    if (s_currentView == v)
        s_currentView = v->next ? s_views.Next(v) : static_cast<DebugView*>(v->prev);
    s_views.Unlink(v);
    delete v;
}
void SetView(const ItemPlace& at) { s_currentView = at.view; }
void DeleteSection(const ItemPlace& at) {
    DebugView* v = at.view;
    DebugSection* s = at.section;
    // Chosen as for views: next, else previous, else none. It too must run before the links are
    // cleared.
    if (v->current == s)
        v->current = s->next ? v->sections.Next(s) : static_cast<DebugSection*>(s->prev);
    v->sections.Unlink(s);
    delete s;
}
// Makes the section's view current as well; otherwise new controls would still go to the old view.
void SetSection(const ItemPlace& at) {
    s_currentView = at.view;
    at.view->current = at.section;
}
// The section has no pointer to a current control, so there is nothing to move on before deleting.
void DeleteControl(const ItemPlace& at) {
    at.section->controls.Unlink(at.control);
    delete at.control;
}
// For the exists built-ins, which need only the result of the search.
void Nothing(const ItemPlace&) {}

// dbg_view_delete, dbg_set_view, dbg_view_exists and the same for sections and controls: true when the argument
// names an item of the level, which the action then deletes or makes current.
template <ItemLevel Level, void (*Action)(const ItemPlace&)> DBG_BUILTIN(F_DbgItem) {
    (void)self, (void)other;
    ItemPlace at;
    const bool found = FindItem(argc, args, Level, &at);
    // Tells whether the item was there before the action, so a successful delete gives true.
    result = RValue_Bool(found);
    if (found)
        Action(at);
}

DBG_BUILTIN(F_DbgAddFontGlyphs) {
    (void)result, (void)self, (void)other;
    if (argc < 1)
        return;
    // The font file as the file built-ins find it: in the save area, else among the game's own files.
    const std::string file = RValue_ToTextString(&args[0]);
    std::string path = File_GetSavePath(file.c_str());
    if (path.empty() || !File_Exists(path.c_str()))
        path = File_GetBundlePath(file.c_str());
    if (path.empty() || !File_Exists(path.c_str()))
        return;
    uint32_t size = 0;
    uint8_t* block = File_ReadAll(path.c_str(), &size);
    if (!block)
        return;
    // An empty file still returned a block, which has to be freed before leaving.
    if (size == 0) {
        MemoryManager::Free(block);
        return;
    }
    // The bytes move from the MemoryManager block into a new[] buffer, which is handed to the font
    // queue and not released here.
    uint8_t* data = new uint8_t[size];
    std::memcpy(data, block, size);
    MemoryManager::Free(block);
    DebugOverlay_QueueFont(data, int32_t(size), Given(argc, args, 1) ? AsInt32(&args[1]) : 8,
                           Given(argc, args, 2) ? AsInt32(&args[2]) : -1);
}

DBG_BUILTIN(F_IsMouseOverDebugOverlay) {
    (void)self, (void)other, (void)argc, (void)args;
    result = RValue_Bool(DebugOverlay_WantsMouse());
}

DBG_BUILTIN(F_IsKeyboardUsedDebugOverlay) {
    (void)self, (void)other, (void)argc, (void)args;
    result = RValue_Bool(DebugOverlay_WantsKeyboard());
}

} // namespace

// ---- the reference records ----

DbgRef* DbgRef_Get(int32_t index) {
    // Null for an index outside the table and for a slot whose record was released, so callers
    // must test the result.
    return index >= 0 && index < int32_t(s_refs.size()) ? s_refs[size_t(index)] : nullptr;
}
int32_t DbgRef_Count() {
    return int32_t(s_refs.size());
}
int32_t DbgRef_Capacity() {
    return s_refCapacity;
}

int32_t DbgRef_Create(const char* name, ScriptObject* target, int32_t variableId, int32_t arrayIndex) {
    DbgRef* r = new DbgRef();
    r->variableId = variableId;
    r->arrayIndex = arrayIndex;
    // The name is put together once, at creation. It labels controls, serves as the key for Copy
    // and Paste and is compared when records are shared.
    r->name = Dup(std::string(name ? name : "") + IndexSuffix(arrayIndex, nullptr));
    return AddShared(r, target);
}

int32_t DbgRef_CreateWithIndexRef(const char* name, ScriptObject* target, int32_t variableId, int32_t indexRef) {
    DbgRef* r = new DbgRef();
    r->variableId = variableId;
    r->indexRef = DbgRef_Get(indexRef);
    r->name = Dup(std::string(name ? name : "") + IndexSuffix(kNoIndex, r->indexRef));
    return AddShared(r, target);
}

int32_t DbgRef_CreateElement(int32_t parent, int32_t arrayIndex) {
    DbgRef* p = DbgRef_Get(parent);
    if (!p)
        return -1;
    DbgRef* r = new DbgRef();
    r->parent = p;
    r->arrayIndex = arrayIndex;
    // Indices add up along the chain: element 3 of a parent named "grid@1" is named "grid@1@3".
    r->name = Dup(std::string(p->name) + IndexSuffix(arrayIndex, nullptr));
    return AddShared(r, nullptr);
}

int32_t DbgRef_CreateMember(int32_t parent, int32_t variableId, int32_t arrayIndex) {
    DbgRef* p = DbgRef_Get(parent);
    if (!p)
        return -1;
    DbgRef* r = new DbgRef();
    r->parent = p;
    r->variableId = variableId;
    r->arrayIndex = arrayIndex;
    r->name = Dup(std::string(p->name) + IndexSuffix(arrayIndex, nullptr));
    return AddShared(r, nullptr);
}

int32_t DbgRef_CreateElementByRef(int32_t parent, int32_t indexRef) {
    DbgRef* p = DbgRef_Get(parent);
    if (!p)
        return -1;
    DbgRef* r = new DbgRef();
    r->parent = p;
    r->indexRef = DbgRef_Get(indexRef);
    r->name = Dup(std::string(p->name) + IndexSuffix(kNoIndex, r->indexRef));
    return AddShared(r, nullptr);
}

namespace {

bool GetValue(DbgRef* ref, RValue* out) {
    if (!ref)
        return false;
    // A readable index reference replaces the fixed index. When it cannot be read, a record with a
    // parent fails, while a root goes on with its fixed index, as in SetValue.
    int32_t index = ref->arrayIndex;
    if (ref->indexRef) {
        Held i;
        if (GetValue(ref->indexRef, &i.v))
            index = AsInt32(&i.v);
        else if (ref->parent)
            return false;
    }
    if (!ref->parent) {
        // Null once the object has been collected, and the read then fails.
        ScriptObject* o = ref->target ? ref->target->target : nullptr;
        if (!o)
            return false;
        // Read into a local first, so that out is untouched when the variable cannot be read.
        RValue v = RValue_Unset();
        if (!Variable_GetValue(o, ref->variableId, index, &v, false, false)) {
            RValue_Free(&v);
            return false;
        }
        *out = v;
        return true;
    }
    // Resolves the chain from the root down. For element 2 of element 1 of grid, the root reads
    // grid, the next record takes row 1 and the last takes element 2 of it. Held releases each
    // step on the way back.
    Held parent;
    if (!GetValue(ref->parent, &parent.v))
        return false;
    // A negative variable id means an element of the parent, not a member.
    if (RValue_GetKind(&parent.v) == RVK_Array && ref->variableId < 0) {
        if (index == kNoIndex) {
            RValue_Copy(out, &parent.v);
            return true;
        }
        ScriptArray* a = parent.v.arr;
        if (!a || index < 0 || index >= a->length)
            return false;
        // Copied because the parent is released on return, which may free the array that holds the
        // element.
        RValue_Copy(out, &a->items[index]);
        return true;
    }
    if (RValue_GetKind(&parent.v) == RVK_Struct && parent.v.obj) {
        RValue v = RValue_Unset();
        if (!Variable_GetValue(parent.v.obj, ref->variableId, index, &v, false, false)) {
            RValue_Free(&v);
            return false;
        }
        *out = v;
        return true;
    }
    return false;
}

bool SetValue(DbgRef* ref, RValue* value) {
    if (!ref)
        return false;
    if (!ref->parent) {
        ScriptObject* o = ref->target ? ref->target->target : nullptr;
        if (!o)
            return false;
        int32_t index = ref->arrayIndex;
        if (ref->indexRef) {
            Held i;
            if (DbgRef_GetValue(ref->indexRef, &i.v))
                index = AsInt32(&i.v);
        }
        // A root goes through the variable layer and needs no slot address, unlike the nested
        // writes below.
        return Variable_SetValue(o, ref->variableId, index, value);
    }
    ScriptObject* owner = nullptr;
    // Asks for the parent's live slot and not its value, since writing into a copy of the parent
    // would change nothing in the game.
    RValue* parent = SlotOf(ref->parent, &owner);
    if (!parent)
        return false;
    bool ok = true;
    const int32_t index = IndexOf(ref, &ok);
    // An index that cannot be read stops the write; otherwise kNoIndex would replace the whole
    // array.
    if (!ok)
        return false;
    if (RValue_GetKind(parent) == RVK_Struct && parent->obj && ref->variableId >= 0)
        return Variable_SetValue(parent->obj, ref->variableId, index, value);
    if (RValue_GetKind(parent) != RVK_Array || ref->variableId >= 0)
        return false;
    if (index == kNoIndex) {
        // Without an index the record stands for the parent's whole value, so the parent's slot
        // itself is assigned.
        RValue_Assign(parent, value);
        return true;
    }
    // An index outside the array is refused here, so an edit in a widget does not make the array
    // longer.
    if (!parent->arr || index < 0 || index >= parent->arr->length)
        return false;
    // The array's own indexed write, which copies a shared array first.
    RValue_SetIndexed(parent, value, owner, index);
    return true;
}

} // namespace

// A reference that does not resolve fails quietly: the variable layer's errors (an index on a value that is no
// array, one out of range, a setter's refusal) are kept from the game, which draws its controls from these reads.
bool DbgRef_GetValue(DbgRef* ref, RValue* out) {
    ErrorSuppressScope quiet;
    // The result goes to out only on success and overwrites it without freeing, so callers pass a
    // fresh, unset value.
    RValue v = RValue_Unset();
    const bool ok = GetValue(ref, &v);
    // An error raised on the way counts as failure even when a value came back, and that value is
    // then freed.
    if (!ok || quiet.Raised()) {
        RValue_Free(&v);
        return false;
    }
    *out = v;
    return true;
}

bool DbgRef_SetValue(DbgRef* ref, RValue* value) {
    ErrorSuppressScope quiet;
    // The write has to be evaluated first: Raised reports on errors that happened during it.
    return SetValue(ref, value) && !quiet.Raised();
}

// ---- what the overlay and the step call ----

DebugOverlayWindow* DebugOverlay_CreateViewWindow() {
    return new DebugViewWindow();
}

int32_t DebugViews_Count() {
    int32_t n = 0;
    for (DebugView* v = s_views.first; v; v = s_views.Next(v))
        ++n;
    return n;
}

namespace {
// Position 0 is the view made first. Null past the end of the list.
DebugView* ViewAt(int32_t index) {
    for (DebugView* v = s_views.first; v; v = s_views.Next(v))
        if (index-- == 0)
            return v;
    return nullptr;
}
} // namespace

const char* DebugViews_Name(int32_t index) {
    DebugView* v = ViewAt(index);
    // The text belongs to the view, so the pointer is good only while the view lives and keeps its
    // name.
    return v ? v->name.c_str() : "";
}

bool* DebugViews_Visible(int32_t index) {
    // Stands in for a missing view, so the caller gets a valid address in either case.
    static bool none = false;
    DebugView* v = ViewAt(index);
    return v ? &v->visible : &none;
}

void DebugOverlay_RunCallbacks() {
    std::vector<PendingCall> calls;
    // The queue is emptied by a swap before anything runs, because a callable may add or delete
    // views or reset them all. The loop's own list is then not disturbed.
    calls.swap(s_pendingCalls);
    CInstance* global = Global();
    for (PendingCall& c : calls) {
        // The callable gets one argument, 0, and runs with the global object as both self and
        // other.
        RValue arg = RValue_Real(0);
        RValue* argv[1] = {&arg};
        RValue out = RValue_Undefined();
        Method_CallValue(global, global, &out, 1, &c.callable, argv);
        RValue_Free(&out);
        // Frees the copy that QueueCall made, now that the call is over.
        RValue_Free(&c.callable);
    }
}

void DebugViews_Reset() {
    // Views go first: deleting their controls lowers binding counts and releases hidden callables,
    // and both need the records that are freed below.
    while (DebugView* v = s_views.first) {
        s_views.Unlink(v);
        delete v;
    }
    // The views were deleted directly and not through DeleteView, so the pointer must be cleared
    // by hand.
    s_currentView = nullptr;
    for (DbgRef* r : s_refs) {
        if (!r)
            continue;
        delete[] r->name;
        delete r;
    }
    // The maps and the target list hold indices and addresses of these records, so they are
    // cleared along with the table.
    s_refs.clear();
    s_refCapacity = 0;
    s_sharedRefs.clear();
    s_rootsByShape.clear();
    s_rootTargets.clear();
    // Presses that were queued but not run still own their callables, which are freed here without
    // being called.
    for (PendingCall& c : s_pendingCalls)
        RValue_Free(&c.callable);
    s_pendingCalls.clear();
    s_hiddenNumbers.clear();
}

// Ties the script names to the functions above. Those with optional arguments are registered with
// -1 and look at argc themselves.
void DebugViews_RegisterBuiltins() {
    Function_Add("ref_create", F_RefCreate, -1);
    Function_Add("dbg_view", F_DbgView, -1);
    Function_Add("dbg_section", F_DbgSection, -1);
    Function_Add("dbg_slider", F_DbgSlider, -1);
    Function_Add("dbg_drop_down", F_DbgDropDown, -1);
    Function_Add("dbg_watch", F_DbgWatch, -1);
    Function_Add("dbg_same_line", F_DbgSameLine, 0);
    Function_Add("dbg_button", F_DbgButton, -1);
    Function_Add("dbg_text_input", F_DbgTextInput, -1);
    Function_Add("dbg_checkbox", F_DbgLabelledControl<DebugCheckbox>, -1);
    // Both spellings lead to the same function.
    Function_Add("dbg_colour", F_DbgLabelledControl<DebugColour>, -1);
    Function_Add("dbg_color", F_DbgLabelledControl<DebugColour>, -1);
    Function_Add("dbg_text", F_DbgText, -1);
    Function_Add("dbg_text_separator", F_DbgTextSeparator, -1);
    Function_Add("dbg_sprite", F_DbgSprite, -1);
    // The item built-ins are one template, set by the level to search and the action to run on a
    // match.
    Function_Add("dbg_view_delete", F_DbgItem<kLevelView, DeleteView>, 1);
    Function_Add("dbg_view_exists", F_DbgItem<kLevelView, Nothing>, 1);
    Function_Add("dbg_section_delete", F_DbgItem<kLevelSection, DeleteSection>, 1);
    Function_Add("dbg_section_exists", F_DbgItem<kLevelSection, Nothing>, 1);
    Function_Add("dbg_slider_int", F_DbgSliderInt, -1);
    Function_Add("dbg_add_font_glyphs", F_DbgAddFontGlyphs, -1);
    Function_Add("dbg_sprite_button", F_DbgSpriteButton, -1);
    Function_Add("dbg_set_view", F_DbgItem<kLevelView, SetView>, 1);
    Function_Add("dbg_set_section", F_DbgItem<kLevelSection, SetSection>, 1);
    Function_Add("dbg_control_delete", F_DbgItem<kLevelControl, DeleteControl>, 1);
    Function_Add("dbg_control_exists", F_DbgItem<kLevelControl, Nothing>, 1);
    Function_Add("is_mouse_over_debug_overlay", F_IsMouseOverDebugOverlay, 0);
    Function_Add("is_keyboard_used_debug_overlay", F_IsKeyboardUsedDebugOverlay, 0);
}
