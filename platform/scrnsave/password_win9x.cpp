// The Windows 95 family's screen-saver password (placeholder: the NT family path only).
#include "platform/scrnsave/password_win9x.h"

bool IsWindows95Family() { return (GetVersion() & 0x80000000u) != 0; }
bool ScreenSaverPasswordInUse() { return false; }
BOOL VerifyScreenSaverPassword(HWND) { return TRUE; }
int ChangeScreenSaverPassword(HWND) { return -1; }
