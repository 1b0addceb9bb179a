// An anonymous file in memory, for pixels that a display server or compositor maps too.
#pragma once

#include <cstddef>
#include <string>

namespace layer {

// A file of `bytes` zero bytes, closed on exec, named `name` where the system shows it (as
// "/memfd:NAME"); -1 when none can be made.
int SharedMemoryFile(const std::string& name, std::size_t bytes);

}  // namespace layer
