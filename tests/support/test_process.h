// The tests' child processes: one class for every helper that starts a program, the clock that
// their waits count on, and the one reader of a whole file.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Milliseconds on the monotonic clock.
std::int64_t TestNowMilliseconds();

// The whole file at `path`, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The path of program `name` in PATH, or empty when it is not installed.
std::string FindProgram(const std::string& name);

// A child process in a process group of its own, with its standard error kept in a file in the
// test framework's temporary folder. Ended with its group (SIGKILL) and reaped when it goes out of
// scope, also when a test fails; killed when the thread that started it dies without that.
class TestProcess {
 public:
  TestProcess() = default;
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  // `environment`: variables to set (an empty value unsets the variable). With `withPipes`, the
  // child's standard input and output are pipes to this process (WriteLine, ReadLine).
  bool Start(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, bool withPipes = false);
  pid_t pid() const { return pid_; }
  bool Running();
  // The exit code (0 to 255), or -1 when it is still running after `milliseconds`;
  // a child ended by a signal answers 1000 + the signal.
  int Wait(int milliseconds);
  // What Wait answers for a child ended by `signal`.
  static constexpr int EndedBy(int signal) { return 1000 + signal; }
  void Signal(int signal);
  // Sends `signal` to the whole group; SIGKILL then reaps the child.
  void End(int signal = SIGKILL);
  // Everything the child wrote to standard error.
  std::string ErrorOutput() const;
  bool WriteLine(const std::string& line);
  // One line from the child's standard output, without its newline; false after `milliseconds`
  // or at its end.
  bool ReadLine(std::string& line, int milliseconds);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
  int input_ = -1, output_ = -1;
  std::string pending_;
  std::string errorFile_;
};
