// The compositor's keymap file: compiled whether or not its text ends with a NUL, within the
// declared size and the file's; refused, with its reason and xkbcommon's first line, otherwise.
#include "platform/layer/wayland/wayland_keymap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/layer/wayland/wayland_library_log.h"

namespace layer {
namespace {

// A keymap that needs no files of xkbcommon's: one key, <AE01> (keycode 10), giving "1".
const std::string kKeymap =
    "xkb_keymap {\n"
    "  xkb_keycodes \"k\" { minimum = 8; maximum = 255; <AE01> = 10; };\n"
    "  xkb_types \"t\" { type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };"
    " };\n"
    "  xkb_compat \"c\" { };\n"
    "  xkb_symbols \"s\" { key <AE01> { [ 1 ] }; };\n"
    "};\n";

// An anonymous file of exactly `text`: a whole page leaves nothing readable past its end.
int FileOf(const std::string& text) {
  // The caller owns the descriptor and closes it. The checks are EXPECT because gtest's ASSERT
  // macros return without a value and so cannot stand in a function that returns an int.
  const int file = memfd_create("keymap-test", MFD_CLOEXEC);
  EXPECT_GE(file, 0);
  EXPECT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  return file;
}

// kKeymap filled out with spaces to `size` bytes, no NUL anywhere.
std::string PaddedKeymap(std::size_t size) {
  std::string text = kKeymap;
  // resize would also cut a longer text, so `size` must be at least kKeymap's length. The spaces
  // are blank to the keymap grammar and leave its meaning alone.
  text.resize(size, ' ');
  return text;
}

xkb_keysym_t SymbolOfKeycode10(xkb_keymap* keymap) {
  const xkb_keysym_t* symbols = nullptr;
  // Layout 0, level 0 must give exactly one symbol; none or several count as XKB_KEY_NoSymbol. The
  // array belongs to the keymap, so the symbol is copied out while the keymap is still held.
  if (xkb_keymap_key_get_syms_by_level(keymap, 10, 0, 0, &symbols) != 1) return XKB_KEY_NoSymbol;
  return symbols[0];
}

class WaylandKeymap : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the default include paths, what compiles does not depend on the keymap data
    // installed on the machine.
    context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    ASSERT_NE(context_, nullptr);
    KeepKeymapMessages(context_);
    // Discards a line left over from before, so that a test reads only messages caused by its own
    // compilations.
    TakeLibraryLine();
  }
  void TearDown() override { xkb_context_unref(context_); }
  xkb_context* context_ = nullptr;
};

TEST_F(WaylandKeymap, CompilesTextWithOrWithoutItsNul) {
  const long page = sysconf(_SC_PAGESIZE);
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t declared;
  };
  // With exactly one or two pages of text, a mapping ends where the text does, so looking for a
  // NUL would run off its end; the declared size has to bound the parse. In the fourth case the
  // size counts the NUL and the ten bytes after it, whose braces would not parse: the text has to
  // stop at the first NUL.
  const Case cases[] = {
      {"ended by a NUL", kKeymap + '\0', static_cast<std::uint32_t>(kKeymap.size() + 1)},
      {"a whole page without a NUL", PaddedKeymap(page), static_cast<std::uint32_t>(page)},
      {"two pages without a NUL", PaddedKeymap(2 * page), static_cast<std::uint32_t>(2 * page)},
      {"a NUL, then other bytes", kKeymap + '\0' + "garbage }{",
       static_cast<std::uint32_t>(kKeymap.size() + 11)},
      {"declared shorter than the file", kKeymap + "\0\0\0\0",
       static_cast<std::uint32_t>(kKeymap.size())},
  };
  for (const Case& test : cases) {
    const int file = FileOf(test.text);
    std::string problem;
    xkb_keymap* keymap = CompileKeymapFile(context_, file, test.declared, problem);
    // Closed before the keymap is used: the compiled keymap must not need the file any more.
    close(file);
    ASSERT_NE(keymap, nullptr) << test.name << ": " << problem << "; " << TakeLibraryLine();
    EXPECT_EQ(SymbolOfKeycode10(keymap), XKB_KEY_1) << test.name;
    xkb_keymap_unref(keymap);
  }
}

TEST_F(WaylandKeymap, RefusesSizesBeyondTheFileAndTextThatIsNoKeymap) {
  const long page = sysconf(_SC_PAGESIZE);
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t declared;
    const char* said;
    bool xkbcommonSpeaks;
  };
  // The first three are refused over their sizes, before xkbcommon sees any text, so it logs
  // nothing. The last one's 28 bytes are its whole text, so its size is right and only the
  // compilation can fail.
  const Case cases[] = {
      {"declared past the file's end", PaddedKeymap(page), static_cast<std::uint32_t>(page * 4),
       "declares 16384 bytes in a file of 4096", false},
      {"declared as nothing", kKeymap, 0, "declares 0 bytes", false},
      {"an empty file", "", 4096, "in a file of 0", false},
      {"no keymap", "xkb_keymap { this is not one", 28, "cannot compile", true},
  };
  // The first case declares 4 x page, which is the 16384 in its expected reason only when a page
  // is 4096 bytes.
  ASSERT_EQ(page, 4096) << "the reasons' figures are a 4096-byte page's";
  for (const Case& test : cases) {
    const int file = FileOf(test.text);
    std::string problem;
    xkb_keymap* keymap = CompileKeymapFile(context_, file, test.declared, problem);
    close(file);
    EXPECT_EQ(keymap, nullptr) << test.name;
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    EXPECT_NE(problem.find(test.said), std::string::npos) << test.name << ": " << problem;
    // Taken in every round, also where silence is expected, so that one case's message cannot be
    // mistaken for the next one's.
    const std::string said = TakeLibraryLine();
    if (test.xkbcommonSpeaks) {
      // rfind from position 0 can match only at the start, so this checks the prefix.
      EXPECT_EQ(said.rfind("xkbcommon: ", 0), 0u) << test.name << ": " << said;
      EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "") << test.name;
    }
  }
}

}  // namespace
}  // namespace layer
