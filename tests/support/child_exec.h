// What the tests' child processes do between fork and exec: the environment changed as asked,
// then the program run.
#pragma once

#include <map>
#include <string>
#include <vector>

// In a child just forked: sets the variables of `environment` (an empty value unsets the
// variable), then runs arguments[0] with `arguments` (looked for on the PATH when `searchPath`).
// Never returns: exit code 127 when the program cannot be run.
[[noreturn]] void ExecInChild(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              bool searchPath);
