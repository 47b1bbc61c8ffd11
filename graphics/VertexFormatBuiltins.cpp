// The vertex_format_* built-ins and their registrar.
#include "graphics/backend/VertexBuilder.h"
#include "graphics/GraphicsFunctions.h"
#include "graphics/VertexFormat.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

namespace {

// The element adder of a built-in: with no format under construction or a full one, the built-in's own message.
void AddElement(const char* name, uint32_t type, uint32_t usage) {
    // The flag doubles as the capacity check. It starts at 1 and moves up one bit per element, so
    // the 32nd element gets 0x80000000 and the next shift leaves 0, which refuses a 33rd.
    VertexFormatTable& t = g_VertexFormats;
    if (!t.building) {
        Error_Raise("%s(): haven't started a new format.", name);
        return;
    }
    if (t.nextFlag == 0) {
        Error_Raise("%s(): Too many elements", name);
        return;
    }
    // The element takes the current flag, so the shift must come after this call.
    VertexFormat_AddElement(type, usage);
    t.nextFlag <<= 1;  // 0 after the 32nd element
}

void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
    // The result is -1 whether the call succeeds or raises an error.
    result = RValue_Real(-1);
    if (argc != 0) {
        Error_Raise("vertex_format_begin(): Illegal argument count");
        return;
    }
    // VertexFormat_Begin deletes a format still being built, so this check keeps a second begin
    // from discarding the elements already added.
    if (g_VertexFormats.building) {
        Error_Raise("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    VertexFormat_Begin();
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Batched vertices may still need the format, so they are drawn before its record is freed.
    GR_Batch_Flush();
    VertexFormat_Delete(Arg_GetUInt32(args, 0));
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // VertexFormat_End returns null only when nothing is being built, so after this check its
    // result can be dereferenced.
    if (!g_VertexFormats.building) {
        Error_Raise("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    const VertexFormat* f = VertexFormat_End();
    result = RValue_Ref(RefHandle_Make(REF_VertexFormat, f->id));
}

void F_VertexFormatAddPosition(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    AddElement("vertex_format_add_position", kVFType_Float2, kVFUsage_Position);
}
void F_VertexFormatAddPosition3D(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    AddElement("vertex_format_add_position_3d", kVFType_Float3, kVFUsage_Position);
}
void F_VertexFormatAddColour(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    AddElement("vertex_format_add_colour", kVFType_Colour, kVFUsage_Colour);
}
void F_VertexFormatAddNormal(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    AddElement("vertex_format_add_normal", kVFType_Float3, kVFUsage_Normal);
}
// Registered under two spellings, textcoord and texcoord; an error names the first whichever one
// the script called.
void F_VertexFormatAddTexcoord(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    AddElement("vertex_format_add_textcoord", kVFType_Float2, kVFUsage_TexCoord);
}

void F_VertexFormatAddCustom(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Type and usage are compared as signed numbers, so a negative argument fails the lower bound;
    // the casts to unsigned come after the checks.
    const int32_t type = Arg_GetInt32(args, 0);
    if (type < int32_t(kVFType_Float1) || type > int32_t(kVFType_UByte4)) {
        Error_Raise("vertex_format_add_custom(): illegal types");
        return;
    }
    int32_t usage = Arg_GetInt32(args, 1);
    if (usage < int32_t(kVFUsage_Position) || usage > int32_t(kVFUsage_Sample)) {
        Error_Raise("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices are taken as texture coordinates.
    if (usage == int32_t(kVFUsage_BlendWeight) || usage == int32_t(kVFUsage_BlendIndices))
        usage = int32_t(kVFUsage_TexCoord);
    AddElement("vertex_format_add_custom", uint32_t(type), uint32_t(usage));
}

void SetNumber(ScriptObject* object, const char* name, double value) {
    RValue v = RValue_Real(value);
    GCContainerScope container(object);
    object->SetValue(name, &v, kRValueFlagsDefault);
}

// A new plain struct held by the value.
ScriptObject* NewStruct(RValue* value) {
    // The value holds the struct before Struct_Init runs, since that call takes the value and not
    // the object. The returned pointer is for filling in fields; the value is what the caller
    // keeps.
    ScriptObject* s = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    RValue_SetObject(value, s);
    Struct_Init(value);
    return s;
}

void F_VertexFormatGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // An id that names no format leaves the result as the caller set it and raises no error.
    const VertexFormat* f = VertexFormat_Find(Arg_GetUInt32(args, 0));
    if (!f) return;
    ScriptObject* info = NewStruct(&result);
    SetNumber(info, "stride", f->stride);
    SetNumber(info, "num_elements", f->elementCount);
    RValue elements = RValue_Undefined();
    // The array is made at its final length, so the loop fills slots 0 to elementCount - 1 by
    // index.
    RValue_SetArray(&elements, ScriptArray_CreateLength(f->elementCount));
    for (int32_t i = 0; i < f->elementCount; ++i) {
        const VertexFormatElement& e = f->elements[size_t(i)];
        RValue item = RValue_Undefined();
        ScriptObject* s = NewStruct(&item);
        SetNumber(s, "usage", e.usage);
        SetNumber(s, "type", e.type);
        // The size is not stored in the element; it is worked out from the type, by the same
        // function that advanced the stride when the element was added.
        SetNumber(s, "size", VertexFormat_TypeSize(e.type));
        SetNumber(s, "offset", e.offset);
        RValue_SetIndexed(&elements, &item, info, i);
        RValue_Free(&item);
    }
    {
        // The inner block ends the container scope right after the store, before the local array
        // value is released.
        GCContainerScope container(info);
        info->SetValue("elements", &elements, kRValueFlagsDefault);
    }
    RValue_Free(&elements);
}

}  // namespace

// The last number agrees with the arguments a built-in reads: custom reads a type and a usage,
// delete and get_info read an id. The colour and color names share one function.
void InitVertexFormatFunctions() {
    Function_Add("vertex_format_begin", F_VertexFormatBegin, 0);
    Function_Add("vertex_format_delete", F_VertexFormatDelete, 1);
    Function_Add("vertex_format_end", F_VertexFormatEnd, 0);
    Function_Add("vertex_format_add_position", F_VertexFormatAddPosition, 0);
    Function_Add("vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0);
    Function_Add("vertex_format_add_colour", F_VertexFormatAddColour, 0);
    Function_Add("vertex_format_add_color", F_VertexFormatAddColour, 0);
    Function_Add("vertex_format_add_normal", F_VertexFormatAddNormal, 0);
    Function_Add("vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0);
    Function_Add("vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0);
    Function_Add("vertex_format_add_custom", F_VertexFormatAddCustom, 2);
    Function_Add("vertex_format_get_info", F_VertexFormatGetInfo, 1);
}
