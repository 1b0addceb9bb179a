// The About box's hooks: no dialog classes, and only the OK command ends the box, with TRUE.
#include <gtest/gtest.h>

#include <vector>

#include "platform/scrnsave/screen_saver.h"

namespace {

struct EndDialogCall {
  HWND dialog;
  INT_PTR result;
};
std::vector<EndDialogCall> endDialogCalls;

}  // namespace

// The one system function that the hooks call.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  endDialogCalls.push_back({dialog, result});
  return TRUE;
}

namespace {

HWND const kDialog = reinterpret_cast<HWND>(0x1234);

class AboutHooksTest : public ::testing::Test {
 protected:
  void SetUp() override { endDialogCalls.clear(); }
};

TEST_F(AboutHooksTest, RegistersNoClassesAndLetsTheBoxRun) {
  EXPECT_EQ(RegisterDialogClasses(reinterpret_cast<HANDLE>(0x400000)), TRUE);
  EXPECT_EQ(RegisterDialogClasses(nullptr), TRUE);
  EXPECT_TRUE(endDialogCalls.empty());
}

TEST_F(AboutHooksTest, OkCommandEndsTheBoxWithTrue) {
  const WPARAM okCommands[] = {
      MAKEWPARAM(IDOK, 0),       // a click (BN_CLICKED)
      MAKEWPARAM(IDOK, 1),       // an accelerator
      MAKEWPARAM(IDOK, 0xFFFF),  // any other notification code
  };
  for (WPARAM wParam : okCommands) {
    endDialogCalls.clear();
    EXPECT_EQ(ScreenSaverConfigureDialog(kDialog, WM_COMMAND, wParam, 0), TRUE) << wParam;
    ASSERT_EQ(endDialogCalls.size(), 1u) << wParam;
    EXPECT_EQ(endDialogCalls[0].dialog, kDialog);
    EXPECT_EQ(endDialogCalls[0].result, TRUE);
  }
}

TEST_F(AboutHooksTest, EverythingElseIsLeftAlone) {
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } others[] = {
      {WM_INITDIALOG, 0, 0},
      {WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0},  // Escape
      {WM_COMMAND, MAKEWPARAM(0xFFFF, 0), 0},    // the About text's identifier
      {WM_COMMAND, MAKEWPARAM(0, IDOK), 0},      // IDOK in the high word only
      {WM_COMMAND, MAKEWPARAM(IDOK + 0x100, 0), 0},
      {WM_CLOSE, 0, 0},
      {WM_KEYDOWN, IDOK, 0},  // a message other than WM_COMMAND that carries 1
      {WM_PAINT, 0, 0},
  };
  for (const auto& other : others) {
    EXPECT_EQ(ScreenSaverConfigureDialog(kDialog, other.message, other.wParam, other.lParam), FALSE)
        << other.message << " " << other.wParam;
  }
  EXPECT_TRUE(endDialogCalls.empty());
}

}  // namespace
