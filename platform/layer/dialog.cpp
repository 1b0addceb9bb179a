// The layer's dialog manager and resource strings (placeholder: no compiled resources yet).
#include "platform/layer/objects.h"

using namespace layer;

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }

BOOL EndDialog(HWND handle, INT_PTR result) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  window->dialogResult = result;
  window->dialogEnded = true;
  return TRUE;
}

int LoadStringA(HINSTANCE, UINT, LPSTR buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return 0;
}
