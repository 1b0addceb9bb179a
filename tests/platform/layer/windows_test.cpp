// The layer's windows: what LoadIcon finds among the program's resources.
#include <gtest/gtest.h>

#include "platform/scrnsave/screen_saver.h"
#include "tests/support/headless_fixture.h"

namespace {

using WindowsTest = HeadlessTest;

constexpr WORD kProgramIconGroup = 101;  // the program's one icon

TEST_F(WindowsTest, LoadIconFindsTheProgramsIconGroupAndSharesItsHandle) {
  HICON icon = LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup)), icon);
}

TEST_F(WindowsTest, LoadIconAnswersNullForWhatTheProgramLacks) {
  struct Case {
    const char* what;
    HINSTANCE instance;
    LPCSTR name;
  };
  const Case cases[] = {
      // The library asks for ID_APP for its window class; the program carries no icon 100.
      {"the library's icon", layer::ProgramInstance(), MAKEINTRESOURCE(ID_APP)},
      {"an icon by a name", layer::ProgramInstance(), "ZORVAN"},
      {"the icon image, not its group", layer::ProgramInstance(), MAKEINTRESOURCE(1)},
      {"a system icon", nullptr, MAKEINTRESOURCE(kProgramIconGroup)},
      {"no name", layer::ProgramInstance(), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadIcon(c.instance, c.name), nullptr) << c.what;
  }
}

TEST_F(WindowsTest, AnIconHandleDoesNotOutliveAFreshStart) {
  HICON before = LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup));
  ASSERT_NE(before, nullptr);
  layer::testing::Reset();
  HICON after = LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup));
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
}

}  // namespace
