// The surface_* and draw_surface* built-ins and shader_enable_corner_id, with their registrar.
#include <cstdarg>
#include <cstdio>

#include "graphics/backend/PixelTransfer.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "script/BuiltinAdd.h"
#include "graphics/AppSurfaceState.h"
#include "graphics/GR_Draw.h"
#include "graphics/GraphicsFunctions.h"
#include "graphics/PixelFormat.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Surface.h"
#include "graphics/TPE.h"
#include "graphics/TextureHost.h"
#include "graphics/TexturePage.h"
#include "graphics/WritePNG.h"
#include "rooms/CRoom.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/TextParse.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kNoticeKind_Graphics = 4;
constexpr int32_t kLargestSurfaceSide = 8192;
constexpr const char* kNoSurface = "Trying to use non-existing surface.";

// The two instance parameters stay unnamed because none of these built-ins uses the calling
// instance; maybe_unused covers those that ignore result, argc or args.
#define SURFACE_BUILTIN(name)                                                                                          \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

// Keeps the low 32 bits of the reference and reads them as signed, so a low half of 0xFFFFFFFF
// becomes -1. The negative id test in F_SurfaceFree depends on that.
int32_t SurfaceArg(RValue* args, int32_t i) {
    return int32_t(uint32_t(uint64_t(Arg_GetRef(args, i, REF_Surface))));
}
RValue SurfaceRef(int32_t id) {
    return RValue_Ref(RefHandle_Make(REF_Surface, uint32_t(id)));
}
// Drops the fraction: 64.9 gives 64, and a width of 0.5 becomes 0, which the size checks of
// surface_create and surface_resize then refuse.
int32_t IntArg(RValue* args, int32_t i) {
    return Double_Trunc32(Arg_GetFloat(args, i));
}
// The draw state keeps alpha on a scale of 0 to 255 while the drawers take 0 to 1, so 128 becomes
// about 0.502.
float DrawAlpha() {
    return float(g_DrawState.alpha) / 255.0f;
}

// The attribute makes the compiler check the arguments against the format's placeholders. It needs
// this separate declaration because GCC does not accept it in that position on a definition.
void Notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Notice(const char* format, ...) {
    // Without an installed hook a notice costs no more than this test; nothing is formatted.
    if (!g_TextureHost.debuggerNotice)
        return;
    char text[512];
    va_list a;
    va_start(a, format);
    // vsnprintf stops at 511 characters and a terminating zero, so a longer message is cut short.
    std::vsnprintf(text, sizeof text, format, a);
    va_end(a);
    g_TextureHost.debuggerNotice(kNoticeKind_Graphics, text);
}

// The record a drawing built-in draws (its id in *id), or null after the missing-surface error.
const SurfaceEntry* DrawnSurface(RValue* args, int32_t* id) {
    *id = SurfaceArg(args, 0);
    // The id is stored before the lookup so that the caller can fetch the record again with
    // SurfaceAgain once it has read its other arguments. The pointer returned here should serve
    // only for tests made before that.
    const SurfaceEntry* s = GR_Surface_Get(*id);
    if (!s)
        Error_Raise("%s", kNoSurface);
    return s;
}

// The record of a surface looked up again once the arguments after it are read: reading a struct runs its valueOf,
// which may free the surface. Null after the missing-surface error.
const SurfaceEntry* SurfaceAgain(int32_t id) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s)
        Error_Raise("%s", kNoSurface);
    return s;
}

// Registered with -1 as its argument count, so the count is checked here. A call refused by one of
// the checks leaves the plain number 0 as its result instead of a surface reference.
SURFACE_BUILTIN(F_SurfaceCreate) {
    result = RValue_Real(0);
    if (argc < 2 || argc > 3) {
        Error_Raise("surface_create() - wrong number of arguments (takes width, height and an optional format)");
        return;
    }
    const int32_t width = IntArg(args, 0), height = IntArg(args, 1);
    if (width < 1 || height < 1) {
        Error_Raise("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    uint32_t format = kTexFormat_RGBA8;
    if (argc > 2) {
        // The two tests go from cheap to costly: a code outside the surface formats is reported as
        // such, and only a known format is put to the device. A call without a third argument
        // skips both and gets RGBA8.
        const int32_t f = Arg_GetInt32(args, 2);
        if (!GR_Surface_FormatIsValid(uint32_t(f))) {
            Error_Raise("Surface can't be created with format %d\n", f);
            return;
        }
        if (!GR_Texture_FormatSupported(uint32_t(f))) {
            Error_Raise("Platform doesn't support surface created with format %d\n", f);
            return;
        }
        format = uint32_t(f);
    }
    // Passing -1 asks for a new record instead of refilling an existing one. The return value is
    // wrapped as it comes, so a failed creation gives the script a reference to id -1.
    const int32_t id = GR_Surface_Create(width, height, -1, format);
    result = SurfaceRef(id);
    Notice("Create %ix%i surface (id %i)", width, height, id);
}

// Reads none of its arguments: each call ends in the error, with -1 as the result.
SURFACE_BUILTIN(F_SurfaceCreateExt) {
    result = RValue_Real(-1);
    Error_Raise("surface_create_ext() not supported");
}

// The order of the && matters: a code that is no surface format gives 0 without reaching the
// device query.
SURFACE_BUILTIN(F_SurfaceFormatIsSupported) {
    const uint32_t f = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(GR_Surface_FormatIsValid(f) && GR_Texture_FormatSupported(f) ? 1 : 0);
}

// A missing surface adds no error here; its format code of 0 becomes the result.
SURFACE_BUILTIN(F_SurfaceGetFormat) {
    result = RValue_Real(double(GR_Surface_GetFormat(SurfaceArg(args, 0))));
}

SURFACE_BUILTIN(F_SurfaceResize) {
    result = RValue_Bool(false);
    const int32_t id = SurfaceArg(args, 0), width = IntArg(args, 1), height = IntArg(args, 2);
    // The size is tested before the surface is looked at, so these limits also hold for the
    // application surface. Both ends are inclusive: 1 and 8192 pass, 0 and 8193 raise the error.
    if (width < 1 || width > kLargestSurfaceSide || height < 1 || height > kLargestSurfaceSide) {
        Error_Raise("Invalid surface dimensions");
        return;
    }
    // The kept id equals kNoApplicationSurface while there is no application surface. Without the
    // first test a script passing that number would queue a resize for a surface that is not
    // there.
    if (id != kNoApplicationSurface && id == g_AppSurfaceState.id) {
        // Room drawing applies it when it next draws the application surface.
        g_AppSurfaceState.requestedWidth = width;
        g_AppSurfaceState.requestedHeight = height;
        g_AppSurfaceState.resizePending = true;
        result = RValue_Bool(true);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Error_Raise("Surface does not exist");
        return;
    }
    // A failed resize raises no error of its own: the result stays false and no notice goes out.
    if (GR_Surface_Resize(id, width, height)) {
        result = RValue_Bool(true);
        Notice("Resize surface to %ix%i (id %i)", width, height, id);
    }
}

SURFACE_BUILTIN(F_SurfaceExists) {
    // Undefined and struct values are turned into id -1 without being read as references, so a
    // script can ask about a variable that holds no surface.
    const uint32_t kind = RValue_GetKind(&args[0]);
    const int32_t id = kind == RVK_Undefined || kind == RVK_Struct
                           ? -1
                           : int32_t(uint32_t(uint64_t(Arg_GetRef(args, 0, REF_Surface, true))));
    result = RValue_Real(GR_Surface_Exists(id) ? 1 : 0);
}

// Only a surface in use as a target raises an error of this function. Undefined, negative and
// unknown ids and the application surface are passed over silently.
SURFACE_BUILTIN(F_SurfaceFree) {
    if (RValue_GetKind(&args[0]) == RVK_Undefined)
        return;
    const int32_t id = SurfaceArg(args, 0);
    if (id < 0)
        return;
    // This test stands before the one for the application surface, so trying to free that surface
    // while it is a target raises the error instead of being ignored.
    if (GR_Surface_IsOnStack(id)) {
        Error_Raise("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                    "surface stack.");
        return;
    }
    if (id == g_AppSurfaceState.id || !GR_Surface_Exists(id))
        return;
    // Quads waiting in the batch may still use this surface's texture, so they are drawn first.
    // GR_Surface_Free then releases the textures through the record, and GR_Surface_Remove deletes
    // the record. Swapping the last two would leave nothing to read the texture ids from.
    GR_Batch_Flush();
    GR_Surface_Free(id);
    GR_Surface_Remove(id);
    Notice("Free surface (id %i)", id);
}

SURFACE_BUILTIN(F_SurfaceGetWidth) {
    result = RValue_Real(GR_Surface_GetWidth(SurfaceArg(args, 0)));
}
SURFACE_BUILTIN(F_SurfaceGetHeight) {
    result = RValue_Real(GR_Surface_GetHeight(SurfaceArg(args, 0)));
}
// The result is an id of the texture table, not a surface id, so it goes out as a 64-bit integer
// and not as a surface reference.
SURFACE_BUILTIN(F_SurfaceGetTexture) {
    result = RValue_Int64(GR_Surface_GetTextureId(SurfaceArg(args, 0)));
}
SURFACE_BUILTIN(F_SurfaceGetTextureDepth) {
    result = RValue_Int64(GR_Surface_GetDepthTextureId(SurfaceArg(args, 0)));
}

SURFACE_BUILTIN(F_SurfaceSetTarget) {
    result = RValue_Real(0);
    if (argc < 1 || argc > 2) {
        Error_Raise("surface_set_target() - wrong number of arguments (takes a surface and an optional depth surface)");
        return;
    }
    const int32_t id = SurfaceArg(args, 0);
    // Without a second argument the surface is named as its own depth surface. With one, drawing
    // goes into the first surface's colour while another surface supplies the depth buffer.
    const int32_t depth = argc > 1 ? SurfaceArg(args, 1) : id;
    result = RValue_Real(GR_Surface_SetTarget(0, id, depth) ? 1 : 0);
}

SURFACE_BUILTIN(F_SurfaceGetTarget) {
    // Returns the bare id as a number, where surface_create returns a reference; -1 is the value a
    // stage starts with.
    result = RValue_Real(g_Surfaces.stageTargets[0]);
}
SURFACE_BUILTIN(F_SurfaceGetTargetDepth) {
    result = RValue_Real(g_Surfaces.depthSurface);
}

SURFACE_BUILTIN(F_SurfaceSetTargetExt) {
    result = RValue_Real(0);
    const int32_t stage = Arg_GetInt32(args, 0), id = SurfaceArg(args, 1);
    // No depth surface can be given in this form. The -1 makes stage 0 fall back on the surface's
    // own depth buffer.
    result = RValue_Real(GR_Surface_SetTarget(stage, id, -1) ? 1 : 0);
}

SURFACE_BUILTIN(F_SurfaceGetTargetExt) {
    const int32_t stage = Arg_GetInt32(args, 0);
    // The range test guards the array index; a stage outside 0 to 3 gives -1, the same answer as a
    // stage without a target.
    result = RValue_Real(stage >= 0 && stage < kSurfaceStages ? g_Surfaces.stageTargets[stage] : -1);
}

SURFACE_BUILTIN(F_SurfaceResetTarget) {
    result = RValue_Real(0);
    // Undoes one setting of stage 0. Scripts have to pair the two calls, since each setting takes
    // up one of the kSurfaceStackSize stack entries until it is reset.
    result = RValue_Real(GR_Surface_ResetTarget() ? 1 : 0);
}

SURFACE_BUILTIN(F_SurfaceDepthDisable) {
    // Scripts speak of disabling while the state stores whether depth is enabled, so the value is
    // inverted here and inverted back in F_SurfaceGetDepthDisable.
    g_Surfaces.depthEnabled = Arg_GetBool(args, 0) ? 0 : 1;
}
SURFACE_BUILTIN(F_SurfaceGetDepthDisable) {
    result = RValue_Real(g_Surfaces.depthEnabled ? 0 : 1);
}

SURFACE_BUILTIN(F_SurfaceHasDepth) {
    result = RValue_Bool(false);
    const SurfaceEntry* s = GR_Surface_Get(SurfaceArg(args, 0));
    if (!s) {
        Error_Raise("surface_has_depth() - surface does not exist!");
        return;
    }
    // Asks for the device texture and not just for an id, so the answer is true only when a depth
    // texture has really been made.
    result = RValue_Bool(GR_Texture_GetD3D(s->depthTexture) != nullptr);
}

SURFACE_BUILTIN(F_DrawSurface) {
    int32_t id;
    const SurfaceEntry* s = DrawnSurface(args, &id);
    // A surface whose texture is not made draws nothing and raises nothing; the position arguments
    // are then not even read.
    if (!s || !GR_Texture_GetD3D(s->colourTexture))
        return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    if ((s = SurfaceAgain(id)))
        GR_Texture_Draw(s->colourTexture, x, y);
}

SURFACE_BUILTIN(F_DrawSurfaceExt) {
    int32_t id;
    if (!DrawnSurface(args, &id))
        return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), xScale = Arg_GetFloat(args, 3),
                yScale = Arg_GetFloat(args, 4), angle = Arg_GetFloat(args, 5);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 6));
    const float alpha = Arg_GetFloat(args, 7);
    // The angle goes on in degrees, which is what GR_Surface_DrawExt takes; F_DrawSurfaceGeneral,
    // calling the texture drawer directly, has to convert it.
    if (SurfaceAgain(id))
        GR_Surface_DrawExt(id, x, y, xScale, yScale, angle, colour, alpha);
}

SURFACE_BUILTIN(F_DrawSurfacePart) {
    // Only the id is held while the arguments are read, never a record, so there is no pointer to
    // refresh: GR_Surface_DrawPart finds the surface by id afterwards.
    const int32_t id = SurfaceArg(args, 0);
    GR_Surface_DrawPart(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                        Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), 1, 1, kWhite, DrawAlpha());
}

SURFACE_BUILTIN(F_DrawSurfacePartExt) {
    const int32_t id = SurfaceArg(args, 0);
    GR_Surface_DrawPart(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                        Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                        uint32_t(Arg_GetInt32(args, 9)), Arg_GetFloat(args, 10));
}

SURFACE_BUILTIN(F_DrawSurfaceGeneral) {
    int32_t id;
    const SurfaceEntry* s = DrawnSurface(args, &id);
    if (!s)
        return;
    // Holds arguments 1 to 9 in the order GR_Texture_DrawGeneral takes them: left, top, width,
    // height, x, y, the two scales and the angle.
    float f[9];
    for (int32_t i = 0; i < 9; ++i)
        f[i] = Arg_GetFloat(args, 1 + i);
    // Arguments 10 to 13 colour the corners in the order top-left, top-right, bottom-right,
    // bottom-left.
    uint32_t c[4];
    for (int32_t i = 0; i < 4; ++i)
        c[i] = uint32_t(Arg_GetInt32(args, 10 + i));
    const float alpha = Arg_GetFloat(args, 14);
    if (!(s = SurfaceAgain(id)))
        return;
    // The texture drawer works in radians, so an angle of 90 is passed as about 1.5708.
    GR_Texture_DrawGeneral(s->colourTexture, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8] * kDegreesToRadians,
                           c[0], c[1], c[2], c[3], alpha);
}

// draw_surface_stretched(_ext): the rectangle, then the colour and alpha of the _ext form.
void DrawStretched(RValue* args, bool ext) {
    int32_t id;
    const SurfaceEntry* s = DrawnSurface(args, &id);
    if (!s || !GR_Texture_GetD3D(s->colourTexture))
        return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), width = Arg_GetFloat(args, 3),
                height = Arg_GetFloat(args, 4);
    // The plain form is registered with 5 arguments, so indexes 5 and 6 may be read for the _ext
    // form only. White leaves the surface's own colours unchanged.
    const uint32_t colour = ext ? uint32_t(Arg_GetInt32(args, 5)) : kWhite;
    const float alpha = ext ? Arg_GetFloat(args, 6) : DrawAlpha();
    if (SurfaceAgain(id))
        GR_Surface_DrawStretched(id, x, y, width, height, colour, alpha);
}

SURFACE_BUILTIN(F_DrawSurfaceStretched) {
    DrawStretched(args, false);
}

SURFACE_BUILTIN(F_DrawSurfaceStretchedExt) {
    DrawStretched(args, true);
}

// draw_surface_tiled(_ext): the position, then the scales, colour and alpha of the _ext form. They cover the
// current room; without one they draw nothing.
void DrawTiled(RValue* args, bool ext) {
    int32_t id;
    if (!DrawnSurface(args, &id))
        return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    // The plain form has just 3 arguments, so everything from index 3 on must stay behind the ext
    // test.
    const float xScale = ext ? Arg_GetFloat(args, 3) : 1, yScale = ext ? Arg_GetFloat(args, 4) : 1;
    const uint32_t colour = ext ? uint32_t(Arg_GetInt32(args, 5)) : kWhite;
    const float alpha = ext ? Arg_GetFloat(args, 6) : DrawAlpha();
    // Surface, room and texture are all examined after the last argument has been read, because
    // reading may run script code that changes any of them.
    const SurfaceEntry* s = SurfaceAgain(id);
    const CRoom* room = Room_Current();
    if (!s || !room || !GR_Texture_GetD3D(s->colourTexture))
        return;
    // The area is the whole room from (0, 0), whatever view is being drawn: a room of 1366 by 768
    // is tiled over exactly that rectangle.
    GR_Surface_DrawTiled(id, x, y, xScale, yScale, 0, 0, float(room->width), float(room->height), colour, alpha);
}

SURFACE_BUILTIN(F_DrawSurfaceTiled) {
    DrawTiled(args, false);
}

SURFACE_BUILTIN(F_DrawSurfaceTiledExt) {
    DrawTiled(args, true);
}

// Writes a rectangle of an rgba8unorm surface as a PNG file; a surface whose texture is not made writes nothing.
void SavePNG(RValue* args, int32_t x, int32_t y, int32_t width, int32_t height, bool whole, const char* who) {
    const int32_t id = SurfaceArg(args, 0);
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s) {
        Error_Raise("%s", kNoSurface);
        return;
    }
    const char* name = Arg_GetString(args, 1);
    if (!(s = SurfaceAgain(id)))
        return;
    // surface_save passes zeros for the rectangle; the real size is filled in here, once the
    // surface is known to have survived the reading of the name.
    if (whole) {
        width = GR_Surface_GetWidth(id);
        height = GR_Surface_GetHeight(id);
    }
    D3DTexture* t = GR_Texture_GetD3D(s->colourTexture);
    if (!t)
        return;
    // write_png_file is given pixels and a size but no format, so the one layout it is used with
    // has to be enforced before reading.
    if (t->format != kTexFormat_RGBA8) {
        Error_Raise("%s: surface format is %s but must be %s", who, GR_Surface_FormatName(t->format),
                    GR_Surface_FormatName(kTexFormat_RGBA8));
        return;
    }
    // The block belongs to this function and is released with delete[] after writing. When nothing
    // could be read, no file is written.
    uint8_t* pixels = GR_Texture_ReadPixels(t, x, y, width, height);
    if (!pixels)
        return;
    write_png_file(name, pixels, width, height);
    delete[] pixels;
}

SURFACE_BUILTIN(F_SurfaceSave) {
    SavePNG(args, 0, 0, 0, 0, true, "F_SurfaceSave");
}

SURFACE_BUILTIN(F_SurfaceSavePart) {
    // The rectangle is read before SavePNG looks the surface up, so the lookups there already see
    // whatever those reads did.
    SavePNG(args, IntArg(args, 2), IntArg(args, 3), IntArg(args, 4), IntArg(args, 5), false, "F_SurfaceSavePart");
}

// The pixel at (x, y) in the surface's format; false after an error.
bool GetPixel(RValue& result, RValue* args) {
    result = RValue_Real(0);
    const int32_t id = SurfaceArg(args, 0);
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s) {
        Error_Raise("%s", kNoSurface);
        return false;
    }
    const int32_t x = IntArg(args, 1), y = IntArg(args, 2);
    if (!(s = SurfaceAgain(id)))
        return false;
    D3DTexture* t = GR_Texture_GetD3D(s->colourTexture);
    // A surface whose texture is not made counts as success with the 0 set at the start, so
    // F_SurfaceGetPixel still goes on to its masking step.
    if (!t)
        return true;
    uint8_t* pixel = GR_Texture_ReadPixels(t, x, y, 1, 1);
    // The conversion fills result with either a number or an array, depending on the format; a
    // negative return means that it does not know the format.
    const int32_t converted = Pixel_ConvertFormat(&result, pixel, t->format);
    // Released before the return code is examined, so that the error path does not leak the block.
    delete[] pixel;
    if (converted < 0) {
        Error_Raise("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                    GR_Surface_FormatName(t->format));
        return false;
    }
    return true;
}

SURFACE_BUILTIN(F_SurfaceGetPixelExt) {
    GetPixel(result, args);
}

SURFACE_BUILTIN(F_SurfaceGetPixel) {
    if (!GetPixel(result, args))
        return;
    // Drops the alpha channel. An array keeps its first three elements; a number keeps its low 24
    // bits, so 0xFF0000FF becomes 0x0000FF, which is 255. The value passes through 64 bits because
    // one with the top bit set does not fit a signed 32-bit integer.
    if (RValue_GetKind(&result) == RVK_Array)
        ScriptArray_Resize(result.arr, 3);
    else
        result = RValue_Real(double(uint32_t(Double_Trunc64(RValue_GetReal(&result))) & 0xFFFFFFu));
}

// Draws the source's rectangle into the destination at (x, y), with blending and depth testing off.
void Copy(RValue* args, bool part) {
    const int32_t destination = SurfaceArg(args, 0), source = SurfaceArg(args, 3);
    const int32_t x = IntArg(args, 1), y = IntArg(args, 2);
    const SurfaceEntry* d = GR_Surface_Get(destination);
    const SurfaceEntry* s = GR_Surface_Get(source);
    if (!d || !s) {
        Error_Raise("%s", kNoSurface);
        return;
    }
    // surface_copy takes the whole source from (0, 0). surface_copy_part replaces all four values
    // with arguments 4 to 7 and then has to fetch both records again, since either surface may
    // have gone meanwhile.
    int32_t left = 0, top = 0, width = s->width, height = s->height;
    if (part) {
        left = IntArg(args, 4);
        top = IntArg(args, 5);
        width = IntArg(args, 6);
        height = IntArg(args, 7);
        if (!(d = SurfaceAgain(destination)) || !(s = SurfaceAgain(source)))
            return;
    }
    // This pushes a stack entry with the current target, viewport and view. Any exit added below
    // must still reach GR_Surface_ResetTarget, or drawing stays directed at the destination.
    if (!GR_Surface_SetTarget(0, destination, -1))
        return;
    // The push and pop enclose the draw, so the script's own blend and depth settings come back
    // afterwards. With blending off the source pixels replace those of the destination instead of
    // mixing with them.
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_DepthTest, 0);
    GR_Surface_CopyRegion(GR_Texture_GetD3D(d->colourTexture), x, y, GR_Texture_GetD3D(s->colourTexture), left, top,
                          width, height);
    RenderStateManager::PopState();
    GR_Surface_ResetTarget();
}

SURFACE_BUILTIN(F_SurfaceCopy) {
    Copy(args, false);
}
SURFACE_BUILTIN(F_SurfaceCopyPart) {
    Copy(args, true);
}

SURFACE_BUILTIN(F_ShaderEnableCornerId) {
    // While this is on, the quad writers replace bits 0 and 16 of each vertex colour with a corner
    // number, so a shader can tell the corners apart. Red and blue give up their lowest bit for
    // it.
    g_DrawState.cornerIds = Arg_GetBool(args, 0);
}

} // namespace

// A count of -1 leaves the checking to the function, as the two with an optional argument need. A
// fixed count has to cover the highest index the function reads: draw_surface_general reads up to
// args[14] and therefore says 15.
void InitSurfaceFunctions() {
    Function_Add("surface_create", F_SurfaceCreate, -1);
    Builtin_Add<F_SurfaceCreateExt, 3>("surface_create_ext");
    Builtin_Add<F_SurfaceFormatIsSupported, 1>("surface_format_is_supported");
    Builtin_Add<F_SurfaceGetFormat, 1>("surface_get_format");
    Builtin_Add<F_SurfaceResize, 3>("surface_resize");
    Builtin_Add<F_SurfaceExists, 1>("surface_exists");
    Builtin_Add<F_SurfaceFree, 1>("surface_free");
    Builtin_Add<F_SurfaceGetWidth, 1>("surface_get_width");
    Builtin_Add<F_SurfaceGetHeight, 1>("surface_get_height");
    Builtin_Add<F_SurfaceGetTexture, 1>("surface_get_texture");
    Builtin_Add<F_SurfaceGetTextureDepth, 1>("surface_get_texture_depth");
    Function_Add("surface_set_target", F_SurfaceSetTarget, -1);
    Builtin_Add<F_SurfaceGetTarget, 0>("surface_get_target");
    Builtin_Add<F_SurfaceGetTargetDepth, 0>("surface_get_target_depth");
    Builtin_Add<F_SurfaceSetTargetExt, 2>("surface_set_target_ext");
    Builtin_Add<F_SurfaceGetTargetExt, 1>("surface_get_target_ext");
    Builtin_Add<F_SurfaceResetTarget, 0>("surface_reset_target");
    Builtin_Add<F_SurfaceDepthDisable, 1>("surface_depth_disable");
    Builtin_Add<F_SurfaceGetDepthDisable, 0>("surface_get_depth_disable");
    Builtin_Add<F_SurfaceHasDepth, 1>("surface_has_depth");
    Builtin_Add<F_DrawSurface, 3>("draw_surface");
    Builtin_Add<F_DrawSurfaceExt, 8>("draw_surface_ext");
    Builtin_Add<F_DrawSurfacePart, 7>("draw_surface_part");
    Builtin_Add<F_DrawSurfacePartExt, 11>("draw_surface_part_ext");
    Builtin_Add<F_DrawSurfaceGeneral, 15>("draw_surface_general");
    Builtin_Add<F_DrawSurfaceStretched, 5>("draw_surface_stretched");
    Builtin_Add<F_DrawSurfaceStretchedExt, 7>("draw_surface_stretched_ext");
    Builtin_Add<F_DrawSurfaceTiled, 3>("draw_surface_tiled");
    Builtin_Add<F_DrawSurfaceTiledExt, 7>("draw_surface_tiled_ext");
    Builtin_Add<F_SurfaceSave, 2>("surface_save");
    Builtin_Add<F_SurfaceSavePart, 6>("surface_save_part");
    Builtin_Add<F_SurfaceGetPixelExt, 3>("surface_getpixel_ext");
    Builtin_Add<F_SurfaceGetPixel, 3>("surface_getpixel");
    Builtin_Add<F_SurfaceCopy, 4>("surface_copy");
    Builtin_Add<F_SurfaceCopyPart, 8>("surface_copy_part");
    Builtin_Add<F_ShaderEnableCornerId, 1>("shader_enable_corner_id");
}
