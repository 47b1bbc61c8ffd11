#pragma once
// Built-in registrar of the "Graphic.." group (drawing, sprites, fonts).

void InitGraphicFunctions();
