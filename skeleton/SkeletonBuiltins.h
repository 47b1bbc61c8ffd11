#pragma once
// Registers the skeleton built-ins (part of the "Graphic.." group).
void InitSkeletonFunctions();
