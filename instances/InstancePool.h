#pragma once
// The memory of instances: a slot pool (core/SlotPool.h), so that instances made one after another, as a room's
// are, sit one after another in memory, and the frame's walks over them in creation order go forward through
// memory. Each slot places its instance so that the bytes the walks read (kInstanceWalkBytes from the object kind)
// fill one cache line.
//
//   void* p = InstancePool_Alloc();   // CInstance::operator new
//   InstancePool_Free(p);             // CInstance::operator delete, on any thread (the collector's free thread)
#include "core/SlotPool.h"

// Memory for one instance; throws std::bad_alloc when no chunk can be had.
void* InstancePool_Alloc();
// Gives an instance's memory back; null is ignored.
void InstancePool_Free(void* p);
SlotPoolStats InstancePool_Stats();
