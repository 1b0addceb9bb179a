// The Windows 95 family's screen-saver password: asked before closing, changed by "a". Both use
// system functions loaded at run time, and run only on that family.
#pragma once

#include "platform/platform.h"

bool IsWindows95Family();
// Whether the user has set a screen-saver password (Windows 95 family only).
bool ScreenSaverPasswordInUse();
// Asks the system's verifier; TRUE lets the saver close.
BOOL VerifyScreenSaverPassword(HWND window);
// The system's password-change dialog for the screen saver; the result is the exit code.
int ChangeScreenSaverPassword(HWND owner);
