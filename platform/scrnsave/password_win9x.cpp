// The Windows 95 family's screen-saver password: the user's setting read from the registry, the
// check and the change done by the system's own password.cpl and mpr.dll, loaded at run time.
#include "platform/scrnsave/password_win9x.h"

namespace {

// The registry's binary value type; Windows 95 keeps the setting as one.
constexpr DWORD kRegistryBinary = 3;

typedef BOOL(WINAPI* VerifyScreenSavePwdFunction)(HWND window);
typedef DWORD(WINAPI* PwdChangePasswordFunction)(LPCSTR provider, HWND owner, DWORD reserved1,
                                                 DWORD reserved2);

// A function of a library loaded at run time, as the type that it has.
template <typename Function>
Function LoadedFunction(HMODULE library, LPCSTR name) {
  // Through the generic function pointer type, which any function pointer converts to and back.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace

bool IsWindows95Family() {
  return (GetVersion() & 0x80000000u) != 0;
}

bool ScreenSaverPasswordInUse() {
  if (!IsWindows95Family()) return false;
  HKEY desktop = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &desktop) !=
      ERROR_SUCCESS) {
    return false;
  }
  BYTE data[16] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  const bool read = RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, &type, data,
                                     &size) == ERROR_SUCCESS;
  RegCloseKey(desktop);
  if (!read || (type != REG_DWORD && type != kRegistryBinary) || size > sizeof data) return false;
  for (DWORD i = 0; i < size; ++i) {
    if (data[i] != 0) return true;
  }
  return false;
}

BOOL VerifyScreenSaverPassword(HWND window) {
  if (!IsWindows95Family()) return TRUE;
  HMODULE library = LoadLibraryA("PASSWORD.CPL");
  // Without the system's verifier there is nothing to check against: the saver may close.
  if (library == nullptr) return TRUE;
  BOOL accepted = TRUE;
  if (auto verify = LoadedFunction<VerifyScreenSavePwdFunction>(library, "VerifyScreenSavePwd")) {
    accepted = verify(window);
  }
  FreeLibrary(library);
  return accepted;
}

int ChangeScreenSaverPassword(HWND owner) {
  if (!IsWindows95Family()) return -1;
  HMODULE library = LoadLibraryA("MPR.DLL");
  if (library == nullptr) return -1;
  int result = -1;
  if (auto change = LoadedFunction<PwdChangePasswordFunction>(library, "PwdChangePasswordA")) {
    result = static_cast<int>(change("SCRSAVE", owner, 0, 0));
  }
  FreeLibrary(library);
  return result;
}
