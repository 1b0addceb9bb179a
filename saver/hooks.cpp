// The About box's two hooks for the Screen Saver Library: no dialog classes, and OK closes it.
#include "platform/scrnsave/screen_saver.h"

BOOL WINAPI RegisterDialogClasses(HANDLE) {
  return TRUE;
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // OK, by click or by Enter on the default button, whatever the notification code.
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    EndDialog(dialog, TRUE);
    return TRUE;
  }
  return FALSE;
}
