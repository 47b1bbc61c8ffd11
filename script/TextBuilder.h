#pragma once
// Small formatting helpers over the growable text buffer of the script runtime.
#include <cstdint>

#include "script/StringBuilder.h"

namespace TextBuilder {

// Appends the decimal digits of value (a leading '-' when negative) and returns the builder.
StringBuilder* AppendInt(StringBuilder* builder, int32_t value);

}  // namespace TextBuilder
