// The layer's dialog boxes as hosts and tests see them: running a template directly, where a
// box's controls lie, and the font that stands in for the dialog font.
#pragma once

#include <string>

#include "platform/layer/backend.h"
#include "platform/layer/resources.h"
#include "platform/layer/win32.h"

namespace layer {

// The frame and caption that the layer draws around a dialog's client area, in pixels, as the
// classic look has them: the caption is a bar of 18 rows and a row of face colour under it.
constexpr int kDialogFrame = 3;
constexpr int kDialogCaption = 19;

// The font file that stands in for every dialog font ("MS Shell Dlg" and the rest).
constexpr char kDialogFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDialogCaptionFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kDialogDpi = 96;

// A modal dialog box from a parsed template, as DialogBoxParam runs it: the result of EndDialog,
// 0 when the quit message ended it, -1 when it could not be made (the reason on stderr).
INT_PTR RunDialogBox(const resources::DialogTemplate& dialog, HINSTANCE instance, HWND owner,
                     DLGPROC dialogProc, LPARAM initParam);

// The rectangle of the control with this identifier in a running dialog box: in the dialog
// window's pixels, or on the screen for the box shown on `surface`. False when there is none.
bool DialogControlRect(HWND dialog, int id, RECT& rect);
bool DialogControlOnScreen(SurfaceId surface, int id, RECT& rect);

}  // namespace layer
