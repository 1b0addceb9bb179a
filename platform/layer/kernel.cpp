// The layer's KERNEL and C runtime pieces: arithmetic, sleeping, the version, libraries (none
// load here), the last error, the registry (empty here); and the calendar clock that the host can
// pin.
#include <chrono>
#include <cstdlib>

#include "platform/layer/layer.h"

namespace layer {
namespace {

std::optional<std::int64_t> pinnedTime;
DWORD lastError = 0;

}  // namespace

void SetCalendarTime(std::optional<std::int64_t> seconds) {
  pinnedTime = seconds;
}

std::time_t CalendarTime(std::time_t* out) {
  std::time_t now;
  if (pinnedTime) {
    now = static_cast<std::time_t>(*pinnedTime);
  } else {
    now = static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
  }
  if (out != nullptr) *out = now;
  return now;
}

HINSTANCE ProgramInstance() {
  return reinterpret_cast<HINSTANCE>(0x400000);
}

}  // namespace layer

using namespace layer;

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const std::int64_t magnitude = std::llabs(product);
  const std::int64_t divisor = std::llabs(static_cast<std::int64_t>(denominator));
  std::int64_t quotient = (magnitude + divisor / 2) / divisor;  // half away from zero
  if ((product < 0) != (denominator < 0)) quotient = -quotient;
  // As on Windows, a result is -INT_MAX to INT_MAX; beyond, INT_MIN included, it is an overflow,
  // so a caller may always negate what it gets.
  if (quotient > INT32_MAX || quotient < -INT32_MAX) return -1;
  return static_cast<int>(quotient);
}

void Sleep(DWORD milliseconds) {
  CurrentBackend().Pause(milliseconds);
}

// The NT family: version 6.1, high bit clear.
DWORD GetVersion() {
  return 0x1DB10106u;
}

// No library loads here: what the program looks up at run time (the input method, the password
// functions of the Windows 95 family) is absent, as on a system without it.
HMODULE LoadLibraryA(LPCSTR) {
  return nullptr;
}

FARPROC GetProcAddress(HMODULE, LPCSTR) {
  return nullptr;
}
BOOL FreeLibrary(HMODULE) {
  return FALSE;
}

// Set by the calls that fail for want of memory, so that a host can say so.
DWORD GetLastError() {
  return lastError;
}
void SetLastError(DWORD error) {
  lastError = error;
}

// No registry here: every key is absent, so no key handle is ever valid.
constexpr LONG kFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr LONG kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, DWORD, PHKEY result) {
  if (result != nullptr) *result = nullptr;
  return kFileNotFound;
}
LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
  return kInvalidHandle;
}
LONG RegCloseKey(HKEY) {
  return kInvalidHandle;
}
