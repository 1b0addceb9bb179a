// Fuzz target: our reader of compiled resources. The input is read as a whole .res file, each of
// its records by the parser of its type, and also as each kind of record on its own, so that the
// record parsers are reached without a valid file around them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/layer/resources.h"

namespace {

using namespace layer::resources;

// Every parser on `bytes` (a buffer of exactly their size, so a read past it is caught), as the
// record `type`; 0: as every type.
void ParseAs(std::uint16_t type, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (type == 0 || type == kTypeDialog) {
    DialogTemplate dialog;
    if (ParseDialogTemplate(bytes.data(), bytes.size(), dialog, error)) {
      (void)ToUtf8(dialog.title);
      (void)ToUtf8(dialog.faceName);
      for (const DialogItem& item : dialog.items) {
        (void)ToUtf8(item.title.name);
        if (item.creationData.size() > bytes.size()) std::abort();
      }
    } else if (error.empty()) {
      std::abort();
    }
  }
  if (type == 0 || type == kTypeString) {
    StringBlock block;
    if (ParseStringBlock(bytes.data(), bytes.size(), block, error)) {
      for (const std::u16string& text : block.strings) {
        if (text.size() * 2 > bytes.size()) std::abort();
        (void)ToUtf8(text);
      }
    } else if (error.empty()) {
      std::abort();
    }
  }
  if (type == 0 || type == kTypeGroupIcon) {
    IconGroup group;
    if (!ParseIconGroup(bytes.data(), bytes.size(), group, error) && error.empty()) std::abort();
    if (group.entries.size() * 14 > bytes.size()) std::abort();
  }
  if (type == 0 || type == kTypeIcon) {
    IconImage image;
    if (!ParseIconImage(bytes.data(), bytes.size(), image, error) && error.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> whole(data, data + size);
  ParseAs(0, whole);

  std::vector<ResourceEntry> entries;
  std::string error;
  if (!ParseResourceFile(whole.data(), whole.size(), entries, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const ResourceEntry& entry : entries) {
    // Each record's bytes lie inside the file.
    const std::uint8_t* end = whole.data() + whole.size();
    if (entry.data < whole.data() || entry.data > end ||
        entry.size > static_cast<std::size_t>(end - entry.data)) {
      std::abort();
    }
    if (entry.type.isOrdinal) {
      ParseAs(entry.type.ordinal, std::vector<std::uint8_t>(entry.data, entry.data + entry.size));
    }
  }
  (void)FindResource(entries, kTypeDialog, 2003);
  (void)FindResource(entries, kTypeString, StringBlockOf(1));
  (void)FindResource(entries, kTypeGroupIcon, u"ZORVAN");
  return 0;
}
