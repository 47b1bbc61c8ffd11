#pragma once
// The display and window built-ins of the "Graphic.." group (registered first in it).

void InitDisplayWindowFunctions();
