#include "graphics/TextureLoadManager.h"

// No texture loads can be requested yet: nothing to apply.
void TextureLoadManager::Update() {}
