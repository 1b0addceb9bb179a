// The layer's KERNEL and C runtime pieces: arithmetic, time, modules, the registry, the
// command line; and the calendar clock that the host can pin.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/layer/layer.h"
#include "platform/layer/objects.h"

namespace layer {
namespace {

std::optional<std::int64_t> pinnedTime;
std::string commandLine;
DWORD lastError = 0;
int libraryLoadAttempts = 0;

}  // namespace

void SetCalendarTime(std::optional<std::int64_t> seconds) {
  pinnedTime = seconds;
}
void SetCommandLine(const std::string& line) {
  commandLine = line;
}
HINSTANCE ProgramInstance() {
  return reinterpret_cast<HINSTANCE>(0x400000);
}

namespace testing {
int LibraryLoadAttempts() {
  return libraryLoadAttempts;
}
}  // namespace testing

}  // namespace layer

using namespace layer;

// The C runtime's calendar clock, as the saver reads it to seed its draws. Defining it in the
// program lets a host pin it (a repeatable run) without any change to the product code.
extern "C" time_t time(time_t* out) {
  time_t now;
  if (pinnedTime) {
    now = static_cast<time_t>(*pinnedTime);
  } else {
    now = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  }
  if (out != nullptr) *out = now;
  return now;
}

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
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

DWORD GetTickCount() {
  return static_cast<DWORD>(CurrentBackend().NowMilliseconds());
}

// The NT family: version 6.1, high bit clear.
DWORD GetVersion() {
  return 0x1DB10106u;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  return name == nullptr ? ProgramInstance() : nullptr;
}

HMODULE LoadLibraryA(LPCSTR) {
  ++libraryLoadAttempts;
  return nullptr;
}

FARPROC GetProcAddress(HMODULE, LPCSTR) {
  return nullptr;
}
BOOL FreeLibrary(HMODULE) {
  return FALSE;
}

LPSTR GetCommandLineA() {
  return commandLine.data();
}

void ExitProcess(UINT exitCode) {
  std::exit(static_cast<int>(exitCode));
}

DWORD GetLastError() {
  return lastError;
}
void SetLastError(DWORD error) {
  lastError = error;
}

// No registry here: every key is absent.
LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, DWORD, PHKEY result) {
  if (result != nullptr) *result = nullptr;
  return 2;  // ERROR_FILE_NOT_FOUND
}
LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
  return 6;
}
LONG RegCloseKey(HKEY) {
  return 6;
}  // ERROR_INVALID_HANDLE
