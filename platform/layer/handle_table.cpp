// The handle table: every handle names a slot and that slot's generation, so stale handles fail.
#include "platform/layer/handle_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace layer {
namespace {

struct Slot {
  std::unique_ptr<Object> object;
  std::uint16_t generation = 1;
};

// Never destroyed: static objects of the program (the frame buffers' wrappers) delete their
// GDI objects at exit, after every ordinary static of the layer may be gone.
std::vector<Slot>& Slots() {
  static auto* slots = new std::vector<Slot>;
  return *slots;
}
std::vector<std::size_t>& FreeSlots() {
  static auto* freeSlots = new std::vector<std::size_t>;
  return *freeSlots;
}

// A handle is the slot's index plus one in the upper bits and the slot's generation in the lower
// 16, so that no handle is below 0x10000 (where resource ordinals live) and none is reused soon.
void* HandleOf(std::size_t index) {
  const std::uintptr_t value =
      ((static_cast<std::uintptr_t>(index) + 1) << 16) | Slots()[index].generation;
  return reinterpret_cast<void*>(value);
}

bool Decode(const void* handle, std::size_t& index, std::uint16_t& generation) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < 0x10000) return false;
  index = (value >> 16) - 1;
  generation = static_cast<std::uint16_t>(value & 0xFFFF);
  return index < Slots().size();
}

// The slot's object, if `handle` still names it.
Slot* LiveSlot(const void* handle) {
  std::size_t index;
  std::uint16_t generation;
  if (!Decode(handle, index, generation)) return nullptr;
  Slot& slot = Slots()[index];
  if (slot.generation != generation || !slot.object) return nullptr;
  return &slot;
}

// Frees the slot's object; its handles go stale for good.
void Retire(Slot& slot, std::size_t index) {
  slot.object.reset();
  slot.generation = static_cast<std::uint16_t>(slot.generation + 1);
  if (slot.generation == 0) slot.generation = 1;
  FreeSlots().push_back(index);
}

}  // namespace

void* AddObject(std::unique_ptr<Object> object) {
  std::vector<Slot>& slots = Slots();
  std::size_t index;
  if (!FreeSlots().empty()) {
    index = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    // Room for every slot in the free list, so that removing an object never allocates.
    if (FreeSlots().capacity() <= slots.size()) FreeSlots().reserve(2 * slots.size() + 1);
    index = slots.size();
    slots.emplace_back();
  }
  slots[index].object = std::move(object);
  return HandleOf(index);
}

Object* FindObject(const void* handle, ObjectType type) {
  Slot* slot = LiveSlot(handle);
  if (slot == nullptr || slot->object->type != type) return nullptr;
  return slot->object.get();
}

void RemoveObject(const void* handle) {
  if (Slot* slot = LiveSlot(handle)) Retire(*slot, static_cast<std::size_t>(slot - Slots().data()));
}

// Frees every object; handles stay unique, so a stale one never names a later object.
void ResetObjects() {
  std::vector<Slot>& slots = Slots();
  FreeSlots().clear();
  for (std::size_t index = slots.size(); index-- > 0;) {
    if (slots[index].object) {
      Retire(slots[index], index);
    } else {
      FreeSlots().push_back(index);
    }
  }
}

bool ComesAfter(const void* handle, const void* other) {
  // The walk goes by slot, and the slot is the handle's upper bits.
  return (reinterpret_cast<std::uintptr_t>(handle) >> 16) >
         (reinterpret_cast<std::uintptr_t>(other) >> 16);
}

void ForEachObject(ObjectType type, void (*visit)(void* handle, Object* object, void* context),
                   void* context) {
  std::vector<Slot>& slots = Slots();
  for (std::size_t index = 0; index < slots.size(); ++index) {
    Object* object = slots[index].object.get();
    if (object == nullptr || object->type != type) continue;
    visit(HandleOf(index), object, context);
  }
}

}  // namespace layer
