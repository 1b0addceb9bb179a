// The program's own resources: the embedded compiled resource script, parsed once, and what the
// Win32 calls find in it.
#include "platform/layer/program_resources.h"

#include <cstdint>

#include "platform/layer/layer.h"
#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"

namespace layer {
namespace resources {

// The script is parsed on the first call only, and the outcome, failure included, is kept for
// later calls. `parsed` and `parseError` are declared before `ok` because its initializer fills
// them. `entries` points at static storage, so entries found in it stay usable after the call.
bool ProgramResources(const std::vector<ResourceEntry>*& entries, std::string& error) {
  static std::vector<ResourceEntry> parsed;
  static std::string parseError;
  static const bool ok = [] {
    const ResourceBytes bytes = ProgramResourceBytes();
    return ParseResourceFile(bytes.data, bytes.size, parsed, parseError);
  }();
  entries = &parsed;
  if (!ok) error = "the program's resources: " + parseError;
  return ok;
}

// Null with `error` untouched means that the entry is absent; `error` is written only when the
// resources failed to parse.
const ResourceEntry* FindProgramResource(std::uint16_t type, LPCSTR name, std::string& error) {
  const std::vector<ResourceEntry>* entries = nullptr;
  if (!ProgramResources(entries, error)) return nullptr;
  const ResourceEntry* entry = nullptr;
  // A name can be a small integer carried in the pointer, so this is tested before anything reads
  // it as text.
  if (IS_INTRESOURCE(name)) {
    const auto id = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name));
    entry = FindResource(*entries, type, id);
  } else {
    std::u16string wide;
    for (const char* c = name; *c != '\0'; ++c) {
      // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen
      // to 0xFFE9 and match nothing.
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    }
    entry = FindResource(*entries, type, wide);
  }
  return entry;
}

// For messages: id 101 gives 101, while a textual name comes out in quotes.
std::string ResourceNameText(LPCSTR name) {
  if (IS_INTRESOURCE(name)) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(name) & 0xFFFFu);
  }
  return std::string("\"") + name + "\"";
}

}  // namespace resources

namespace {

// The group's image for a 32-pixel icon, or else its first; false when the group or the image
// that it names is missing or malformed.
bool ReadIcon(const resources::ResourceEntry& groupEntry, Icon& icon) {
  resources::IconGroup group;
  std::string error;
  if (!resources::ParseIconGroup(groupEntry.data, groupEntry.size, group, error) ||
      group.entries.empty()) {
    return false;
  }
  const resources::IconGroupEntry* chosen = &group.entries.front();
  for (const resources::IconGroupEntry& entry : group.entries) {
    if (entry.width == 32 && entry.height == 32) {
      chosen = &entry;
      break;
    }
  }
  // The group entry carries only the image's id; the image itself is a separate resource.
  const resources::ResourceEntry* imageEntry =
      resources::FindProgramResource(resources::kTypeIcon, MAKEINTRESOURCE(chosen->iconId), error);
  resources::IconImage image;
  if (imageEntry == nullptr ||
      !resources::ParseIconImage(imageEntry->data, imageEntry->size, image, error)) {
    return false;
  }
  // This pointer is the key by which LoadProgramIcon recognises an icon that it has already
  // loaded.
  icon.group = groupEntry.data;
  icon.width = image.width;
  // A stored height of 64 gives a 32-pixel icon.
  icon.height = image.height / 2;  // the height covers the colour image and the mask
  icon.bitsPerPixel = image.bitCount;
  return true;
}

}  // namespace

HICON LoadProgramIcon(HINSTANCE instance, LPCSTR name) {
  if (instance != ProgramInstance() || name == nullptr) return nullptr;
  std::string error;
  const resources::ResourceEntry* group =
      resources::FindProgramResource(resources::kTypeGroupIcon, name, error);
  if (group == nullptr) return nullptr;
  // A repeated load of the same group returns the existing handle, so no second object is made.
  if (void* loaded = FirstObjectWhere<Icon>(
          ObjectType::Icon, [group](void*, Icon& icon) { return icon.group == group->data; })) {
    return static_cast<HICON>(loaded);
  }
  // Filled in a local first, so a malformed icon never takes a place in the handle table.
  Icon icon;
  // The final copy into the table's object overwrites its type too; left unset here, it would turn
  // back to Free.
  icon.type = ObjectType::Icon;
  if (!ReadIcon(*group, icon)) return nullptr;
  void* handle = nullptr;
  Icon* made = MakeObject<Icon>(ObjectType::Icon, &handle);
  if (made == nullptr) return nullptr;
  *made = icon;
  return static_cast<HICON>(handle);
}

}  // namespace layer
