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
// walks read lie in that line, and room in front of it for the slot's chunk pointer.
constexpr size_t kInstanceOffset = SlotPool::OffsetPlacingAtLine(kKindOffset);
static_assert(alignof(CInstance) <= alignof(void*) && kInstanceOffset % alignof(CInstance) == 0,
              "an instance is aligned in its slot");
static_assert(kKindOffset + kInstanceWalkBytes <= sizeof(CInstance), "the walked bytes lie inside the instance");
// Slots of whole cache lines, so that every slot starts where the first does in its line: the block is given the
// room left up to the slot's end.
constexpr size_t kSlotBytes =
    (kInstanceOffset + sizeof(CInstance) + SlotPool::kLine - 1) / SlotPool::kLine * SlotPool::kLine;
constexpr size_t kBlockBytes = kSlotBytes - kInstanceOffset;
static_assert((kInstanceOffset + kBlockBytes + 31) / 32 * 32 == kSlotBytes, "the pool makes slots of that size");

constinit SlotPool s_instances(kBlockBytes, kInstanceOffset);

}  // namespace

void* InstancePool_Alloc() { return s_instances.Alloc(); }
void InstancePool_Free(void* p) { s_instances.Free(p); }
SlotPoolStats InstancePool_Stats() { return s_instances.Stats(); }
