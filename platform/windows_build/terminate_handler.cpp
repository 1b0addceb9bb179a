// The C++ runtime's default terminate handler in the Windows build: a plain abort. It replaces
// the runtime's own, which prints the exception's demangled name and so links a formatter that
// imports system functions Windows 95 lacks.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
