// How the tests start their child processes: the fork, what the child does before the exec (its
// descriptors set up, the environment changed as asked), then the program run.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// In a child just forked: sets the variables of `environment` (an empty value unsets the
// variable), then runs arguments[0] with `arguments` (looked for on the PATH when `searchPath`).
// Never returns: exit code 127 when the program cannot be run.
[[noreturn]] void ExecInChild(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              bool searchPath);

// Forks a child that calls `prepare` (which sets up its descriptors and the like), then runs the
// program as ExecInChild does. The child's process id, or -1 when no child could be made.
pid_t StartChild(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, bool searchPath,
                 const std::function<void()>& prepare);
