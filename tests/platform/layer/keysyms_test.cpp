// The virtual keys of the keysyms that the dialog and the saver use, as both backends read them.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/layer/keysyms.h"

namespace {

TEST(VirtualKeys, NameTheKeysThatTheDialogAndTheSaverUse) {
  struct Case {
    unsigned long keysym;
    unsigned virtualKey;
  };
  for (const Case& key :
       {Case{XK_Return, 0x0D}, Case{XK_KP_Enter, 0x0D}, Case{XK_Escape, 0x1B}, Case{XK_space, 0x20},
        Case{XK_Tab, 0x09}, Case{XK_a, 'A'}, Case{XK_Z, 'Z'}, Case{XK_5, '5'}, Case{XK_F1, 0x70},
        Case{XK_F12, 0x7B}, Case{XK_Left, 0x25}, Case{XK_Down, 0x28}, Case{XK_Shift_R, 0x10},
        Case{XK_Control_L, 0x11}, Case{XK_KP_3, 0x63}}) {
    EXPECT_EQ(layer::VirtualKeyOfKeysym(key.keysym), key.virtualKey) << key.keysym;
  }
}

TEST(VirtualKeys, AKeyWithoutAWindowsNameIsStillAKey) {
  EXPECT_NE(layer::VirtualKeyOfKeysym(XK_EuroSign), 0u);
  EXPECT_NE(layer::VirtualKeyOfKeysym(0), 0u);
}

}  // namespace
