#pragma once
// Built-in registrars of the camera and layer built-ins.

void InitCameraFunctions();
void InitLayerFunctions();
