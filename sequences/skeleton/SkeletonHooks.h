#pragma once
// The skeleton operations the instances reach through their hook record.
struct InstanceHooks;

void SkeletonHooks_Fill(InstanceHooks* hooks);
