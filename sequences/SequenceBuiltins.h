#pragma once
// The sequence and animation-curve built-ins, registered by the "Resource.." group in its order.

void SequenceFunctions_Register();
