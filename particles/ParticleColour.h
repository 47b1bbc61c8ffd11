#pragma once
// The colour arithmetic particles use (the blend of two colours, colours from hue, saturation and value) is the
// drawing's own.
#include "sprites/Colour.h"
