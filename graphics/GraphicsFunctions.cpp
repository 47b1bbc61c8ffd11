/*
 * Registers the matrix, gpu state, flush and lighting built-ins under their script names. k3DOrder
 * fixes the names, argument counts and order, while the functions themselves come from three
 * tables that Find3D searches by name. Init3DFunctions joins the two, passing each match to
 * Function_Add, and then sets up the matrix stack. A new built-in therefore needs both a row here
 * and an entry in one of those tables.
 */
#include "graphics/GraphicsFunctions.h"

#include <cstring>

#include "graphics/Builtins3D.h"
#include "script/Error.h"
#include "script/Function.h"

namespace {

// The "3D.." group in its registration order, with the counts the function table records (-1: any). Names that
// share a built-in are aliases.
struct Entry3D {
    // Serves both as the search key and as the registered name. The match is exact and
    // case-sensitive, so the spelling must be the same in the built-in table.
    const char* name;
    // Handed to Function_Add as it stands; nothing here checks it against the function found.
    int32_t argCount;
};
// Rows are registered from top to bottom, so moving one changes the order of the Function_Add
// calls. Each spelling of an alias, such as colorwriteenable and colourwriteenable, needs a row of
// its own. Among the texture sampling names, the _ext form records one argument more than the
// plain form: 2 against 1 for setters, 1 against 0 for getters.
constexpr Entry3D k3DOrder[] = {
    {"matrix_get", 1},
    {"matrix_set", 2},
    {"matrix_build_identity", 0},
    {"matrix_build", 9},
    {"matrix_build_lookat", 9},
    {"matrix_build_projection_ortho", 4},
    {"matrix_build_projection_perspective", 4},
    {"matrix_build_projection_perspective_fov", 4},
    {"matrix_multiply", -1},
    {"matrix_transform_vertex", 4},
    {"matrix_inverse", 1},
    {"draw_texture_flush", 0},
    {"draw_flush", 0},
    {"matrix_stack_push", 0},
    {"matrix_stack_pop", 0},
    {"matrix_stack_set", 1},
    {"matrix_stack_clear", 0},
    {"matrix_stack_top", 0},
    {"matrix_stack_is_empty", 0},
    {"gpu_set_sprite_cull", 1},
    {"gpu_set_stencil_enable", 1},
    {"gpu_set_stencil_func", 1},
    {"gpu_set_stencil_ref", 1},
    {"gpu_set_stencil_read_mask", 1},
    {"gpu_set_stencil_write_mask", 1},
    {"gpu_set_stencil_fail", 1},
    {"gpu_set_stencil_depth_fail", 1},
    {"gpu_set_stencil_pass", 1},
    {"gpu_set_blendenable", 1},
    {"gpu_set_depth", 1},
    {"gpu_set_ztestenable", 1},
    {"gpu_set_zfunc", 1},
    {"gpu_set_zwriteenable", 1},
    {"gpu_set_fog", -1},
    {"gpu_set_cullmode", 1},
    {"gpu_set_blendmode", 1},
    {"gpu_set_blendmode_ext", -1},
    {"gpu_set_blendmode_ext_sepalpha", -1},
    {"gpu_set_blendequation", 1},
    {"gpu_set_blendequation_sepalpha", 2},
    {"gpu_set_colorwriteenable", -1},
    {"gpu_set_colourwriteenable", -1},
    {"gpu_set_alphatestenable", 1},
    {"gpu_set_alphatestref", 1},
    {"gpu_set_texfilter", 1},
    {"gpu_set_texfilter_ext", 2},
    {"gpu_set_texrepeat", 1},
    {"gpu_set_texrepeat_ext", 2},
    {"gpu_set_tex_filter", 1},
    {"gpu_set_tex_filter_ext", 2},
    {"gpu_set_tex_repeat", 1},
    {"gpu_set_tex_repeat_ext", 2},
    {"gpu_set_tex_mip_filter", 1},
    {"gpu_set_tex_mip_filter_ext", 2},
    {"gpu_set_tex_mip_bias", 1},
    {"gpu_set_tex_mip_bias_ext", 2},
    {"gpu_set_tex_min_mip", 1},
    {"gpu_set_tex_min_mip_ext", 2},
    {"gpu_set_tex_max_mip", 1},
    {"gpu_set_tex_max_mip_ext", 2},
    {"gpu_set_tex_max_aniso", 1},
    {"gpu_set_tex_max_aniso_ext", 2},
    {"gpu_set_tex_mip_enable", 1},
    {"gpu_set_tex_mip_enable_ext", 2},
    {"gpu_get_sprite_cull", 0},
    {"gpu_get_stencil_enable", 0},
    {"gpu_get_stencil_func", 0},
    {"gpu_get_stencil_ref", 0},
    {"gpu_get_stencil_read_mask", 0},
    {"gpu_get_stencil_write_mask", 0},
    {"gpu_get_stencil_fail", 0},
    {"gpu_get_stencil_depth_fail", 0},
    {"gpu_get_stencil_pass", 0},
    {"gpu_get_blendenable", 0},
    {"gpu_get_depth", 0},
    {"gpu_get_ztestenable", 0},
    {"gpu_get_zfunc", 0},
    {"gpu_get_zwriteenable", 0},
    {"gpu_get_fog", 0},
    {"gpu_get_cullmode", 0},
    {"gpu_get_blendmode", 0},
    {"gpu_get_blendmode_ext", 0},
    {"gpu_get_blendmode_ext_sepalpha", 0},
    {"gpu_get_blendmode_src", 0},
    {"gpu_get_blendmode_dest", 0},
    {"gpu_get_blendmode_srcalpha", 0},
    {"gpu_get_blendmode_destalpha", 0},
    {"gpu_get_blendequation", 0},
    {"gpu_get_blendequation_sepalpha", 0},
    {"gpu_get_colorwriteenable", 0},
    {"gpu_get_colourwriteenable", 0},
    {"gpu_get_alphatestenable", 0},
    {"gpu_get_alphatestref", 0},
    {"gpu_get_texfilter", 0},
    {"gpu_get_texfilter_ext", 1},
    {"gpu_get_texrepeat", 0},
    {"gpu_get_texrepeat_ext", 1},
    {"gpu_get_tex_filter", 0},
    {"gpu_get_tex_filter_ext", 1},
    {"gpu_get_tex_repeat", 0},
    {"gpu_get_tex_repeat_ext", 1},
    {"gpu_get_tex_mip_filter", 0},
    {"gpu_get_tex_mip_filter_ext", 1},
    {"gpu_get_tex_mip_bias", 0},
    {"gpu_get_tex_mip_bias_ext", 1},
    {"gpu_get_tex_min_mip", 0},
    {"gpu_get_tex_min_mip_ext", 1},
    {"gpu_get_tex_max_mip", 0},
    {"gpu_get_tex_max_mip_ext", 1},
    {"gpu_get_tex_max_aniso", 0},
    {"gpu_get_tex_max_aniso_ext", 1},
    {"gpu_get_tex_mip_enable", 0},
    {"gpu_get_tex_mip_enable_ext", 1},
    {"gpu_push_state", 0},
    {"gpu_pop_state", 0},
    {"gpu_get_state", 0},
    {"gpu_set_state", 1},
    {"gpu_set_scissor", -1},
    {"gpu_get_scissor", 0},
    {"draw_light_define_ambient", 1},
    {"draw_light_define_direction", 5},
    {"draw_light_define_point", 6},
    {"draw_light_enable", 2},
    {"draw_set_lighting", 1},
    {"draw_light_get_ambient", 0},
    {"draw_light_get", 1},
    {"draw_get_lighting", 0},
};
// Adding or dropping a row stops the build until the number is changed too. Only the count is
// checked: a misspelt or repeated name still compiles.
static_assert(sizeof k3DOrder / sizeof k3DOrder[0] == 127, "the 3D group registers 127 entries");

// Searches the matrix, gpu state and light tables in that order and returns the first match, so a
// name present in two tables resolves to the earlier one. Each table must end with an entry whose
// name is null, which is what stops the inner loop.
BuiltinFunction* Find3D(const char* name) {
    for (const Builtin3D* table : {kMatrixBuiltins, kGPUStateBuiltins, kLightBuiltins})
        for (const Builtin3D* b = table; b->name; ++b)
            if (std::strcmp(b->name, name) == 0)
                return b->function;
    // Null tells Init3DFunctions to leave the name out.
    return nullptr;
}

} // namespace

void Init3DFunctions() {
    // A row without a function is passed over silently, so fewer than 127 names may be registered;
    // a name missing from scripts can be traced to a spelling that differs between the list and
    // its table.
    for (const Entry3D& e : k3DOrder)
        if (BuiltinFunction* f = Find3D(e.name))
            Function_Add(e.name, f, e.argCount);
    // Runs whether or not every row found its function.
    MatrixStack_Init();
}
