// Reading compiled Windows resources (.res): the record list, string tables, classic dialog
// templates and icon groups. Every parser works on memory, checks every length against the bytes
// it was given, and answers false with a one-line reason for malformed or truncated input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace layer {
namespace resources {

// Resource types by their ordinals.
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeDialog = 5;
constexpr std::uint16_t kTypeString = 6;
constexpr std::uint16_t kTypeGroupIcon = 14;

// Class ordinals of the system's controls in dialog templates.
constexpr std::uint16_t kClassButton = 0x0080;
constexpr std::uint16_t kClassStatic = 0x0082;

// A resource type or name, a class, a menu or a control text: either a 16-bit ordinal or a
// UTF-16 string. An empty string with no ordinal is "none".
struct NameOrOrdinal {
  bool isOrdinal = false;
  std::uint16_t ordinal = 0;
  std::u16string name;

  bool IsNone() const { return !isOrdinal && name.empty(); }
  bool IsOrdinal(std::uint16_t value) const { return isOrdinal && ordinal == value; }
};

// One record of a .res file. `data` points into the bytes that were parsed.
struct ResourceEntry {
  NameOrOrdinal type;
  NameOrOrdinal name;
  std::uint32_t dataVersion = 0;
  std::uint16_t memoryFlags = 0;
  std::uint16_t languageId = 0;
  std::uint32_t version = 0;
  std::uint32_t characteristics = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// All records of a .res file in file order, without the empty record that opens it.
bool ParseResourceFile(const std::uint8_t* data, std::size_t size,
                       std::vector<ResourceEntry>& entries, std::string& error);

// The first record of that type and ordinal name, in any language; null when there is none.
const ResourceEntry* FindResource(const std::vector<ResourceEntry>& entries, std::uint16_t type,
                                  std::uint16_t id);
// The same with a string name, compared without regard to ASCII case.
const ResourceEntry* FindResource(const std::vector<ResourceEntry>& entries, std::uint16_t type,
                                  const std::u16string& name);

// A string table block: the 16 strings with the identifiers (block - 1) * 16 to (block - 1) * 16
// + 15, where block is the record's ordinal name. A missing string is empty.
struct StringBlock {
  std::array<std::u16string, 16> strings;
};
bool ParseStringBlock(const std::uint8_t* data, std::size_t size, StringBlock& block,
                      std::string& error);
// The block that holds string `id`, and its place in it.
inline std::uint16_t StringBlockOf(unsigned id) {
  return static_cast<std::uint16_t>(id / 16 + 1);
}
inline unsigned StringIndexOf(unsigned id) {
  return id % 16;
}

// A classic dialog template (not the extended form) and its controls.
struct DialogItem {
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::uint16_t id = 0;
  NameOrOrdinal windowClass;
  NameOrOrdinal title;
  std::vector<std::uint8_t> creationData;
};

struct DialogTemplate {
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;  // none: the system's dialog class
  std::u16string title;
  bool hasFont = false;  // DS_SETFONT
  std::uint16_t pointSize = 0;
  std::u16string faceName;
  std::vector<DialogItem> items;
};
bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& dialog,
                         std::string& error);

// An icon group: the directory of the images of one icon.
struct IconGroupEntry {
  std::uint8_t width = 0, height = 0;  // 0 means 256
  std::uint8_t colourCount = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t bytesInResource = 0;
  std::uint16_t iconId = 0;
};
struct IconGroup {
  std::uint16_t reserved = 0;
  std::uint16_t type = 0;  // 1: icon
  std::vector<IconGroupEntry> entries;
};
bool ParseIconGroup(const std::uint8_t* data, std::size_t size, IconGroup& group,
                    std::string& error);

// The header of one icon image: a BITMAPINFOHEADER whose height covers colour image and mask.
struct IconImage {
  std::int32_t width = 0, height = 0;
  std::uint16_t planes = 0, bitCount = 0;
  std::uint32_t compression = 0, imageSize = 0;
  std::size_t paletteEntries = 0;
};
bool ParseIconImage(const std::uint8_t* data, std::size_t size, IconImage& image,
                    std::string& error);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::u16string& text);

// The program's own resources, compiled from its resource script and linked into the program.
struct ResourceBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
ResourceBytes ProgramResourceBytes();
// The program's resources, parsed once; false with the reason when they are malformed.
bool ProgramResources(const std::vector<ResourceEntry>*& entries, std::string& error);

}  // namespace resources
}  // namespace layer
