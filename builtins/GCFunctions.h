#pragma once
// The collector built-ins (registered in the "Misc.." group): gc_collect, gc_enable, gc_is_enabled,
// gc_get_stats, gc_target_frame_time and gc_get_target_frame_time set the collector's switches and read its
// counters.

void GCFunctions_Register();
