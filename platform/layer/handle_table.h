// The layer's objects behind the handles, kept in one table whose handles are checked, so a bad
// or stale handle fails the call instead of crashing.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace layer {

enum class ObjectType : std::uint8_t { Free, Window, Dc, Bitmap, Brush, Pen, Font, Icon };

struct Object {
  virtual ~Object() = default;
  ObjectType type = ObjectType::Free;
  bool stock = false;  // stock objects are never deleted
};

// The handle table.
void* AddObject(std::unique_ptr<Object> object);
Object* FindObject(const void* handle, ObjectType type);
void RemoveObject(const void* handle);
void ForEachObject(ObjectType type, void (*visit)(void* handle, Object* object, void* context),
                   void* context);
void ResetObjects();
// Whether `handle` comes after `other` in the order of ForEachObject.
bool ComesAfter(const void* handle, const void* other);

// A new object in the handle table; null (and a null handle) when memory is short, so that a
// failed allocation is a failed call and never an exception out of it.
template <typename T>
T* MakeObject(ObjectType type, void** handle) {
  *handle = nullptr;
  std::unique_ptr<T> object(new (std::nothrow) T);
  if (!object) return nullptr;
  object->type = type;
  T* raw = object.get();
  try {
    *handle = AddObject(std::move(object));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return raw;
}

// The first object of `type`, in handle order, for which `test(handle, object)` holds, or null.
// No list is made, so a search costs nothing but the walk; `test` creates and destroys nothing.
template <typename T, typename Test>
void* FirstObjectWhere(ObjectType type, Test test) {
  struct Search {
    Test* test;
    void* found;
  } search{&test, nullptr};
  ForEachObject(
      type,
      [](void* handle, Object* object, void* context) {
        auto* state = static_cast<Search*>(context);
        if (state->found == nullptr && (*state->test)(handle, *static_cast<T*>(object))) {
          state->found = handle;
        }
      },
      &search);
  return search.found;
}

}  // namespace layer
