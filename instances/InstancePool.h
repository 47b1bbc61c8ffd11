#pragma once
// The memory of instances: fixed-size slots in chunks, each new instance taking the lowest free slot of the
// lowest chunk that has one. Instances made one after another, as a room's are, sit one after another in memory,
// so a frame's walks over them in creation order go forward through memory; a slot freed by a destroy is taken
// again before the pool grows, so a game that makes and destroys instances every frame keeps the same chunks.
// Each slot places its instance so that the bytes the frame's walks read (kInstanceWalkBytes from the object
// kind) fill whole cache lines.
//
//   void* p = InstancePool_Alloc();   // CInstance::operator new
//   InstancePool_Free(p);             // CInstance::operator delete, on any thread
#include <cstddef>
#include <cstdint>

// Memory for one instance (aligned as an instance needs); throws std::bad_alloc when no chunk can be had.
void* InstancePool_Alloc();
// Gives an instance's memory back; null is ignored. Safe on the collector's free thread.
void InstancePool_Free(void* p);

struct InstancePoolStats {
    int32_t chunks;  // chunks held
    int32_t inUse;   // slots holding an instance
    int32_t free;    // slots of the held chunks waiting for one
};
InstancePoolStats InstancePool_Stats();
