// What both hosts share: the program's name and window class, the error line.
#include "platform/host/host.h"

#include <cstdio>

const char kProgramName[] = "zorvan";
const char kHostWindowClass[] = "Zorvan";
const char kSaverWindowClass[] = "WindowsScreenSaverClass";
const char kProgramVersion[] = ZORVAN_VERSION;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
  return code;
}
