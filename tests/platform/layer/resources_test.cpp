// The resource reader: the program's own compiled resources, and malformed or truncated input
// that must be refused without reading past the bytes given.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/layer/resources.h"

namespace {

using namespace layer::resources;
using Bytes = std::vector<std::uint8_t>;

// Returns the list that ProgramResources points to, not a copy, so the tests can keep an entry
// found in it after the call that fetched it.
const std::vector<ResourceEntry>& Program() {
  const std::vector<ResourceEntry>* entries = nullptr;
  std::string error;
  EXPECT_TRUE(ProgramResources(entries, error)) << error;
  return *entries;
}

// Copies the data, so a test can change or cut the bytes and leave the program's own resource as
// it was. A missing entry fails the test and gives an empty vector; EXPECT is used since ASSERT
// cannot return a value.
Bytes BytesOf(const ResourceEntry* entry) {
  EXPECT_NE(entry, nullptr);
  if (entry == nullptr) return {};
  return Bytes(entry->data, entry->data + entry->size);
}

Bytes ProgramDialogBytes() {
  return BytesOf(FindResource(Program(), kTypeDialog, 2003));
}

// Widens char by char, which is right for ASCII alone, where each byte equals its UTF-16 unit.
std::u16string U16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Stores the low byte first, the order of the resource format: 0x7FFF becomes FF 7F. The at()
// calls throw if an offset lies outside the bytes, so a wrong offset in a test cannot write past
// them.
void PutWord(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
// The low word goes first as well, so 0xFFFF0001 is stored as 01 00 FF FF.
void PutDword(Bytes& bytes, std::size_t at, std::uint32_t value) {
  PutWord(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// ---------------------------------------------------------------------------------------------
// The program's resources: exactly one string, one dialog, one icon group and its one icon.

TEST(ProgramResources, HoldExactlyTheFourResourcesInEnglishUnitedStates) {
  const std::vector<ResourceEntry>& entries = Program();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_NE(FindResource(entries, kTypeString, 1), nullptr);
  EXPECT_NE(FindResource(entries, kTypeDialog, 2003), nullptr);
  EXPECT_NE(FindResource(entries, kTypeGroupIcon, 101), nullptr);
  EXPECT_NE(FindResource(entries, kTypeIcon, 1), nullptr);
  for (const ResourceEntry& entry : entries) EXPECT_EQ(entry.languageId, 0x0409);
}

TEST(ProgramResources, StringOneIsTheDescriptionAndTheOnlyString) {
  // Strings are stored in blocks of sixteen. A string's id picks the block by id / 16 + 1 and the
  // place in it by id % 16, so string 1 is at index 1 of block 1.
  const ResourceEntry* entry = FindResource(Program(), kTypeString, StringBlockOf(1));
  ASSERT_NE(entry, nullptr);
  StringBlock block;
  std::string error;
  ASSERT_TRUE(ParseStringBlock(entry->data, entry->size, block, error)) << error;
  // All sixteen places are checked, since unused ones are still present in a block, as empty
  // strings.
  for (unsigned index = 0; index < 16; ++index) {
    EXPECT_EQ(block.strings[index], index == StringIndexOf(1) ? u"Zorvan" : u"") << index;
  }
}

TEST(ProgramResources, DialogTemplateIsTheAboutBox) {
  const Bytes bytes = ProgramDialogBytes();
  DialogTemplate dialog;
  std::string error;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, error)) << error;
  EXPECT_EQ(dialog.style, 0x90C008C0u);
  EXPECT_EQ(dialog.exStyle, 0u);
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, 145);
  EXPECT_EQ(dialog.cy, 86);
  EXPECT_TRUE(dialog.menu.IsNone());
  EXPECT_TRUE(dialog.windowClass.IsNone());
  EXPECT_EQ(dialog.title, u"About");
  EXPECT_TRUE(dialog.hasFont);
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.faceName, u"MS Shell Dlg");
  // Fatal on purpose in the tests that go on to index the items; here it closes the check of the
  // header's fields.
  ASSERT_EQ(dialog.items.size(), 2u);
}

// One row of the table below, where what only names the control in a failure's message.
struct ExpectedItem {
  const char* what;
  std::uint16_t id;
  std::uint16_t classOrdinal;
  std::int16_t x, y, cx, cy;
  std::uint32_t style;
};

TEST(ProgramResources, DialogControlsComeInTemplateOrder) {
  const Bytes bytes = ProgramDialogBytes();
  DialogTemplate dialog;
  std::string error;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, error)) << error;
  ASSERT_EQ(dialog.items.size(), 2u);
  // The rows stand in the order of the template, as the loop compares by index. The id 65535 is -1
  // held in an unsigned word.
  const ExpectedItem expected[] = {
      {"OK button", 1, kClassButton, 88, 65, 50, 14, 0x50010001u},
      {"About text", 65535, kClassStatic, 7, 7, 131, 56, 0x50020000u},
  };
  for (std::size_t index = 0; index < 2; ++index) {
    SCOPED_TRACE(expected[index].what);
    const DialogItem& item = dialog.items[index];
    EXPECT_EQ(item.id, expected[index].id);
    EXPECT_TRUE(item.windowClass.IsOrdinal(expected[index].classOrdinal));
    EXPECT_EQ(item.x, expected[index].x);
    EXPECT_EQ(item.y, expected[index].y);
    EXPECT_EQ(item.cx, expected[index].cx);
    EXPECT_EQ(item.cy, expected[index].cy);
    EXPECT_EQ(item.style, expected[index].style);
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_TRUE(item.creationData.empty());
    // A title can be a number or text. Only when it is not an ordinal does name hold the text,
    // which the check of "OK" after the loop reads.
    EXPECT_FALSE(item.title.isOrdinal);
  }
  EXPECT_EQ(dialog.items[0].title.name, u"OK");
}

TEST(ProgramResources, AboutTextIsNameVersionEmptyLineAndTwoLinesOfNotice) {
  const Bytes bytes = ProgramDialogBytes();
  DialogTemplate dialog;
  std::string error;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, error)) << error;
  ASSERT_EQ(dialog.items.size(), 2u);
  const std::u16string text = dialog.items[1].title.name;
  const std::u16string opening = u"Zorvan Screen Saver v2.0\r\n\r\n";
  // Has to stop the test on a mismatch, because substr below throws if the text is shorter than
  // the opening.
  ASSERT_EQ(text.compare(0, opening.size(), opening), 0) << ToUtf8(text);
  const std::u16string notice = text.substr(opening.size());
  const std::size_t breakAt = notice.find(u"\r\n");
  // Also a guard for the line that takes the second part: npos + 2 would wrap round to 1 and give
  // a meaningless rest.
  ASSERT_NE(breakAt, std::u16string::npos) << "the notice has two lines";
  EXPECT_GT(breakAt, 0u);
  const std::u16string second = notice.substr(breakAt + 2);
  EXPECT_FALSE(second.empty());
  // Looks for either character, so a lone carriage return or line feed counts as a break too.
  EXPECT_EQ(second.find_first_of(u"\r\n"), std::u16string::npos)
      << "no third line, no break at the end";
}

TEST(ProgramResources, IconGroupNamesOneSixteenColourIconOfThirtyTwoPixels) {
  const Bytes groupBytes = BytesOf(FindResource(Program(), kTypeGroupIcon, 101));
  IconGroup group;
  std::string error;
  ASSERT_TRUE(ParseIconGroup(groupBytes.data(), groupBytes.size(), group, error)) << error;
  EXPECT_EQ(group.reserved, 0);
  EXPECT_EQ(group.type, 1);
  ASSERT_EQ(group.entries.size(), 1u);
  const IconGroupEntry& entry = group.entries[0];
  EXPECT_EQ(entry.width, 32);
  EXPECT_EQ(entry.height, 32);
  EXPECT_EQ(entry.colourCount, 16);
  EXPECT_EQ(entry.reserved, 0);
  EXPECT_EQ(entry.planes, 1);
  EXPECT_EQ(entry.bitCount, 4);
  // The size adds up from the image's parts: 40 bytes of header, 16 * 4 = 64 of palette, 32 * 32 /
  // 2 = 512 of four-bit pixels and 32 * 32 / 8 = 128 of one-bit mask, 744 in all.
  EXPECT_EQ(entry.bytesInResource, 744u);
  EXPECT_EQ(entry.iconId, 1);

  // Follows the group's own id to the icon, so this also proves that the two resources belong
  // together and agree on the size.
  const ResourceEntry* icon = FindResource(Program(), kTypeIcon, entry.iconId);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size, entry.bytesInResource);
  IconImage image;
  ASSERT_TRUE(ParseIconImage(icon->data, icon->size, image, error)) << error;
  EXPECT_EQ(image.width, 32);
  // An icon's header counts the rows of the colour image and of the mask below it, so 32 rows are
  // given as 64. The image size of 640 likewise covers both, 512 + 128.
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(image.planes, 1);
  EXPECT_EQ(image.bitCount, 4);
  EXPECT_EQ(image.compression, 0u);
  EXPECT_EQ(image.imageSize, 640u);
  EXPECT_EQ(image.paletteEntries, 16u);
}

TEST(ProgramResources, StringNamesAreFoundWithoutRegardToCase) {
  // A resource file with one dialog named "About" (a string name, not an ordinal).
  Bytes file(32, 0);
  // Forms the empty record that opens a 32-bit resource file: no data, a header of 32 bytes, and a
  // type and a name that are both the ordinal 0, written as 0xFFFF and then the number.
  PutDword(file, 4, 32);
  PutWord(file, 8, 0xFFFF);
  PutWord(file, 12, 0xFFFF);
  Bytes record;
  // Appends one little-endian word to the record, so the calls below read as the header's fields
  // in their order.
  auto word = [&record](std::uint16_t value) {
    record.push_back(static_cast<std::uint8_t>(value & 0xFF));
    record.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  word(4);  // the data size, a double word
  word(0);
  word(0);  // the header size, set below
  word(0);
  // The word 0xFFFF says that a number follows. The name after the type has no such mark, so it is
  // read as text up to its zero word.
  word(0xFFFF);
  word(kTypeDialog);
  for (char16_t c : std::u16string(u"About")) word(c);
  word(0);
  while (record.size() % 4 != 0) record.push_back(0);
  for (int i = 0; i < 8; ++i) word(0);  // versions, flags, language, characteristics
  // Set before the data is added, since the header size leaves the data out. Here it is 8 for the
  // sizes, 4 for the type, 12 for the name with its zero and 16 for the fixed fields, 40 in all;
  // the name ends at 24, so no padding is needed.
  PutDword(record, 4, static_cast<std::uint32_t>(record.size()));
  record.insert(record.end(), {1, 2, 3, 4});
  file.insert(file.end(), record.begin(), record.end());

  std::vector<ResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseResourceFile(file.data(), file.size(), entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  // Every letter has the other case than in the file, so an exact comparison would miss it.
  const ResourceEntry* found = FindResource(entries, kTypeDialog, U16("aBOUT"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size, 4u);
  EXPECT_EQ(found->data[3], 4);
  // A name that is only the beginning of the stored one must not match.
  EXPECT_EQ(FindResource(entries, kTypeDialog, U16("Abou")), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Truncated input: every prefix of a valid resource is refused, read from a buffer of exactly
// that size so that a read past it is caught by the address sanitizer.

using Parser = std::function<bool(const std::uint8_t*, std::size_t, std::string&)>;

// Holds functions rather than ready bytes, so the resource is looked up while the test runs and a
// failed lookup is reported there, not while the tests are being registered.
struct TruncationCase {
  const char* what;
  std::function<Bytes()> bytes;
  Parser parse;
};

void PrintTo(const TruncationCase& c, std::ostream* out) {
  *out << c.what;
}

class EveryPrefixIsRefused : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(EveryPrefixIsRefused, WithAReason) {
  const Bytes whole = GetParam().bytes();
  ASSERT_FALSE(whole.empty());
  std::string error;
  // The whole resource has to be accepted first; otherwise a parser that refuses everything would
  // pass the loop below.
  ASSERT_TRUE(GetParam().parse(whole.data(), whole.size(), error)) << error;
  // Starts at length 0, where the vector's data pointer may be null, so the parsers must check the
  // size before they read.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    // Emptied each time, so that a reason left from the last prefix cannot stand in for a missing
    // one.
    error.clear();
    EXPECT_FALSE(GetParam().parse(prefix.data(), prefix.size(), error)) << "length " << length;
    EXPECT_FALSE(error.empty()) << "length " << length;
  }
}

// Each lambda gives its parser the common signature and drops the parsed result, as only
// acceptance and the reason matter here. The names become part of the test names, which may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ProgramResources, EveryPrefixIsRefused,
    ::testing::Values(
        TruncationCase{"dialog", ProgramDialogBytes,
                       [](const std::uint8_t* data, std::size_t size, std::string& error) {
                         DialogTemplate dialog;
                         return ParseDialogTemplate(data, size, dialog, error);
                       }},
        TruncationCase{"strings", [] { return BytesOf(FindResource(Program(), kTypeString, 1)); },
                       [](const std::uint8_t* data, std::size_t size, std::string& error) {
                         StringBlock block;
                         return ParseStringBlock(data, size, block, error);
                       }},
        TruncationCase{"icon_group",
                       [] { return BytesOf(FindResource(Program(), kTypeGroupIcon, 101)); },
                       [](const std::uint8_t* data, std::size_t size, std::string& error) {
                         IconGroup group;
                         return ParseIconGroup(data, size, group, error);
                       }},
        TruncationCase{"icon", [] { return BytesOf(FindResource(Program(), kTypeIcon, 1)); },
                       [](const std::uint8_t* data, std::size_t size, std::string& error) {
                         IconImage image;
                         return ParseIconImage(data, size, image, error);
                       }}),
    [](const ::testing::TestParamInfo<TruncationCase>& info) { return info.param.what; });

// The complete resource file inside the program, with its opening record and paddings, as opposed
// to the data of one resource that BytesOf copies.
Bytes WholeFile() {
  const ResourceBytes bytes = ProgramResourceBytes();
  return Bytes(bytes.data, bytes.data + bytes.size);
}

TEST(ResourceFile, APrefixIsReadOnlyWhenItEndsWithAWholeRecord) {
  const Bytes whole = WholeFile();
  std::vector<ResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseResourceFile(whole.data(), whole.size(), entries, error)) << error;
  // Where each record's data ends, and where its padding to four bytes ends.
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  for (const ResourceEntry& entry : entries) {
    // Entries point into the buffer that was parsed, so subtracting its start gives the data's
    // offset in the file.
    const std::size_t dataEnd = static_cast<std::size_t>(entry.data - whole.data()) + entry.size;
    // Rounds up to a multiple of four: data that ended at 37 would be padded to (37 + 3) / 4 * 4 =
    // 40, and data that ended at 40 stays at 40.
    ends.emplace_back(dataEnd, (dataEnd + 3) / 4 * 4);
  }
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    std::size_t complete = 0;
    // Such a file is valid but has no entries, since the opening record is not listed; complete
    // stays 0 for it.
    bool onBoundary = length == 32;  // the opening empty record alone
    for (std::size_t index = 0; index < ends.size(); ++index) {
      // The padding after the last record may be missing in whole or in part. With data that ended
      // at 37, the lengths 37 to 40 are accepted and 41 is not, because there the next record has
      // begun.
      if (length >= ends[index].first && length <= ends[index].second) {
        onBoundary = true;
        // Relies on entries being in file order, so that a prefix ending with this record holds it
        // and all those before it.
        complete = index + 1;
      }
    }
    std::vector<ResourceEntry> read;
    error.clear();
    const bool ok = ParseResourceFile(prefix.data(), prefix.size(), read, error);
    EXPECT_EQ(ok, onBoundary) << "length " << length << ": " << error;
    if (ok) {
      // Catches a reader that accepts the prefix but loses a record or invents one.
      EXPECT_EQ(read.size(), complete) << "length " << length;
    } else {
      EXPECT_FALSE(error.empty()) << "length " << length;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Malformed input, made from the valid resources by one change each.

struct MalformedCase {
  const char* what;
  // Builds the complete broken input when the test runs, starting from a fresh copy, so the cases
  // cannot affect each other.
  std::function<Bytes()> make;
  const char* reason;  // a part of the error message
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
  *out << c.what;
}

class MalformedDialog : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDialog, IsRefusedWithItsReason) {
  const Bytes bytes = GetParam().make();
  DialogTemplate dialog;
  std::string error;
  EXPECT_FALSE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, error));
  // The wording is checked as well as the refusal, since one changed field could also be refused
  // by some other check, and the case would then not test what its name says.
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Offsets in the About box's template: the control count, and where the first control starts
// (after header, menu, class, caption and font, aligned to four bytes).
constexpr std::size_t kCountAt = 8;
// Works only for the unchanged About box, as the lengths of its caption and font name are written
// in.
std::size_t FirstItemAt(const Bytes& bytes) {
  // Header 18, menu 2, class 2, "About" with its zero 12, point size 2, "MS Shell Dlg" with its
  // zero 26: 62 bytes, which the return rounds up to 64.
  std::size_t at = 18 + 2 + 2 + (5 + 1) * 2 + 2 + (12 + 1) * 2;
  EXPECT_LE(at, bytes.size());
  return (at + 3) / 4 * 4;
}

INSTANTIATE_TEST_SUITE_P(
    OneChange, MalformedDialog,
    ::testing::Values(MalformedCase{"extended_form",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // A template that begins with the words 1 and 0xFFFF is in
                                      // the extended form, whose fields are laid out differently,
                                      // so it must be recognised before anything is read as the
                                      // plain form.
                                      PutDword(b, 0, 0xFFFF0001u);
                                      return b;
                                    },
                                    "extended"},
                      MalformedCase{"one_control_more_than_there_are",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // The template really has two controls, so the parser runs
                                      // out of bytes at the third. The message counts controls
                                      // from one.
                                      PutWord(b, kCountAt, 3);
                                      return b;
                                    },
                                    "control 3"},
                      MalformedCase{"absurd_control_count",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // The expected reason differs from the last case: a count of
                                      // 65535 is refused for itself, as that many controls of at
                                      // least 18 bytes each are far more than the template holds.
                                      PutWord(b, kCountAt, 0xFFFF);
                                      return b;
                                    },
                                    "cannot fit"},
                      MalformedCase{"control_without_class",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // A control begins with 18 fixed bytes, namely style 4,
                                      // extended style 4, place and size 8 and id 2. Its class
                                      // follows directly.
                                      const std::size_t classAt = FirstItemAt(b) + 18;
                                      PutWord(b, classAt,
                                              0);  // 0xFFFF 0x0080 becomes 0x0000 0x0080
                                      return b;
                                    },
                                    "has no class"},
                      MalformedCase{"creation_data_past_the_end",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // No creation data follows the last control, so its size is
                                      // the very last word of the template. The change claims
                                      // 32767 bytes where there are none.
                                      PutWord(b, b.size() - 2,
                                              0x7FFF);  // the last control's data size
                                      return b;
                                    },
                                    "creation data"},
                      MalformedCase{"caption_without_terminator",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // Cuts the template right after the empty menu and class
                                      // words, at 22 bytes, so that the caption comes next.
                                      b.resize(18 + 2 + 2);
                                      for (char16_t c : std::u16string(u"About")) {
                                        // Five UTF-16 units, low byte first, and then the input
                                        // ends without the zero word.
                                        b.push_back(static_cast<std::uint8_t>(c));
                                        b.push_back(0);
                                      }
                                      return b;
                                    },
                                    "caption"},
                      MalformedCase{"menu_ordinal_without_its_number",
                                    [] {
                                      Bytes b = ProgramDialogBytes();
                                      // Keeps just the fixed header. The two bytes added form the
                                      // 0xFFFF that announces a number, and the number itself is
                                      // missing.
                                      b.resize(18);
                                      b.push_back(0xFF);
                                      b.push_back(0xFF);
                                      return b;
                                    },
                                    "menu"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.what; });

class MalformedFile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFile, IsRefusedWithItsReason) {
  const Bytes bytes = GetParam().make();
  std::vector<ResourceEntry> entries;
  std::string error;
  // The entries are not looked at after a refusal; the tests expect nothing of them.
  EXPECT_FALSE(ParseResourceFile(bytes.data(), bytes.size(), entries, error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The second record of the program's file starts right after the 32 bytes of the first.
constexpr std::size_t kSecondRecord = 32;

INSTANTIATE_TEST_SUITE_P(
    OneChange, MalformedFile,
    ::testing::Values(MalformedCase{"empty", [] { return Bytes{}; }, "empty"},
                      MalformedCase{"no_opening_empty_record",
                                    [] {
                                      Bytes b = WholeFile();
                                      // The file now starts with a real resource. Without the
                                      // empty record in front it does not count as a 32-bit
                                      // resource file, even though the other records are whole.
                                      b.erase(b.begin(), b.begin() + kSecondRecord);
                                      return b;
                                    },
                                    "32-bit"},
                      MalformedCase{"header_smaller_than_its_sizes",
                                    [] {
                                      Bytes b = WholeFile();
                                      // A record starts with its data size, and the header size
                                      // follows at offset 4. A header of 4 bytes could not even
                                      // hold these two fields, which take 8.
                                      PutDword(b, kSecondRecord + 4, 4);
                                      return b;
                                    },
                                    "header size"},
                      MalformedCase{"header_larger_than_the_file",
                                    [] {
                                      Bytes b = WholeFile();
                                      // A multiple of four, so nothing but its length is wrong
                                      // with this header size.
                                      PutDword(b, kSecondRecord + 4, 0x7FFFFFF0u);
                                      return b;
                                    },
                                    "does not fit"},
                      MalformedCase{"header_size_disagrees_with_its_fields",
                                    [] {
                                      Bytes b = WholeFile();
                                      // The type and the name are both ordinals, so the true
                                      // header is 8 + 4 + 4 + 16 = 32 bytes. The value 36 fits in
                                      // the file but claims four bytes that no field accounts for.
                                      PutDword(b, kSecondRecord + 4, 36);
                                      return b;
                                    },
                                    "disagrees"},
                      MalformedCase{"header_too_short_for_its_fields",
                                    [] {
                                      Bytes b = WholeFile();
                                      // Four bytes less than the 32 needed, so the fixed fields at
                                      // the header's end would be cut off. This is the opposite
                                      // case to the 36 above and has its own reason.
                                      PutDword(b, kSecondRecord + 4, 28);
                                      return b;
                                    },
                                    "shorter than its fields"},
                      MalformedCase{"data_past_the_end",
                                    [] {
                                      Bytes b = WholeFile();
                                      // The data starts at 32 + 32 = 64. Added in 32 bits,
                                      // 0xFFFFFFF0 + 64 would wrap to 48 and seem to lie inside
                                      // the file, so the end must be checked without such a wrap.
                                      PutDword(b, kSecondRecord, 0xFFFFFFF0u);
                                      return b;
                                    },
                                    "past the end"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.what; });

// Unlike MalformedCase it only edits bytes in place: the test that uses it picks the resource, so
// one type serves both groups and images.
struct MalformedIcon {
  const char* what;
  std::function<void(Bytes&)> change;
  const char* reason;
};

void PrintTo(const MalformedIcon& c, std::ostream* out) {
  *out << c.what;
}

class MalformedIconGroup : public ::testing::TestWithParam<MalformedIcon> {};

TEST_P(MalformedIconGroup, IsRefusedWithItsReason) {
  Bytes bytes = BytesOf(FindResource(Program(), kTypeGroupIcon, 101));
  // Works on the test's own copy, so the next case starts from the valid group again.
  GetParam().change(bytes);
  IconGroup group;
  std::string error;
  EXPECT_FALSE(ParseIconGroup(bytes.data(), bytes.size(), group, error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The group's header is three words: reserved, type (1 for icons, 2 for cursors) and the count.
// Two entries would need 6 + 2 * 14 = 34 bytes, while the one that is there ends at 20.
INSTANTIATE_TEST_SUITE_P(
    OneChange, MalformedIconGroup,
    ::testing::Values(MalformedIcon{"reserved", [](Bytes& b) { PutWord(b, 0, 1); }, "reserved"},
                      MalformedIcon{"cursor_type", [](Bytes& b) { PutWord(b, 2, 2); }, "type"},
                      MalformedIcon{"more_entries", [](Bytes& b) { PutWord(b, 4, 2); },
                                    "past its end"}),
    [](const ::testing::TestParamInfo<MalformedIcon>& info) { return info.param.what; });

class MalformedIconImage : public ::testing::TestWithParam<MalformedIcon> {};

TEST_P(MalformedIconImage, IsRefusedWithItsReason) {
  Bytes bytes = BytesOf(FindResource(Program(), kTypeIcon, 1));
  // Again a private copy. The changes below go to fixed offsets of the bitmap header that opens
  // the icon's data.
  GetParam().change(bytes);
  IconImage image;
  std::string error;
  EXPECT_FALSE(ParseIconImage(bytes.data(), bytes.size(), image, error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The offsets are those of the 40-byte bitmap header. A height of 63 cannot be split evenly into
// image and mask, 0xFFFFFFE0 is -32 when read as signed, and four bits per pixel allow at most 16
// colours, so 17 is too many. A width of 64 is valid in itself, but doubles the pixels and mask
// from 640 bytes to 1280, more than the resource has.
INSTANTIATE_TEST_SUITE_P(
    OneChange, MalformedIconImage,
    ::testing::Values(
        MalformedIcon{"header_size", [](Bytes& b) { PutDword(b, 0, 108); }, "header size"},
        MalformedIcon{"odd_height", [](Bytes& b) { PutDword(b, 8, 63); }, "size out of range"},
        MalformedIcon{"negative_width", [](Bytes& b) { PutDword(b, 4, 0xFFFFFFE0u); },
                      "size out of range"},
        MalformedIcon{"planes", [](Bytes& b) { PutWord(b, 12, 2); }, "planes"},
        MalformedIcon{"depth", [](Bytes& b) { PutWord(b, 14, 5); }, "bits per pixel"},
        MalformedIcon{"compressed", [](Bytes& b) { PutDword(b, 16, 2); }, "compressed"},
        MalformedIcon{"too_many_colours", [](Bytes& b) { PutDword(b, 32, 17); }, "colours"},
        MalformedIcon{"larger_than_its_bytes", [](Bytes& b) { PutDword(b, 4, 64); },
                      "past its end"}),
    [](const ::testing::TestParamInfo<MalformedIcon>& info) { return info.param.what; });

// ---------------------------------------------------------------------------------------------
// Every single-byte change of the whole file, parsed down to each resource: whatever is
// accepted is consistent with what was declared, and nothing is read past the buffer.

TEST(ResourceFile, SingleByteChangesAreReadConsistentlyOrRefused) {
  const Bytes whole = WholeFile();
  // Values at the edges: none and one, the two sides of the sign bit, and all bits set, which also
  // makes halves of the 0xFFFF mark.
  const std::uint8_t replacements[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (std::uint8_t value : replacements) {
      // Writing the value already there would only parse the valid file again.
      if (whole[at] == value) continue;
      Bytes changed = whole;
      changed[at] = value;
      std::vector<ResourceEntry> entries;
      std::string error;
      if (!ParseResourceFile(changed.data(), changed.size(), entries, error)) {
        EXPECT_FALSE(error.empty());
        // Being refused is a good outcome as long as a reason is given; only accepted files are
        // looked at further.
        continue;
      }
      for (const ResourceEntry& entry : entries) {
        // Both bounds are fatal checks, because the copy that follows reads this whole range.
        ASSERT_GE(entry.data, changed.data());
        ASSERT_LE(entry.data + entry.size, changed.data() + changed.size());
        const Bytes data(entry.data, entry.data + entry.size);  // exactly its size
        // Goes by the type as it reads after the change. A change to the type itself can send the
        // data to another parser or to none, so each parser must cope with bytes made for another.
        if (entry.type.IsOrdinal(kTypeDialog)) {
          DialogTemplate dialog;
          if (ParseDialogTemplate(data.data(), data.size(), dialog, error)) {
            // Reads the count from the bytes themselves, low byte first, and so does not depend on
            // the parser under test. The shift binds tighter than the or.
            const std::size_t declared = data[kCountAt] | data[kCountAt + 1] << 8;
            EXPECT_EQ(dialog.items.size(), declared) << "byte " << at;
          }
        } else if (entry.type.IsOrdinal(kTypeString)) {
          StringBlock block;
          if (ParseStringBlock(data.data(), data.size(), block, error)) {
            // Every string takes one word for its length and then its units, so the sum is the
            // least the block must hold. The unchanged block needs 16 + 6 = 22 words, or 44 bytes.
            // Bytes left over are allowed, hence the comparison with at most.
            std::size_t units = 0;
            for (const std::u16string& text : block.strings) units += 1 + text.size();
            EXPECT_LE(units * 2, data.size()) << "byte " << at;
          }
        } else if (entry.type.IsOrdinal(kTypeGroupIcon)) {
          IconGroup group;
          if (ParseIconGroup(data.data(), data.size(), group, error)) {
            // Six bytes of header and fourteen for each entry must lie within the data, so an
            // enlarged count cannot be accepted.
            EXPECT_LE(6 + group.entries.size() * 14, data.size()) << "byte " << at;
          }
        } else if (entry.type.IsOrdinal(kTypeIcon)) {
          IconImage image;
          if (ParseIconImage(data.data(), data.size(), image, error)) {
            // An odd height has no even split into image and mask, so no change may get one
            // accepted.
            EXPECT_EQ(image.height % 2, 0) << "byte " << at;
          }
        }
      }
    }
  }
}

// Covers results of one to four bytes. The pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
// U+1F600, while a half on its own becomes U+FFFD, written EF BF BD, and the character after it is
// kept. The last expected text is split into two literals because the letter a is a hex digit and
// would otherwise be taken into the escape before it.
TEST(Utf8, SurrogatePairsJoinAndStrayHalvesAreReplaced) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"Zorvan", "Zorvan"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\u20ac", "\xe2\x82\xac"},
      {std::u16string{0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},
      {std::u16string{0xD83D}, "\xef\xbf\xbd"},
      {std::u16string{0xDE00, u'a'},
       "\xef\xbf\xbd"
       "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.in), c.out);
}

}  // namespace
