#pragma once
// Scoped holders of the text and JSON conversions: what they take is given back on the way out, a raised error
// (an exception thrown through the conversion) included.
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
