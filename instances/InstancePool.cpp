#include "instances/InstancePool.h"

#include "core/SlotPool.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kKindOffset = offsetof(CInstance, objectKind);
#pragma GCC diagnostic pop
// Where an instance starts in its slot: its object kind at the start of a cache line, so that the bytes the frame's
// walks read fill whole lines, and room in front of it for the slot's chunk pointer.
constexpr size_t kInstanceOffset = SlotPool::OffsetPlacingAtLine(kKindOffset);
static_assert(alignof(CInstance) <= alignof(void*) && kInstanceOffset % alignof(CInstance) == 0,
              "an instance is aligned in its slot");
static_assert(kKindOffset + kInstanceWalkBytes <= sizeof(CInstance), "the walked bytes lie inside the instance");
static_assert((kInstanceOffset + sizeof(CInstance) + 31) / 32 * 32 % SlotPool::kLine == 0,
              "every slot starts where the first does in its cache line");

constinit SlotPool s_instances(sizeof(CInstance), kInstanceOffset);

}  // namespace

void* InstancePool_Alloc() { return s_instances.Alloc(); }
void InstancePool_Free(void* p) { s_instances.Free(p); }
SlotPoolStats InstancePool_Stats() { return s_instances.Stats(); }
