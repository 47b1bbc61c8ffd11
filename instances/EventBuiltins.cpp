#include "instances/EventBuiltins.h"

#include "instances/CEvent.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Object.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

// The running handler's event object is the object that defines it, so each nested call continues from that
// object's parent: one level per call. The parent's event map holds what it inherits too.
void F_EventInherited(RValue&, CInstance* self, CInstance* other, int32_t, RValue*) {
    CObject* object = g_ObjectTable ? Object_FindByIndex(g_EventObject) : nullptr;
    if (object == nullptr) {
        Error_Raise("Attempt to dispatch event on non-instance object");
        return;
    }
    Perform_Event_Checked(self, other, object->parentIndex, g_EventType, g_EventNumber, false);
}

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t number = Arg_GetInt32(args, 1);
    result = RValue_Bool(Event_Perform(self, other, type, number));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    // User event n is Other event n + 10 (wrapping, as script integers do).
    Event_Perform(self, other, EVENT_OTHER, static_cast<int32_t>(static_cast<uint32_t>(Arg_GetInt32(args, 0)) + 10u));
}

void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t object = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t number = Arg_GetInt32(args, 2);
    result = RValue_Bool(Perform_Event_Checked(self, other, object, type, number, false));
}
