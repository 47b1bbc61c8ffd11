#pragma once
// The FX built-ins (fx_create, fx_get_*/fx_set_*, layer_set_fx, layer_get_fx, layer_clear_fx, layer_enable_fx,
// layer_fx_is_enabled), registered within the "Resource.." group.
void FX_RegisterBuiltins();
