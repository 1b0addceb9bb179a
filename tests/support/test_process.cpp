// The tests' child processes, their clock and their whole-file reader.
#include "tests/support/test_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/child_exec.h"
#include "tests/support/eventually.h"

// Runs a program as a child that a test can talk to, wait for and end, beside small helpers for
// time, files and PATH. Start comes first: it sets the process id, the file for standard error
// and, if asked, the pipes that WriteLine and ReadLine use. Running, Wait and End share status_
// and ended_: once the child is reaped, ended_ keeps signals from reaching a process that was
// given the same id.
std::int64_t TestNowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

TestProcess::~TestProcess() {
  End(SIGKILL);
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (!errorFile_.empty()) std::remove(errorFile_.c_str());
}

bool TestProcess::Start(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment, bool withPipes) {
  std::string pattern = ::testing::TempDir() + "zorvan-stderr-XXXXXX";
  const int errorFd = mkstemp(pattern.data());
  if (errorFd < 0) return false;
  errorFile_ = pattern;
  int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
  // Close-on-exec keeps the child from holding this process's ends, which would hide the end of
  // its own input; the copies that dup2 makes lack the flag and stay open.
  if (withPipes && (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)) {
    close(errorFd);
    return false;
  }
  pid_ = StartChild(arguments, environment, true, [&] {
    // A group of its own: ending it ends what it started (swayidle's saver, a shell's child).
    // Killed also when this process dies without its destructors (a crash, a test's timeout).
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(errorFd, 2);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(withPipes ? toChild[0] : quiet, 0);
    dup2(withPipes ? fromChild[1] : quiet, 1);
  });
  if (pid_ < 0) return false;
  setpgid(pid_, pid_);  // also here, so that the group exists before either goes on
  close(errorFd);
  if (withPipes) {
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
  }
  return true;
}

bool TestProcess::Running() {
  if (ended_ || pid_ <= 0) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

int TestProcess::Wait(int milliseconds) {
  // Running reaps the child as it polls, so status_ means something only once ended_ is set. Exit
  // code 3 answers 3, death by SIGKILL (9) answers 1009.
  Eventually(milliseconds, [this] { return !Running(); });
  if (!ended_) return -1;
  if (WIFSIGNALED(status_)) return 1000 + WTERMSIG(status_);
  return WEXITSTATUS(status_);
}

void TestProcess::Signal(int signal) {
  if (pid_ > 0 && !ended_) kill(pid_, signal);
}

void TestProcess::End(int signal) {
  // Until the child is reaped its process id, and so its group's, cannot be taken by another.
  if (pid_ <= 0 || ended_) return;
  // A negative id addresses the whole group; the child alone is the fallback when that fails.
  if (kill(-pid_, signal) != 0) kill(pid_, signal);
  // A child can catch or ignore other signals, so waiting here could block forever; Running or
  // Wait reaps it then.
  if (signal == SIGKILL) {
    waitpid(pid_, &status_, 0);
    ended_ = true;
  }
}

std::string TestProcess::ErrorOutput() const {
  return ReadWholeFile(errorFile_);
}

bool TestProcess::WriteLine(const std::string& line) {
  if (input_ < 0) return false;
  const std::string text = line + "\n";
  return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool TestProcess::ReadLine(std::string& line, int milliseconds) {
  const std::int64_t giveUp = TestNowMilliseconds() + milliseconds;
  // A read may bring part of a line or several: "a\nb" answers "a" and keeps "b" for the next
  // call. The time left is counted anew each turn, so slow pieces share one deadline.
  while (pending_.find('\n') == std::string::npos) {
    const std::int64_t left = giveUp - TestNowMilliseconds();
    pollfd readable{output_, POLLIN, 0};
    if (output_ < 0 || left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[256];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
  const std::size_t end = pending_.find('\n');
  line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return true;
}
