#pragma once
// Built-in registrar of the "Interaction.." group (keyboard, mouse, virtual keys).

void InitInteractionFunctions();
