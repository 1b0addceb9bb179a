// The one header through which the product code gets the Windows names: the system's own on
// Windows, our layer's everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/layer/win32.h"
#endif
