// The Screen Saver Library's interface: the three hooks that the program supplies, and the
// default procedure that the program passes every unhandled message to.
#pragma once

#include "platform/platform.h"
#include "platform/scrnsave/saver_window_class.h"

// Supplied by the program.
LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI RegisterDialogClasses(HANDLE instance);

// Supplied by the library.
LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Resource numbers that the library and the system read.
#define IDS_DESCRIPTION 1
#define DLG_SCRNSAVECONFIGURE 2003
#define ID_APP 100
