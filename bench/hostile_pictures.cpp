// What hostile JPEG files cost the image folder's choice: the time to the test card in a folder
// of 100 files that repeat one scan thousands of times (8192x4096, no end marker), and the peak
// memory of each refusal, each read in a process of its own.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"
#include "platform/host/xscreensaver/image_folder.h"
#include "tests/platform/host/jpeg_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The peak resident memory (kB) of a new process that reads `path` and nothing else; what it said
// in `said`.
long PeakOfRead(const std::string& path, std::string& said) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDOUT_FILENO);
    execl("/proc/self/exe", "zorvan_hostile_pictures", "--read", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[512];
  const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
  close(pipeEnds[0]);
  const std::string reply(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::size_t space = reply.find(' ');
  if (space == std::string::npos) return -1;
  said = reply.substr(space + 1);
  return std::atol(reply.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read") {
    Picture picture;
    std::string error;
    const bool read = ReadPictureFile(argv[2], picture, error);
    // The peak of this process's own memory (what rusage gives a parent keeps the peak from
    // before the exec).
    long peak = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status) != nullptr)
        std::sscanf(line, "VmHWM: %ld", &peak);
      std::fclose(status);
    }
    std::printf("%ld %s", peak, read ? "read" : error.c_str());
    return 0;
  }
  char pattern[] = "/tmp/zorvan-hostile-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string bombs = folder + "/bombs";
  mkdir(bombs.c_str(), 0700);

  Picture grey;
  grey.width = 8192;
  grey.height = 4096;
  grey.pixels.assign(std::size_t{8192} * 4096, 0x00808080);
  Bytes bomb = RepeatScan(EncodeJpeg(grey, true, 75), 1, 4000);
  bomb.resize(bomb.size() - 2);  // no end marker
  for (int index = 0; index < 100; ++index)
    Write(bombs + "/" + std::to_string(index) + ".jpg", bomb);
  std::printf("a folder of 100 scan bombs, %zu bytes each\n", bomb.size());

  std::mt19937 random(1);
  Picture picture;
  std::string failure;
  const auto start = std::chrono::steady_clock::now();
  const bool picked =
      PickFolderPicture(bombs, random, picture, failure, start + std::chrono::milliseconds(1000));
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  std::printf("choice: %s after %.3f s (%s)\n", picked ? "a picture" : "the test card",
              took.count(), failure.substr(0, 120).c_str());

  Picture small;
  small.width = 16;
  small.height = 16;
  small.pixels.assign(256, 0x00406080);
  const Bytes tiny = EncodeJpeg(small, false, 90);
  Write(folder + "/too-large.jpg", Declaring(tiny, 8193, 4096));
  Write(folder + "/overstated.jpg", Declaring(tiny, 8192, 4096));
  Write(folder + "/bomb.jpg", bomb);
  Write(folder + "/largest.jpg", EncodeJpeg(grey, true, 75));
  for (const char* name : {"too-large.jpg", "overstated.jpg", "bomb.jpg", "largest.jpg"}) {
    std::string said;
    const long peak = PeakOfRead(folder + "/" + name, said);
    const std::size_t colon = said.rfind(".jpg: ");
    std::printf("%-15s peak RSS %7ld kB: %s\n", name, peak,
                colon == std::string::npos ? said.c_str() : said.c_str() + colon + 6);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
