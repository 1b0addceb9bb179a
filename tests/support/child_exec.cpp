// How the tests start their child processes: fork, the child's preparation, exec.
#include "tests/support/child_exec.h"

#include <unistd.h>

#include <cstdlib>

// The forked child runs the caller's preparation first, then changes its own copy of the
// environment and replaces itself with the program, so the parent's variables stay as they were.
// Control passes the exec calls only when they fail.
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
  // Unlike exit, _exit runs no atexit handlers and flushes no stdio buffers, which the child holds
  // as copies of the parent's.
  _exit(127);
}

pid_t StartChild(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, bool searchPath,
                 const std::function<void()>& prepare) {
  const pid_t pid = fork();
  if (pid == 0) {
    prepare();
    ExecInChild(arguments, environment, searchPath);
  }
  return pid;
}
