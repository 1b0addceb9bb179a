// Reading compiled Windows resources: every read goes through a cursor that knows its end.
#include "platform/layer/resources.h"

#include <limits>

namespace layer {
namespace resources {
namespace {

// A little-endian reader over [begin, end) that fails instead of reading past the end. Offsets
// are counted from `begin`, which is where alignment is measured from.
class Cursor {
 public:
  // The bytes are borrowed, so they must outlive the cursor. Every move is checked against Left()
  // first, which keeps offset_ at or below size_ and the subtraction in Left() from wrapping.
  Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Offset() const { return offset_; }
  std::size_t Left() const { return size_ - offset_; }
  const std::uint8_t* Here() const { return data_ + offset_; }

  // Comparing with what is left, rather than adding first, keeps a huge count from overflowing the
  // offset. A refused skip moves nothing.
  bool Skip(std::size_t count) {
    if (count > Left()) return false;
    offset_ += count;
    return true;
  }
  // To the next multiple of four from the start. At the very end a missing pad is accepted.
  bool AlignToDword(bool padOptionalAtEnd) {
    // Offset 6 gives a pad of 2; at offset 8 the inner term is 4, which the outer remainder turns
    // into 0.
    const std::size_t pad = (4 - offset_ % 4) % 4;
    if (pad > Left()) {
      if (padOptionalAtEnd) {
        // Moving to the end leaves nothing to read, so the record loop of ParseResourceFile stops
        // here.
        offset_ = size_;
        return true;
      }
      return false;
    }
    offset_ += pad;
    return true;
  }
  bool Word(std::uint16_t& value) {
    if (Left() < 2) return false;
    // Built from single bytes, so neither the host's byte order nor the address matters: 34 12
    // reads as 0x1234.
    value = static_cast<std::uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
    offset_ += 2;
    return true;
  }
  bool Short(std::int16_t& value) {
    std::uint16_t raw = 0;
    if (!Word(raw)) return false;
    value = static_cast<std::int16_t>(raw);
    return true;
  }
  bool Dword(std::uint32_t& value) {
    std::uint16_t low = 0, high = 0;
    // All four bytes are asked for up front, so a failure consumes nothing. The low word must be
    // read first.
    if (Left() < 4 || !Word(low) || !Word(high)) return false;
    value = static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16;
    return true;
  }
  bool Byte(std::uint8_t& value) {
    if (Left() < 1) return false;
    value = data_[offset_++];
    return true;
  }
  // A zero-terminated UTF-16 string; the terminator is consumed.
  bool String(std::u16string& text) {
    text.clear();
    // Each pass consumes two bytes or fails, so the loop ends. After a failure `text` holds the
    // units read so far.
    for (;;) {
      std::uint16_t unit = 0;
      if (!Word(unit)) return false;
      if (unit == 0) return true;
      text.push_back(static_cast<char16_t>(unit));
    }
  }
  // 0x0000: none; 0xFFFF and a word: an ordinal; else a zero-terminated string.
  bool NameOrOrdinalField(NameOrOrdinal& field) {
    field = NameOrOrdinal{};
    if (Left() < 2) return false;
    // Only a peek: unless it is the ordinal mark, this word is the string's first unit and String
    // must still read it. A leading 0 thus gives an empty name, which is "none".
    const std::uint16_t first =
        static_cast<std::uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
    if (first == 0xFFFF) {
      offset_ += 2;
      field.isOrdinal = true;
      // The bytes FF FF 80 00 give ordinal 0x0080, a button as a window class. The mark without
      // its word fails.
      return Word(field.ordinal);
    }
    return String(field.name);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// The false result lets a parser set its reason and leave in one statement.
bool Fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

// Letters outside a to z stay as they are, so accented ones must match exactly.
char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Two dwords and five words: 8 + 10 = 18. A control's fixed part has the same size, with its id in
// place of the count.
constexpr std::size_t kDialogHeaderSize = 18;  // style, exStyle, count, x, y, cx, cy
constexpr std::size_t kIconGroupEntrySize = 14;
constexpr std::size_t kBitmapInfoHeaderSize = 40;

// Reads one control and leaves the cursor just behind its creation data, where the next call
// aligns again. On failure the item may be partly filled.
bool ParseItem(Cursor& cursor, DialogItem& item, std::size_t index, std::string& error) {
  const std::string which = "control " + std::to_string(index + 1);
  // The cursor spans the whole template, so the boundary is counted from the template's start and
  // not from a memory address.
  if (!cursor.AlignToDword(false)) return Fail(error, which + ": truncated before its start");
  if (!cursor.Dword(item.style) || !cursor.Dword(item.exStyle) || !cursor.Short(item.x) ||
      !cursor.Short(item.y) || !cursor.Short(item.cx) || !cursor.Short(item.cy) ||
      !cursor.Word(item.id)) {
    return Fail(error, which + ": truncated header");
  }
  if (!cursor.NameOrOrdinalField(item.windowClass)) return Fail(error, which + ": truncated class");
  // Unlike the dialog itself, a control has no default class to fall back on. An absent text is
  // accepted.
  if (item.windowClass.IsNone()) return Fail(error, which + ": has no class");
  if (!cursor.NameOrOrdinalField(item.title)) return Fail(error, which + ": truncated text");
  // The creation data: a word with the count of bytes that follow it.
  std::uint16_t extra = 0;
  if (!cursor.Word(extra)) return Fail(error, which + ": truncated creation data size");
  // This check makes the range copied below valid and the skip after it certain to succeed.
  if (extra > cursor.Left()) return Fail(error, which + ": truncated creation data");
  item.creationData.assign(cursor.Here(), cursor.Here() + extra);
  cursor.Skip(extra);
  return true;
}

}  // namespace

// The entries point into `data`, which must stay in place as long as they are used. After a
// failure `entries` still holds the records read before the bad one.
bool ParseResourceFile(const std::uint8_t* data, std::size_t size,
                       std::vector<ResourceEntry>& entries, std::string& error) {
  entries.clear();
  // Null with size 0 passes here and ends as an empty file below.
  if (data == nullptr && size != 0) return Fail(error, "no resource data");
  Cursor file(data, size);
  std::size_t record = 0;
  bool first = true;
  while (file.Left() > 0) {
    // The opening empty record counts too, so the first real resource is record 2 in messages.
    ++record;
    const std::string which = "resource record " + std::to_string(record);
    const std::size_t start = file.Offset();
    std::uint32_t dataSize = 0, headerSize = 0;
    if (!file.Dword(dataSize) || !file.Dword(headerSize)) {
      return Fail(error, which + ": truncated header");
    }
    // The lower bound keeps `headerSize - 8` from wrapping; the upper one keeps the header's own
    // cursor inside the file.
    if (headerSize < 8 || headerSize > size - start) {
      return Fail(error,
                  which + ": header size " + std::to_string(headerSize) + " does not fit the file");
    }
    // The rest of the header is read within its own declared size.
    Cursor header(data + start, headerSize);
    // The two sizes were read already but belong to the header, so its alignment is still measured
    // from the record's start.
    header.Skip(8);
    ResourceEntry entry;
    if (!header.NameOrOrdinalField(entry.type) || !header.NameOrOrdinalField(entry.name) ||
        !header.AlignToDword(false) || !header.Dword(entry.dataVersion) ||
        !header.Word(entry.memoryFlags) || !header.Word(entry.languageId) ||
        !header.Dword(entry.version) || !header.Dword(entry.characteristics)) {
      return Fail(error, which + ": header shorter than its fields");
    }
    // With ordinal type and name the header takes 8 + 4 + 4 + 16 = 32 bytes; a declared size of 36
    // would be refused here.
    if (header.Left() != 0) return Fail(error, which + ": header size disagrees with its fields");
    // `file` stands behind the two sizes already, hence the 8 less.
    if (!file.Skip(headerSize - 8)) return Fail(error, which + ": truncated header");
    if (dataSize > file.Left()) {
      return Fail(error, which + ": data of " + std::to_string(dataSize) +
                             " bytes runs past the end of the file");
    }
    // Taken before the skip, while the cursor still stands at the first data byte.
    entry.data = file.Here();
    entry.size = dataSize;
    file.Skip(dataSize);
    // Five bytes of data are followed by three of padding, which the last record may lack.
    file.AlignToDword(true);
    if (first) {
      // A .res file opens with an empty record that marks it as 32-bit.
      if (dataSize != 0 || !entry.type.IsOrdinal(0) || !entry.name.IsOrdinal(0)) {
        return Fail(error, "not a 32-bit resource file: it does not open with the empty record");
      }
      first = false;
      continue;
    }
    entries.push_back(entry);
  }
  // Still set only when the loop never ran, since the first record either clears it or fails.
  if (first) return Fail(error, "empty resource file");
  return true;
}

// The result points into `entries` and is good only until that vector changes.
const ResourceEntry* FindResource(const std::vector<ResourceEntry>& entries, std::uint16_t type,
                                  std::uint16_t id) {
  for (const ResourceEntry& entry : entries) {
    if (entry.type.IsOrdinal(type) && entry.name.IsOrdinal(id)) return &entry;
  }
  return nullptr;
}

const ResourceEntry* FindResource(const std::vector<ResourceEntry>& entries, std::uint16_t type,
                                  const std::u16string& name) {
  for (const ResourceEntry& entry : entries) {
    // An ordinal entry has an empty string name, so without the isOrdinal test a search for an
    // empty name would match it.
    if (entry.type.IsOrdinal(type) && !entry.name.isOrdinal && SameName(entry.name.name, name)) {
      return &entry;
    }
  }
  return nullptr;
}

bool ParseStringBlock(const std::uint8_t* data, std::size_t size, StringBlock& block,
                      std::string& error) {
  block = StringBlock{};
  if (data == nullptr && size != 0) return Fail(error, "no string table data");
  Cursor cursor(data, size);
  // The strings lie one after another, each a length word and that many units without a
  // terminator. A length of 0 leaves the string empty, and bytes after the sixteenth are not
  // looked at.
  for (std::size_t index = 0; index < block.strings.size(); ++index) {
    std::uint16_t length = 0;
    if (!cursor.Word(length)) {
      return Fail(error, "string table block truncated at string " + std::to_string(index));
    }
    // The length counts units, so it is doubled for bytes. Having passed this, the reads below
    // cannot fail and their results go unchecked.
    if (std::size_t{length} * 2 > cursor.Left()) {
      return Fail(error, "string " + std::to_string(index) + " of the block runs past its end");
    }
    std::u16string& text = block.strings[index];
    text.resize(length);
    for (std::uint16_t unit = 0; unit < length; ++unit) {
      std::uint16_t value = 0;
      cursor.Word(value);
      text[unit] = static_cast<char16_t>(value);
    }
  }
  return true;
}

bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& dialog,
                         std::string& error) {
  dialog = DialogTemplate{};
  // These 18 bytes cover the fixed fields up to cy, which is why those reads are not checked one
  // by one.
  if (data == nullptr || size < kDialogHeaderSize) {
    return Fail(error, "dialog template shorter than its header");
  }
  Cursor cursor(data, size);
  std::uint16_t count = 0;
  cursor.Dword(dialog.style);
  cursor.Dword(dialog.exStyle);
  // The extended form starts with the words 1 and 0xFFFF where the style is.
  if (dialog.style == 0xFFFF0001u) return Fail(error, "extended dialog templates are not read");
  cursor.Word(count);
  cursor.Short(dialog.x);
  cursor.Short(dialog.y);
  cursor.Short(dialog.cx);
  cursor.Short(dialog.cy);
  if (!cursor.NameOrOrdinalField(dialog.menu))
    return Fail(error, "dialog template: truncated menu");
  if (!cursor.NameOrOrdinalField(dialog.windowClass)) {
    return Fail(error, "dialog template: truncated class");
  }
  // The caption is a plain string: 0xFFFF has no special meaning here, unlike in the menu and
  // class fields.
  if (!cursor.String(dialog.title)) return Fail(error, "dialog template: truncated caption");
  constexpr std::uint32_t kSetFont = 0x40;
  // The font fields are present only with this style bit. Reading them without it would consume
  // the start of the first control.
  if ((dialog.style & kSetFont) != 0) {
    dialog.hasFont = true;
    if (!cursor.Word(dialog.pointSize)) return Fail(error, "dialog template: truncated font size");
    if (!cursor.String(dialog.faceName)) return Fail(error, "dialog template: truncated font name");
  }
  // Each control takes at least its header and three words; a count beyond that is a lie.
  const std::size_t smallestItem = kDialogHeaderSize + 6;
  // With 100 bytes left and 24 for the smallest control, up to 5 pass. This rough bound keeps the
  // resize below in proportion to the data; ParseItem finds the exact shortfall.
  if (std::size_t{count} > cursor.Left() / smallestItem + 1) {
    return Fail(error,
                "dialog template: " + std::to_string(count) + " controls cannot fit in its size");
  }
  dialog.items.resize(count);
  for (std::size_t index = 0; index < count; ++index) {
    if (!ParseItem(cursor, dialog.items[index], index, error)) {
      // ParseItem names the control, giving for example "dialog template: control 2: truncated
      // class".
      error = "dialog template: " + error;
      return false;
    }
  }
  return true;
}

bool ParseIconGroup(const std::uint8_t* data, std::size_t size, IconGroup& group,
                    std::string& error) {
  group = IconGroup{};
  if (data == nullptr) return Fail(error, "no icon group data");
  Cursor cursor(data, size);
  std::uint16_t count = 0;
  if (!cursor.Word(group.reserved) || !cursor.Word(group.type) || !cursor.Word(count)) {
    return Fail(error, "icon group shorter than its header");
  }
  if (group.reserved != 0) return Fail(error, "icon group: reserved word is not 0");
  if (group.type != 1) return Fail(error, "icon group: type is not 1 (icon)");
  // Three entries need 42 bytes. The check covers every read in the loop below, and a count of 0
  // passes with an empty list.
  if (std::size_t{count} * kIconGroupEntrySize > cursor.Left()) {
    return Fail(error, "icon group: " + std::to_string(count) + " entries run past its end");
  }
  group.entries.resize(count);
  // The reads follow the stored order, 14 bytes an entry. Width and height are kept raw, so a
  // stored 0 stays 0 for the caller to interpret.
  for (IconGroupEntry& entry : group.entries) {
    cursor.Byte(entry.width);
    cursor.Byte(entry.height);
    cursor.Byte(entry.colourCount);
    cursor.Byte(entry.reserved);
    cursor.Word(entry.planes);
    cursor.Word(entry.bitCount);
    cursor.Dword(entry.bytesInResource);
    cursor.Word(entry.iconId);
  }
  return true;
}

// Fills in the header's values and checks that palette and pixels fit; the pixels themselves are
// not copied.
bool ParseIconImage(const std::uint8_t* data, std::size_t size, IconImage& image,
                    std::string& error) {
  image = IconImage{};
  if (data == nullptr || size < kBitmapInfoHeaderSize) {
    return Fail(error, "icon image shorter than its bitmap header");
  }
  Cursor cursor(data, size);
  std::uint32_t headerSize = 0, width = 0, height = 0, coloursUsed = 0;
  // The reads down to the colour count take 36 bytes, within the 40 checked above.
  cursor.Dword(headerSize);
  cursor.Dword(width);
  cursor.Dword(height);
  cursor.Word(image.planes);
  cursor.Word(image.bitCount);
  cursor.Dword(image.compression);
  cursor.Dword(image.imageSize);
  cursor.Skip(8);  // pixels per metre
  cursor.Dword(coloursUsed);
  if (headerSize != kBitmapInfoHeaderSize) {
    return Fail(error, "icon image: bitmap header size is not 40");
  }
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  // The height counts colour image and mask together, so it must be even and may reach twice 256.
  // A negative height, a top-down bitmap, is refused as well.
  if (image.width <= 0 || image.width > 256 || image.height <= 0 || image.height > 512 ||
      image.height % 2 != 0) {
    return Fail(error, "icon image: size out of range");
  }
  if (image.planes != 1) return Fail(error, "icon image: planes is not 1");
  if (image.bitCount != 1 && image.bitCount != 4 && image.bitCount != 8 && image.bitCount != 24 &&
      image.bitCount != 32) {
    return Fail(error, "icon image: unsupported bits per pixel");
  }
  if (image.compression != 0) return Fail(error, "icon image: compressed images are not read");
  if (image.bitCount <= 8) {
    // The depth is 1, 4 or 8 here, so the shift gives 2, 16 or 256. A stored colour count of 0
    // means the full palette.
    const std::uint32_t most = 1u << image.bitCount;
    if (coloursUsed > most) return Fail(error, "icon image: more colours than its depth holds");
    image.paletteEntries = coloursUsed != 0 ? coloursUsed : most;
  }
  // Colour rows and mask rows are each padded to four bytes.
  const std::size_t rows = static_cast<std::size_t>(image.height / 2);
  const std::size_t colourStride =
      (static_cast<std::size_t>(image.width) * image.bitCount + 31) / 32 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(image.width) + 31) / 32 * 4;
  // A 32-pixel icon of 4 bits has height 64, so 32 rows, with strides of 16 and 4 bytes: 40 + 16 *
  // 4 + 32 * 20 = 744.
  const std::size_t needed =
      kBitmapInfoHeaderSize + image.paletteEntries * 4 + rows * (colourStride + maskStride);
  // Only a shortfall is an error; bytes beyond the needed ones are accepted.
  if (needed > size) return Fail(error, "icon image: pixels run past its end");
  return true;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // The length test comes before the look at the next unit, so a high surrogate at the very end
    // is treated as unpaired.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // step of `i` then passes over the low half.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // Only the unpaired unit is replaced; the one after it is decoded in its own turn.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      // U+00E9 becomes C3 A9: the upper five bits go in the lead byte, the lower six in the one
      // after it.
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace resources
}  // namespace layer
