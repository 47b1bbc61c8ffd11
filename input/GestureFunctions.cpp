// The gesture_* built-ins: a setter and a getter for each tuning setting.
#include "input/Gesture.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/TextParse.h"

namespace {

GestureSettings& S() { return g_GestureSettings; }

int64_t Microseconds(RValue* args) { return Double_Trunc64(Arg_GetReal(args, 0) * 1000000.0); }
double Seconds(int64_t us) { return static_cast<double>(us) / 1000000.0; }

#define SETTER(name, statement) \
    void name(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { statement; }
#define GETTER(name, value) \
    void name(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { r = RValue_Real(value); }

SETTER(F_DragTime, S().dragTime = Microseconds(args))
SETTER(F_DragDistance, S().dragDistance = Arg_GetFloat(args, 0))
SETTER(F_FlickSpeed, S().flickSpeed = Arg_GetFloat(args, 0))
SETTER(F_DoubleTapTime, S().doubleTapTime = Microseconds(args))
SETTER(F_DoubleTapDistance, S().doubleTapDistance = Arg_GetFloat(args, 0))
SETTER(F_PinchDistance, S().pinchDistance = Arg_GetFloat(args, 0))
SETTER(F_PinchAngleTowards, S().pinchAngleTowards = Arg_GetFloat(args, 0))
SETTER(F_PinchAngleAway, S().pinchAngleAway = Arg_GetFloat(args, 0))
SETTER(F_RotateTime, S().rotateTime = Microseconds(args))
SETTER(F_RotateAngle, S().rotateAngle = Arg_GetFloat(args, 0))
SETTER(F_TapCount, S().tapCount = Arg_GetBool(args, 0))

GETTER(F_GetDragTime, Seconds(S().dragTime))
GETTER(F_GetDragDistance, S().dragDistance)
GETTER(F_GetFlickSpeed, S().flickSpeed)
GETTER(F_GetDoubleTapTime, Seconds(S().doubleTapTime))
GETTER(F_GetDoubleTapDistance, S().doubleTapDistance)
GETTER(F_GetPinchDistance, S().pinchDistance)
GETTER(F_GetPinchAngleTowards, S().pinchAngleTowards)
GETTER(F_GetPinchAngleAway, S().pinchAngleAway)
GETTER(F_GetRotateTime, Seconds(S().rotateTime))
GETTER(F_GetRotateAngle, S().rotateAngle)
GETTER(F_GetTapCount, S().tapCount ? 1 : 0)

#undef SETTER
#undef GETTER

}  // namespace

void InitGestureFunctions() {
    Function_Add("gesture_drag_time", F_DragTime, 1);
    Function_Add("gesture_drag_distance", F_DragDistance, 1);
    Function_Add("gesture_flick_speed", F_FlickSpeed, 1);
    Function_Add("gesture_double_tap_time", F_DoubleTapTime, 1);
    Function_Add("gesture_double_tap_distance", F_DoubleTapDistance, 1);
    Function_Add("gesture_pinch_distance", F_PinchDistance, 1);
    Function_Add("gesture_pinch_angle_towards", F_PinchAngleTowards, 1);
    Function_Add("gesture_pinch_angle_away", F_PinchAngleAway, 1);
    Function_Add("gesture_rotate_time", F_RotateTime, 1);
    Function_Add("gesture_rotate_angle", F_RotateAngle, 1);
    Function_Add("gesture_tap_count", F_TapCount, 1);
    Function_Add("gesture_get_drag_time", F_GetDragTime, 0);
    Function_Add("gesture_get_drag_distance", F_GetDragDistance, 0);
    Function_Add("gesture_get_flick_speed", F_GetFlickSpeed, 0);
    Function_Add("gesture_get_double_tap_time", F_GetDoubleTapTime, 0);
    Function_Add("gesture_get_double_tap_distance", F_GetDoubleTapDistance, 0);
    Function_Add("gesture_get_pinch_distance", F_GetPinchDistance, 0);
    Function_Add("gesture_get_pinch_angle_towards", F_GetPinchAngleTowards, 0);
    Function_Add("gesture_get_pinch_angle_away", F_GetPinchAngleAway, 0);
    Function_Add("gesture_get_rotate_time", F_GetRotateTime, 0);
    Function_Add("gesture_get_rotate_angle", F_GetRotateAngle, 0);
    Function_Add("gesture_get_tap_count", F_GetTapCount, 0);
}
