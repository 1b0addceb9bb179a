// The tests' child processes between fork and exec.
#include "tests/support/child_exec.h"

#include <unistd.h>

#include <cstdlib>

// Applies the environment changes before the program is looked up, so a PATH given in them also
// steers the execvp search.
void ExecInChild(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, bool searchPath) {
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (searchPath) {
    execvp(argv[0], argv.data());
  } else {
    execv(argv[0], argv.data());
  }
  // Reached only when exec failed; _exit skips the exit handlers and stdio buffers copied from the
  // parent by fork.
  _exit(127);
}
