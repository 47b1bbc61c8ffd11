#pragma once
// The skeleton operations the layers below reach through their hook records: the instances' skeleton poses (into
// the record given) and the sprites' skeleton sprites (g_SkeletonSpriteHooks).
struct InstanceHooks;

void SkeletonHooks_Fill(InstanceHooks* hooks);
