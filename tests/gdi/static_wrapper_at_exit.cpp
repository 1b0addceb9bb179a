// A program whose static wrapper still holds a selected brush when it ends: the wrapper's
// destruction at exit must find the registry alive, give the context its brush back and delete
// its own. Under the sanitizers a registry destroyed before the wrapper shows as a use after free.
#include <cstdio>
#include <cstdlib>

#include "gdi/gdi_object.h"

namespace {

HDC context = nullptr;
HGDIOBJ originalBrush = nullptr;
HGDIOBJ wrappedBrush = nullptr;

// Constructed before the wrapper, hence destroyed after it: it checks what the wrapper did.
struct ExitCheck {
  ~ExitCheck() {
    if (GetCurrentObject(context, OBJ_BRUSH) != originalBrush) {
      std::fputs("the context did not get its brush back at exit\n", stderr);
      std::_Exit(1);
    }
    if (GetObjectType(wrappedBrush) != 0) {
      std::fputs("the wrapped brush was not deleted at exit\n", stderr);
      std::_Exit(1);
    }
  }
} exitCheck;

GdiObject wrapper;

}  // namespace

int main() {
  context = CreateCompatibleDC(nullptr);
  originalBrush = GetCurrentObject(context, OBJ_BRUSH);
  wrapper.MakeBrush(context, RGB(10, 20, 30));
  wrapper.Select();
  wrappedBrush = wrapper.Handle();
  if (wrappedBrush == nullptr || GetCurrentObject(context, OBJ_BRUSH) != wrappedBrush) {
    std::fputs("the brush was not selected\n", stderr);
    return 1;
  }
  return 0;
}
