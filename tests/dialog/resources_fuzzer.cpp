// A libFuzzer target for the resource reader: any bytes as a .res file, and each resource found
// in it read by the parser of its type. Built with Clang only (see this folder's CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/layer/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace layer::resources;
  std::vector<ResourceEntry> entries;
  std::string error;
  if (!ParseResourceFile(data, size, entries, error)) return 0;
  for (const ResourceEntry& entry : entries) {
    // Each resource on its own, in a buffer of exactly its size.
    const std::vector<std::uint8_t> bytes(entry.data, entry.data + entry.size);
    if (entry.type.IsOrdinal(kTypeDialog)) {
      DialogTemplate dialog;
      if (ParseDialogTemplate(bytes.data(), bytes.size(), dialog, error)) {
        for (const DialogItem& item : dialog.items) (void)ToUtf8(item.title.name);
      }
    } else if (entry.type.IsOrdinal(kTypeString)) {
      StringBlock block;
      if (ParseStringBlock(bytes.data(), bytes.size(), block, error)) {
        for (const std::u16string& text : block.strings) (void)ToUtf8(text);
      }
    } else if (entry.type.IsOrdinal(kTypeGroupIcon)) {
      IconGroup group;
      ParseIconGroup(bytes.data(), bytes.size(), group, error);
    } else if (entry.type.IsOrdinal(kTypeIcon)) {
      IconImage image;
      ParseIconImage(bytes.data(), bytes.size(), image, error);
    }
  }
  return 0;
}
