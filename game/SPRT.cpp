/*
 * Joins the sprite table to the rest of the game: the registered reader fills it when the data
 * file's chunks are walked, the hooks let the room drawing reach the instance and cursor drawing,
 * and the reset empties it.
 */
#include "game/SPRT.h"

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "game/Frame.h"
#include "game/GlobalVariables.h"
#include "sprites/LayerElementDraw.h"

#include "graphics/DataChunk.h"
#include "graphics/GR_Draw.h"
#include "input/InputState.h"
#include "rooms/RoomDraw.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

namespace {

bool SPRT_Load(const ChunkView& c) {
    GR_ReadError error;
    const GR_DataChunk chunk{g_GameFile.base, g_GameFile.size, c.data, c.size};
    if (Sprite_Load(chunk, &error))
        return true;
    // The text goes through %s, so a percent sign in it is not read as a format.
    GameData_Fail("%s", error.text.c_str());
    return false;
}

// The cursor sprite over everything, at the raw mouse position in window pixels: a view whose origin is the
// window's top-left corner, sprite culling off while it draws.
void DrawCursor(int32_t windowWidth, int32_t windowHeight) {
    const int32_t index = g_GameStatus.cursorSprite;
    if (!Sprite_Exists(index))
        return;
    CSprite* sprite = Sprite_Data(index);
    if (!sprite)
        return;
    if (GR_D3D_Device) {
        Matrix view;
        Matrix_Identity(&view);
        // The view is moved by minus half the window: at 800 by 600 the offsets are -400 and -300,
        // so pixel (400, 300) lands on the view's axis.
        view(3, 0) = float(-windowWidth) * 0.5f;
        view(3, 1) = float(-windowHeight) * 0.5f;
        view(3, 2) = 16000;
        GR_D3D_SetMatrix(kMatrix_View, &view);
    }
    // The flag is shared drawing state, so the old value is put back for the draws that follow.
    const uint8_t culling = g_DrawState.spriteCullingOff;
    g_DrawState.spriteCullingOff = 1;
    sprite->DrawExt(float(g_DrawnFrames), float(g_InputState.deviceX[0]), float(g_InputState.deviceY[0]), 1, 1, 0,
                    0xFFFFFF, 1);
    g_DrawState.spriteCullingOff = culling;
}

} // namespace

void Sprite_RegisterChunk() {
    GameData_RegisterChunk("SPRT", SPRT_Load);
}

void Sprite_InstallHooks() {
    g_RoomDrawHooks.drawInstanceSprite = Sprite_DrawInstanceDefault;
    g_RoomDrawHooks.drawCursor = DrawCursor;
    LayerElementDraw_InstallHooks();
}

void Sprite_ResetChunk() {
    Sprite_FreeAll();
}
