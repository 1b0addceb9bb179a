// A picture chosen at random from XScreenSaver's image folder and its subfolders.
#include "platform/host/xscreensaver/image_folder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/host/options/host.h"

namespace {

// How far into an image folder's subfolders the pictures are looked for, how many are listed,
// and how many that fail to read are tried before the test card stands in.
constexpr int kDeepestFolder = 8;
constexpr std::size_t kMostListed = 100000;
constexpr std::size_t kMostTried = 100;

bool IsPictureName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {".png", ".ppm", ".pnm", ".jpg", ".jpeg", ".jpe"}) {
    if (ending == known) return true;
  }
  return false;
}

}  // namespace

bool PickFolderPicture(const std::string& folder, std::mt19937& random, Picture& picture,
                       std::string& failure, PictureDeadline deadline) {
  namespace fs = std::filesystem;
  const std::string shownFolder = "imageDirectory \"" + ShownValue(folder) + "\"";
  std::error_code code;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied,
                                         code);
  if (code) {
    failure = shownFolder + " cannot be read (" + code.message() + ")";
    return false;
  }
  std::vector<std::string> pictures;
  bool late = false;
  for (const fs::recursive_directory_iterator end; entry != end && pictures.size() < kMostListed;
       entry.increment(code)) {
    if (code) break;
    if ((pictures.size() & 1023) == 0 && std::chrono::steady_clock::now() >= deadline) {
      late = true;
      break;
    }
    const fs::path& path = entry->path();
    if (path.filename().string().front() == '.' || entry.depth() >= kDeepestFolder) {
      entry.disable_recursion_pending();
      continue;
    }
    // A FIFO or a device named like a picture would stop the read: regular files only.
    if (entry->is_regular_file(code) && IsPictureName(path)) pictures.push_back(path.string());
  }
  if (pictures.empty()) {
    failure = late ? shownFolder + " took too long to list"
                   : "no PNG, PPM or JPEG picture in " + shownFolder;
    return false;
  }
  std::shuffle(pictures.begin(), pictures.end(), random);
  if (pictures.size() > kMostTried) pictures.resize(kMostTried);
  std::string error;
  std::size_t tried = 0;
  for (const std::string& path : pictures) {
    if (std::chrono::steady_clock::now() >= deadline) {
      failure = "none of the " + std::to_string(tried) + " pictures tried in " + shownFolder +
                " could be read, and choosing took too long" +
                (error.empty() ? "" : " (" + ShownValue(error) + ")");
      return false;
    }
    ++tried;
    Picture read;
    if (ReadPictureFile(path, read, error, deadline)) {
      picture = std::move(read);
      return true;
    }
  }
  failure = "none of the " + std::to_string(pictures.size()) + " pictures tried in " + shownFolder +
            " could be read (" + ShownValue(error) + ")";
  return false;
}
