// The Windows 95 family's password functions over a fake system: which family, which registry
// value, which libraries and functions are there, and every call that reaches it.
#include "platform/scrnsave/password_win9x.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWindows95Version = 0xC0000004;  // high bit: the Windows 95 family
// The low word is 4 here and in kWindows95Version, so the version number cannot tell the two
// families apart; only the high bit does.
constexpr DWORD kWindowsNtVersion = 0x05650004;
constexpr DWORD kRegistryBinary = 3;

// The first group of fields is what a test sets up, the second is what the fake functions record.
// The defaults describe a complete system of the NT family, so a test of the Windows 95 behaviour
// has to set version before it calls anything.
struct FakeSystem {
  DWORD version = kWindowsNtVersion;
  bool desktopKeyExists = true;
  bool valueExists = true;
  DWORD valueType = REG_DWORD;
  // Little-endian bytes as the registry holds them: {1, 0, 0, 0} is the DWORD 1.
  std::vector<BYTE> value = {1, 0, 0, 0};
  bool passwordLibraryExists = true;
  bool verifierExists = true;
  BOOL verifierAnswer = TRUE;
  bool mprExists = true;
  bool changerExists = true;
  DWORD changerAnswer = 0;

  std::vector<std::string> calls;  // every system call but GetVersion, in order
  // Raised when a library is loaded and lowered by FreeLibrary; openKeys does the same for
  // registry keys. Both must be back at 0 when a test ends.
  int openLibraries = 0;
  int openKeys = 0;
  HWND verifiedWindow = nullptr;
  std::string changeProvider;
  HWND changeOwner = nullptr;
};

// Global because the fakes have the fixed signatures of system functions, which leave no room to
// pass a context. SetUp replaces it as a whole, so nothing carries over between tests.
FakeSystem fake;

// Made-up handles that are only compared, never dereferenced. They must be non-null, since null
// means failure, and the two modules must differ so that GetProcAddress can tell which library it
// is asked about.
HMODULE const kPasswordModule = reinterpret_cast<HMODULE>(0x1000);
HMODULE const kMprModule = reinterpret_cast<HMODULE>(0x2000);
HKEY const kDesktopKey = reinterpret_cast<HKEY>(0x3000);

BOOL WINAPI FakeVerify(HWND window) {
  fake.calls.push_back("VerifyScreenSavePwd");
  fake.verifiedWindow = window;
  return fake.verifierAnswer;
}

// Reached only through the pointer that GetProcAddress hands out. The provider is copied into a
// string, so a test can still compare it after the caller's text is gone.
DWORD WINAPI FakeChange(LPCSTR provider, HWND owner, DWORD reserved1, DWORD reserved2) {
  fake.calls.push_back("PwdChangePasswordA");
  fake.changeProvider = provider;
  fake.changeOwner = owner;
  EXPECT_EQ(reserved1, 0u);
  EXPECT_EQ(reserved2, 0u);
  return fake.changerAnswer;
}

// Goes through void (*)(), the plain function pointer type, on the way to FARPROC. The language
// defines only the round trip, so the caller has to cast back to the exact type of the function
// before calling it.
template <typename Function>
FARPROC AsFarProc(Function function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

// The system functions that the code under test calls.
DWORD GetVersion() {
  // Not recorded in calls, so that a test can demand an empty list even though the family had to
  // be looked up.
  return fake.version;
}

// These stand outside the unnamed namespace because the code under test links to them by name;
// inside it they would be invisible to that code.
HMODULE LoadLibraryA(LPCSTR name) {
  fake.calls.push_back(std::string("LoadLibraryA ") + name);
  HMODULE module = nullptr;
  // The comparison is exact, including case: any other spelling of the library's name yields null,
  // as if it were missing.
  if (std::strcmp(name, "PASSWORD.CPL") == 0 && fake.passwordLibraryExists)
    module = kPasswordModule;
  if (std::strcmp(name, "MPR.DLL") == 0 && fake.mprExists) module = kMprModule;
  if (module != nullptr) ++fake.openLibraries;
  return module;
}

// A function is found only in its own module. Asking the wrong library, or for another name, gives
// null just as a missing function does.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  fake.calls.push_back(std::string("GetProcAddress ") + name);
  if (module == kPasswordModule && std::strcmp(name, "VerifyScreenSavePwd") == 0 &&
      fake.verifierExists) {
    return AsFarProc(&FakeVerify);
  }
  if (module == kMprModule && std::strcmp(name, "PwdChangePasswordA") == 0 && fake.changerExists) {
    return AsFarProc(&FakeChange);
  }
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  fake.calls.push_back("FreeLibrary");
  EXPECT_TRUE(module == kPasswordModule || module == kMprModule);
  --fake.openLibraries;
  return TRUE;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, PHKEY result) {
  fake.calls.push_back(std::string("RegOpenKeyExA ") + subKey);
  EXPECT_EQ(key, HKEY_CURRENT_USER);
  EXPECT_EQ(options, 0u);
  EXPECT_EQ(access, static_cast<DWORD>(KEY_READ));
  // Fails before the count is raised and without writing result, so a caller that closes a key
  // after this failure drives openKeys to -1 and is caught in TearDown.
  if (!fake.desktopKeyExists) return 2;  // file not found
  ++fake.openKeys;
  *result = kDesktopKey;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  fake.calls.push_back(std::string("RegQueryValueExA ") + name);
  EXPECT_EQ(key, kDesktopKey);
  EXPECT_EQ(reserved, nullptr);
  if (!fake.valueExists) return 2;
  *type = fake.valueType;
  // On entry size is the room in the caller's buffer, on return the length of the value. A value
  // that does not fit reports its full length and copies nothing, so data must not be read after
  // 234.
  if (fake.value.size() > *size) {
    *size = static_cast<DWORD>(fake.value.size());
    return 234;  // more data
  }
  std::memcpy(data, fake.value.data(), fake.value.size());
  *size = static_cast<DWORD>(fake.value.size());
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  fake.calls.push_back("RegCloseKey");
  EXPECT_EQ(key, kDesktopKey);
  --fake.openKeys;
  return ERROR_SUCCESS;
}

namespace {

class PasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = FakeSystem(); }
  // Checks the balance after every test of the fixture, including those that never look at calls.
  // A count below 0, from releasing something twice, fails as well.
  void TearDown() override {
    EXPECT_EQ(fake.openLibraries, 0) << "a library was left loaded";
    EXPECT_EQ(fake.openKeys, 0) << "a registry key was left open";
  }
  HWND const window_ = reinterpret_cast<HWND>(0x4000);
};

// The cases vary the low word within both families: 0xC0000004 and 0x00000004 differ only in the
// top bits and must give opposite answers.
TEST_F(PasswordTest, FamilyIsTheVersionsHighBit) {
  const struct {
    DWORD version;
    bool windows95;
  } cases[] = {{kWindows95Version, true},
               {0xC0000A04, true},
               {kWindowsNtVersion, false},
               {0x00000004, false},
               {0x0A280105, false}};
  for (const auto& c : cases) {
    fake.version = c.version;
    EXPECT_EQ(IsWindows95Family(), c.windows95) << std::hex << c.version;
  }
}

TEST_F(PasswordTest, NtFamilyTouchesNeitherRegistryNorLibraries) {
  fake.version = kWindowsNtVersion;
  EXPECT_FALSE(ScreenSaverPasswordInUse());
  EXPECT_EQ(VerifyScreenSaverPassword(window_), TRUE);
  EXPECT_EQ(ChangeScreenSaverPassword(window_), -1);
  // The front of the list is only evaluated when the check fails, and then the list has at least
  // one entry, which names the first unwanted call.
  EXPECT_TRUE(fake.calls.empty()) << fake.calls.front();
}

// A setting is on when some byte of a DWORD or binary value is not zero, so {0, 0, 0, 1} counts as
// well as {1, 0, 0, 0}. Whatever cannot be read as such a value means no password: a missing key
// or value, an empty one, a string, or 40 bytes that exceed the caller's buffer.
TEST_F(PasswordTest, PasswordInUseFollowsTheDesktopSetting) {
  const struct {
    const char* name;
    bool keyExists, valueExists;
    DWORD type;
    std::vector<BYTE> value;
    bool inUse;
  } cases[] = {
      {"dword one", true, true, REG_DWORD, {1, 0, 0, 0}, true},
      {"dword zero", true, true, REG_DWORD, {0, 0, 0, 0}, false},
      {"dword high byte", true, true, REG_DWORD, {0, 0, 0, 1}, true},
      {"binary one", true, true, kRegistryBinary, {1, 0, 0, 0}, true},
      {"binary zero", true, true, kRegistryBinary, {0, 0, 0, 0}, false},
      {"one binary byte", true, true, kRegistryBinary, {1}, true},
      {"empty binary", true, true, kRegistryBinary, {}, false},
      {"string is not a setting", true, true, REG_SZ, {'1', 0}, false},
      {"no value", true, false, REG_DWORD, {1, 0, 0, 0}, false},
      {"no key", false, false, REG_DWORD, {1, 0, 0, 0}, false},
      {"too long", true, true, kRegistryBinary, std::vector<BYTE>(40, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake for each row, because the checks below read calls by position: the key must be
    // opened first and the value queried second.
    fake = FakeSystem();
    fake.version = kWindows95Version;
    fake.desktopKeyExists = c.keyExists;
    fake.valueExists = c.valueExists;
    fake.valueType = c.type;
    fake.value = c.value;
    EXPECT_EQ(ScreenSaverPasswordInUse(), c.inUse);
    EXPECT_EQ(fake.calls.front(), "RegOpenKeyExA Control Panel\\Desktop");
    if (c.keyExists) {
      EXPECT_EQ(fake.calls[1], "RegQueryValueExA ScreenSaveUsePassword");
    }
    // Has to be checked inside the loop: the next row replaces the fake, and with it a count that
    // TearDown would have complained about.
    EXPECT_EQ(fake.openKeys, 0);
  }
}

TEST_F(PasswordTest, VerifyAsksTheSystemsVerifier) {
  fake.version = kWindows95Version;
  for (BOOL answer : {TRUE, FALSE}) {
    // Without this the second pass would compare the calls of both passes with the sequence of
    // one.
    fake.calls.clear();
    fake.verifierAnswer = answer;
    EXPECT_EQ(VerifyScreenSaverPassword(window_), answer);
    EXPECT_EQ(fake.verifiedWindow, window_);
    // The order matters: the library may be freed only after the verifier has returned, because
    // its code lives in that library.
    const std::vector<std::string> wanted = {"LoadLibraryA PASSWORD.CPL",
                                             "GetProcAddress VerifyScreenSavePwd",
                                             "VerifyScreenSavePwd", "FreeLibrary"};
    EXPECT_EQ(fake.calls, wanted);
  }
}

TEST_F(PasswordTest, VerifyAcceptsWithoutAVerifier) {
  fake.version = kWindows95Version;
  // The fake verifier would refuse, so the TRUE expected below cannot have come from it.
  fake.verifierAnswer = FALSE;
  // Covers both ways to have no verifier: the library does not load, or it loads but lacks the
  // function. In the second case TearDown also sees to it that the library was freed.
  for (bool libraryExists : {false, true}) {
    fake.passwordLibraryExists = libraryExists;
    fake.verifierExists = false;
    EXPECT_EQ(VerifyScreenSaverPassword(window_), TRUE) << libraryExists;
  }
}

// The dialog's result is handed back unchanged, 0 as well as 5; the provider name and the owner
// window must reach it as given here.
TEST_F(PasswordTest, ChangeRunsTheSystemsDialogForTheSaver) {
  fake.version = kWindows95Version;
  fake.changerAnswer = 0;
  EXPECT_EQ(ChangeScreenSaverPassword(window_), 0);
  EXPECT_EQ(fake.changeProvider, "SCRSAVE");
  EXPECT_EQ(fake.changeOwner, window_);
  const std::vector<std::string> wanted = {"LoadLibraryA MPR.DLL",
                                           "GetProcAddress PwdChangePasswordA",
                                           "PwdChangePasswordA", "FreeLibrary"};
  EXPECT_EQ(fake.calls, wanted);
  fake.changerAnswer = 5;
  EXPECT_EQ(ChangeScreenSaverPassword(window_), 5);
}

// A missing library and a missing function both give -1. The last recorded call shows that a
// library which did load is freed even though it had nothing to offer.
TEST_F(PasswordTest, ChangeFailsWithoutTheSystemsDialog) {
  fake.version = kWindows95Version;
  fake.mprExists = false;
  EXPECT_EQ(ChangeScreenSaverPassword(window_), -1);
  fake.mprExists = true;
  fake.changerExists = false;
  EXPECT_EQ(ChangeScreenSaverPassword(window_), -1);
  EXPECT_EQ(fake.calls.back(), "FreeLibrary");
}

}  // namespace
