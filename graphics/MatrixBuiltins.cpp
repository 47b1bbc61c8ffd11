// The matrix_* built-ins: reading and replacing the view, projection and world transforms, the builders, products,
// inverses and vertex transforms, and the script-side matrix stack (51 entries, a calculator only: nothing it holds
// is drawn with until a script hands its top to matrix_set). Script matrices are arrays of 16 numbers in row-major
// order, points as row vectors (elements 12 to 14 hold the translation).
#include <cstdint>

#include "graphics/backend/StateManager.h"
#include "core/Matrix.h"
#include "graphics/Builtins3D.h"
#include "graphics/GR_View.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

#define MATRIX_BUILTIN(name)                                                                                           \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kMatrixStackTop = 50;

struct MatrixStack {
    Matrix entries[kMatrixStackTop + 1];
    int32_t top = 0;
};
MatrixStack g_MatrixStack;

bool IsArray(const RValue& v) {
    return RValue_GetKind(&v) == RVK_Array;
}
// The array of a value when it holds one of 16 elements.
const ScriptArray* Array16(const RValue& v) {
    const ScriptArray* a = IsArray(v) ? v.arr : nullptr;
    return a && a->length == 16 && a->items ? a : nullptr;
}

// Each element converted to a number and narrowed to single precision. A struct element's valueOf runs script,
// which may resize the array: each element is held while it converts, and one the array no longer has reads 0.
Matrix ReadMatrix(const ScriptArray* a) {
    Matrix m;
    for (int32_t i = 0; i < 16; ++i) {
        if (!a->items || i >= a->length) {
            m.m[i] = 0;
            continue;
        }
        const HeldValue element(&a->items[i]);
        m.m[i] = float(RValue_ToReal(&element.v));
    }
    return m;
}

void WriteMatrix(RValue& result, const Matrix& m) {
    double values[16];
    for (int32_t i = 0; i < 16; ++i)
        values[i] = m.m[i];
    RValue_Free(&result);
    Array_CreateReals(&result, 16, values);
}

// A count check for the built-ins that read a fixed number of arguments.
bool CountIs(int32_t argc, int32_t expected, const char* name) {
    if (argc == expected)
        return true;
    Error_Raise("%s() - wrong number of arguments (takes %d)", name, expected);
    return false;
}

MATRIX_BUILTIN(F_MatrixGet) {
    if (!CountIs(argc, 1, "matrix_get"))
        return;
    const int32_t kind = Arg_GetInt32(args, 0);
    if (kind < kMatrix_View || kind > kMatrix_World) {
        Error_Raise("Illegal matrix type");
        return;
    }
    WriteMatrix(result, g_GRState.matrices[kind]);
}

MATRIX_BUILTIN(F_MatrixSet) {
    if (!CountIs(argc, 2, "matrix_set"))
        return;
    const int32_t kind = Arg_GetInt32(args, 0);
    if (kind < kMatrix_View || kind > kMatrix_World) {
        Error_Raise("Illegal matrix type");
        return;
    }
    if (!IsArray(args[1])) {
        Error_Raise("Illegal argument type, expecting matrix");
        return;
    }
    const ScriptArray* a = Array16(args[1]);
    if (!a) {
        Error_Raise("Illegal matrix");
        return;
    }
    const Matrix m = ReadMatrix(a);
    if (kind == kMatrix_World) {
        GR_D3D_SetMatrix(kMatrix_World, &m);
    } else if (kind == kMatrix_Projection) {
        const Matrix view = g_GRState.matrices[kMatrix_View];
        GR_D3D_SetMatrix(kMatrix_Projection, &m);
        GR_ExtractViewFromMatrices(&view, &m, nullptr, nullptr);
    } else {
        GR_D3D_SetMatrix(kMatrix_View, &m);
        // The 2-D view reads the projection with its y axis flipped back.
        Matrix flip, projection;
        Matrix_Identity(&flip);
        flip.m[5] = -1;
        Matrix_Multiply(&projection, &g_GRState.matrices[kMatrix_Projection], &flip);
        GR_ExtractViewFromMatrices(&m, &projection, nullptr, nullptr);
    }
}

MATRIX_BUILTIN(F_MatrixBuildIdentity) {
    Matrix m;
    Matrix_Identity(&m);
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixBuild) {
    if (argc != 9) {
        Error_Raise("Illegal argument count or type");
        return;
    }
    float f[9];
    for (int32_t i = 0; i < 9; ++i)
        f[i] = Arg_GetFloat(args, i);
    Matrix m;
    Matrix_Build(&m, f[0], f[1], f[2], -f[3] * kDegreesToRadians, -f[4] * kDegreesToRadians, -f[5] * kDegreesToRadians,
                 f[6], f[7], f[8]);
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixBuildLookAt) {
    if (!CountIs(argc, 9, "matrix_build_lookat"))
        return;
    float f[9];
    for (int32_t i = 0; i < 9; ++i)
        f[i] = Arg_GetFloat(args, i);
    const Vector3 from{f[0], f[1], f[2]}, to{f[3], f[4], f[5]}, up{f[6], f[7], f[8]};
    Matrix m;
    Matrix_LookAt(&m, &from, &to, &up);
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixBuildProjectionOrtho) {
    if (!CountIs(argc, 4, "matrix_build_projection_ortho"))
        return;
    Matrix m;
    Matrix_Ortho(&m, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixBuildProjectionPerspective) {
    if (!CountIs(argc, 4, "matrix_build_projection_perspective"))
        return;
    const float width = Arg_GetFloat(args, 0), height = Arg_GetFloat(args, 1);
    const float zNear = Arg_GetFloat(args, 2), zFar = Arg_GetFloat(args, 3);
    if (width == 0 || height == 0) {
        Error_Raise("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix m;
    Matrix_Perspective(&m, width, height, zNear, zFar);
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixBuildProjectionPerspectiveFov) {
    if (!CountIs(argc, 4, "matrix_build_projection_perspective_fov"))
        return;
    const float fov = Arg_GetFloat(args, 0), aspect = Arg_GetFloat(args, 1);
    const float zNear = Arg_GetFloat(args, 2), zFar = Arg_GetFloat(args, 3);
    if (fov == 0 || aspect == 0) {
        Error_Raise("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix m;
    Matrix_PerspectiveFov(&m, fov * kDegreesToRadians, aspect, zNear, zFar);
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixMultiply) {
    if (argc != 2 && argc != 3) {
        Error_Raise("Illegal argument count expected 2 or 3 got %d", argc);
        return;
    }
    if (!IsArray(args[0]) || !IsArray(args[1])) {
        Error_Raise("Illegal argument type expected array");
        return;
    }
    const ScriptArray* a = Array16(args[0]);
    const ScriptArray* b = Array16(args[1]);
    if (!a || !b) {
        Error_Raise("Illegal matrix expected array with 16 elements");
        return;
    }
    const Matrix ma = ReadMatrix(a), mb = ReadMatrix(b);
    Matrix r;
    Matrix_Multiply(&r, &ma, &mb);
    if (argc == 2) {
        WriteMatrix(result, r);
        return;
    }
    ScriptArray* out = Array16(args[2]) ? Arg_GetArray(args, 2, true) : nullptr;
    if (!out || out->length != 16) {
        Error_Raise("matrix_multiply::Illegal result matrix, expecting an array with 16 elements");
        return;
    }
    for (int32_t i = 0; i < 16; ++i) {
        RValue_Free(&out->items[i]);
        out->items[i] = RValue_Real(r.m[i]);
    }
}

MATRIX_BUILTIN(F_MatrixTransformVertex) {
    if (argc != 4 && argc != 5) {
        Error_Raise("matrix_transform_vertex() - wrong number of arguments (takes a matrix, x, y, z and optionally w)");
        return;
    }
    if (!IsArray(args[0])) {
        Error_Raise("Illegal argument type");
        return;
    }
    const ScriptArray* a = Array16(args[0]);
    if (!a) {
        Error_Raise("Illegal matrix");
        return;
    }
    const Matrix m = ReadMatrix(a);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
    const float w = argc == 5 ? Arg_GetFloat(args, 4) : 1.0f;
    const float* e = m.m;
    const double out[4] = {x * e[0] + y * e[4] + z * e[8] + w * e[12], x * e[1] + y * e[5] + z * e[9] + w * e[13],
                           x * e[2] + y * e[6] + z * e[10] + w * e[14], x * e[3] + y * e[7] + z * e[11] + w * e[15]};
    RValue_Free(&result);
    Array_CreateReals(&result, argc == 5 ? 4 : 3, out);
}

MATRIX_BUILTIN(F_MatrixInverse) {
    if (argc != 1) {
        Error_Raise("matrix_inverse: Illegal argument count expected 1 got %d", argc);
        return;
    }
    if (!IsArray(args[0])) {
        Error_Raise("matrix_inverse: Illegal argument type expected array");
        return;
    }
    const ScriptArray* a = Array16(args[0]);
    if (!a) {
        Error_Raise("matrix_inverse: Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix m = ReadMatrix(a);
    if (!Matrix_Inverse(&m)) {
        RValue_Free(&result);
        result = RValue_Undefined();
        return;
    }
    WriteMatrix(result, m);
}

MATRIX_BUILTIN(F_MatrixStackPush) {
    MatrixStack& s = g_MatrixStack;
    if (s.top >= kMatrixStackTop) {
        Error_Raise("matrix_stack_push() - stack is full");
        return;
    }
    if (argc == 0) {
        s.entries[s.top + 1] = s.entries[s.top];
        ++s.top;
        return;
    }
    // The argument is checked before the top moves, so a refused matrix leaves the stack as it was.
    if (!IsArray(args[0])) {
        Error_Raise("matrix_stack_push() - argument must be matrix");
        return;
    }
    const ScriptArray* a = Array16(args[0]);
    if (!a) {
        Error_Raise("matrix_stack_push() - matrix not valid");
        return;
    }
    const Matrix m = ReadMatrix(a);
    // Reading it ran any valueOf of its elements, which may have pushed the stack full.
    if (s.top >= kMatrixStackTop) {
        Error_Raise("matrix_stack_push() - stack is full");
        return;
    }
    Matrix_Multiply(&s.entries[s.top + 1], &m, &s.entries[s.top]);
    ++s.top;
}

MATRIX_BUILTIN(F_MatrixStackPop) {
    MatrixStack& s = g_MatrixStack;
    if (--s.top < 0) {
        s.top = 0;
        Matrix_Identity(&s.entries[0]);
    }
}

MATRIX_BUILTIN(F_MatrixStackSet) {
    if (argc != 1 || !IsArray(args[0])) {
        Error_Raise("matrix_stack_set() - expects matrix");
        return;
    }
    const ScriptArray* a = Array16(args[0]);
    if (!a) {
        Error_Raise("matrix_stack_set() - Illegal matrix");
        return;
    }
    g_MatrixStack.entries[g_MatrixStack.top] = ReadMatrix(a);
}

MATRIX_BUILTIN(F_MatrixStackClear) {
    g_MatrixStack.top = 0;
    Matrix_Identity(&g_MatrixStack.entries[0]);
}

MATRIX_BUILTIN(F_MatrixStackTop) {
    WriteMatrix(result, g_MatrixStack.entries[g_MatrixStack.top]);
}

MATRIX_BUILTIN(F_MatrixStackIsEmpty) {
    result = RValue_Real(g_MatrixStack.top == 0 ? 1 : 0);
}

} // namespace

void MatrixStack_Init() {
    Matrix_Identity(&g_MatrixStack.entries[0]);
}

const Builtin3D kMatrixBuiltins[] = {
    {"matrix_get", F_MatrixGet},
    {"matrix_set", F_MatrixSet},
    {"matrix_build_identity", F_MatrixBuildIdentity},
    {"matrix_build", F_MatrixBuild},
    {"matrix_build_lookat", F_MatrixBuildLookAt},
    {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho},
    {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov},
    {"matrix_multiply", F_MatrixMultiply},
    {"matrix_transform_vertex", F_MatrixTransformVertex},
    {"matrix_inverse", F_MatrixInverse},
    {"matrix_stack_push", F_MatrixStackPush},
    {"matrix_stack_pop", F_MatrixStackPop},
    {"matrix_stack_set", F_MatrixStackSet},
    {"matrix_stack_clear", F_MatrixStackClear},
    {"matrix_stack_top", F_MatrixStackTop},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty},
    {nullptr, nullptr},
};
