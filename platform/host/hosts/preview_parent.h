// A preview that follows its parent window: the saver's entry runs as a preview in the parent,
// and when the parent's size changes the running preview ends and starts anew at the new size
// (the saver sizes its frames when it is created). Both hosts' preview parents use it.
#pragma once

#include "platform/platform.h"

// The procedure of a preview's parent, ours or another program's: a new size (WM_SIZE) ends the
// preview that runs in it, so that RunPreviewIn starts it anew; the rest goes to DefWindowProc.
LRESULT CALLBACK PreviewParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the saver's entry with "/p PARENT" until a run ends for another reason than a new size
// of the parent; the result of that last run.
int RunPreviewIn(HWND parent);
