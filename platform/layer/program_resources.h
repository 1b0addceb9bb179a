// The program's own resources as the Win32 calls ask for them: a resource by ordinal or name, and
// the icons made from them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/layer/resources.h"
#include "platform/layer/win32.h"

namespace layer {
namespace resources {

// The program's resource of `type` named by `name`, an ordinal (MAKEINTRESOURCE) or a string;
// null when there is none, with the reason in `error` when the resources are malformed.
const ResourceEntry* FindProgramResource(std::uint16_t type, LPCSTR name, std::string& error);
// How an error line names that resource: its ordinal, or its name in quotes.
std::string ResourceNameText(LPCSTR name);

}  // namespace resources

// The icon `name` of the program's resources (its 32-pixel image, or else its first), loaded once;
// null for another instance or a missing or malformed icon: there are no system icons here.
HICON LoadProgramIcon(HINSTANCE instance, LPCSTR name);

}  // namespace layer
