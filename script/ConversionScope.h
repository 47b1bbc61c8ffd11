#pragma once
// Scoped holders of the text and JSON conversions: what they take is given back on the way out, a raised error
// (an exception thrown through the conversion) included.
#include <cstdint>
#include <vector>

#include "script/RValue.h"

// A value owned for the length of a scope.
struct HeldValue {
    RValue v = RValue_Undefined();
    HeldValue() = default;
    explicit HeldValue(const RValue* source) { RValue_Copy(&v, source); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    ~HeldValue() { RValue_Free(&v); }
};

// Values copied with their references (for walks that run script code, which may change or free what they were
// copied from, or that read and write one array); released with the holder.
struct HeldValues {
    std::vector<RValue> v;
    HeldValues() = default;
    HeldValues(const HeldValues&) = delete;
    HeldValues& operator=(const HeldValues&) = delete;
    ~HeldValues() {
        for (RValue& x : v)
            RValue_Free(&x);
    }
    void Push(const RValue* value) {
        v.push_back(RValue_Undefined());
        RValue_Copy(&v.back(), value);
    }
};

// A container entered into the visited set for a scope. Enter is false, and enters nothing, when the container
// is there already; the scope removes only what it entered.
class VisitedScope {
  public:
    VisitedScope() = default;
    VisitedScope(const VisitedScope&) = delete;
    VisitedScope& operator=(const VisitedScope&) = delete;
    bool Enter(const void* container) {
        if (VisitedSet_Contains(container)) return false;
        VisitedSet_Add(container);
        entered = container;
        return true;
    }
    ~VisitedScope() {
        if (entered) VisitedSet_Remove(entered);
    }

  private:
    const void* entered = nullptr;
};

// Walks over nested values (their text, their JSON, their deep copy) recurse once per level on the native stack,
// and a game can nest its values as deep as it likes (a = [a] in a loop). Each level of such a walk holds a
// ValueNestingScope; the count is one for the thread, so a walk entered from inside another (a toString or a JSON
// filter converting values of its own) counts on from the outer one, whose native stack it shares. Past
// kValueNestingLimit levels a walk goes no deeper: the text form writes a warning there, the other walks raise
// their built-in's error. The limit leaves room for a script call at every level in every build.
constexpr int32_t kValueNestingLimit = 512;
extern thread_local constinit int32_t t_ValueNesting;

class ValueNestingScope {
  public:
    ValueNestingScope() { ++t_ValueNesting; }
    ~ValueNestingScope() { --t_ValueNesting; }
    ValueNestingScope(const ValueNestingScope&) = delete;
    ValueNestingScope& operator=(const ValueNestingScope&) = delete;
    bool TooDeep() const { return t_ValueNesting > kValueNestingLimit; }
};
