// Choosing and making the picture that the saver starts from under XScreenSaver.
#include "platform/host/image_source.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "platform/host/host.h"

namespace {

// How far into an image folder's subfolders the pictures are looked for, how many are listed,
// and how many that fail to read are tried before the test card stands in.
constexpr int kDeepestFolder = 8;
constexpr std::size_t kMostListed = 100000;
constexpr std::size_t kMostTried = 100;

// How long the choice may take before the test card stands in: the screen stays black until
// then, and a folder of hostile files must not keep it so.
constexpr std::chrono::milliseconds kLongestChoice{1000};

// Goes by the name's ending alone, in either case: "A.JPG" passes, "a.jpg.txt" does not. Whether
// the content is a picture shows only when it is read.
bool IsPictureName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  // The unsigned char matters: std::tolower is undefined for the negative values that bytes of a
  // non-ASCII name can have.
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {".png", ".ppm", ".pnm", ".jpg", ".jpeg", ".jpe"}) {
    if (ending == known) return true;
  }
  return false;
}

// Drops its reference at the end of the scope, so that FitPicture can return early without a leak.
// The pixels stay with the Picture they belong to.
struct PixmanImage {
  pixman_image_t* image = nullptr;
  ~PixmanImage() {
    if (image != nullptr) pixman_image_unref(image);
  }
};

}  // namespace

// One sign of three is enough. Without any, XScreenSaverImageSource puts nothing in front of the
// screen.
bool UnderXScreenSaver(const DisplayRequest& request, bool xscreensaverWindowSet,
                       bool daemonScreenshot) {
  return (request.place == SaverPlace::Root && xscreensaverWindowSet) ||
         (request.place == SaverPlace::GivenWindow && request.windowIdOption) || daemonScreenshot;
}

// The order decides: settings that could not be read overrule what they hold, and the desktop goes
// before a folder when both are set. Random images without a directory come to the test card.
ImageSource ChooseImageSource(const ImageSettings& settings) {
  if (!settings.unreadable.empty()) return ImageSource::TestCard;
  if (settings.grabDesktopImages) return ImageSource::Desktop;
  if (settings.chooseRandomImages && !settings.imageDirectory.empty()) {
    return ImageSource::ImageFolder;
  }
  return ImageSource::TestCard;
}

// Scales the picture to fit inside the area, centred on black, with its proportions kept. A
// picture of no area gives a black one of the full size; an area of none, a lack of memory or a
// failure in pixman gives an empty Picture, which ReadScreen knows by its size.
Picture FitPicture(const Picture& picture, int width, int height) {
  Picture fitted;
  if (width <= 0 || height <= 0) return fitted;
  try {
    fitted.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return fitted;
  }
  fitted.width = width;
  fitted.height = height;
  if (picture.width <= 0 || picture.height <= 0) return fitted;

  // The tighter side decides: 4000x3000 in 1920x1080 gives min(0.48, 0.36) = 0.36, so 1440x1080 is
  // shown with 240 black columns on either side.
  const double scale = std::min(static_cast<double>(width) / picture.width,
                                static_cast<double>(height) / picture.height);
  // A very thin picture can round to nothing, as 10000x2 in 1000x1000 does with a height of 0.2.
  // At least 1 keeps the divisions below from dividing by zero.
  const int shownWidth = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
  const int shownHeight =
      std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
  PixmanImage source, target;
  source.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, picture.width, picture.height,
                                          const_cast<std::uint32_t*>(picture.pixels.data()),
                                          picture.width * 4);
  target.image =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, fitted.pixels.data(), width * 4);
  if (source.image == nullptr || target.image == nullptr) return Picture{};
  // From the shown area's pixels back to the picture's.
  pixman_transform_t transform;
  // Each axis divides by its rounded size rather than using 1 / scale, so that the whole picture
  // falls exactly on the area shown.
  pixman_transform_init_scale(
      &transform, pixman_double_to_fixed(static_cast<double>(picture.width) / shownWidth),
      pixman_double_to_fixed(static_cast<double>(picture.height) / shownHeight));
  pixman_image_set_transform(source.image, &transform);
  // The edges' samples repeat the edge rather than fade into black.
  pixman_image_set_repeat(source.image, PIXMAN_REPEAT_PAD);
  if (scale < 1.0) {
    // Shrunk, every pixel of the picture counts (a box over each pixel shown), not four alone.
    int count = 0;
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale),
        PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    if (parameters != nullptr) {
      pixman_image_set_filter(source.image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
      // pixman keeps a copy of the parameters, so this array is ours to free.
      std::free(parameters);
    } else {
      pixman_image_set_filter(source.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
  } else {
    pixman_image_set_filter(source.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  // Only the shown area is written; the border keeps the zeros from the assignment above.
  pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, target.image, 0, 0, 0, 0,
                           (width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth,
                           shownHeight);
  // The top byte of x8r8g8b8 has no meaning to pixman and may hold anything, so it is cleared.
  for (std::uint32_t& pixel : fitted.pixels) pixel &= 0x00FFFFFF;
  return fitted;
}

// Lists the folder first, then tries the pictures in random order until one reads. One deadline
// covers both steps. The picture is set only on success, the failure only when false is returned.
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
    // A listing that breaks off keeps the pictures found so far.
    if (code) break;
    // The clock is read whenever the count is a multiple of 1024, which includes every entry while
    // there are no pictures yet. If time runs out with some listed, the loop over them below gives
    // up before its first read.
    if ((pictures.size() & 1023) == 0 && std::chrono::steady_clock::now() >= deadline) {
      late = true;
      break;
    }
    const fs::path& path = entry->path();
    // The folder's own entries have depth 0, so files up to seven subfolders down are taken.
    // Recursion must be turned off before the loop's increment, which would otherwise enter a
    // hidden folder.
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
  // Cut after the shuffle, so that the hundred are drawn from the whole list and not from its
  // beginning.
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

// An empty picture stands for the test card, which ReadScreen makes once it knows the size.
PictureScreen::PictureScreen(layer::Backend& inner, Picture picture)
    : ForwardingBackend(inner), picture_(std::move(picture)) {}

void PictureScreen::ReadScreen(int x, int y, int width, int height, std::uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  // Black first: whatever lies left of or above the origin stays so, as does everything when no
  // picture can be made.
  std::fill(out, out + static_cast<std::size_t>(width) * height, 0u);
  // The screen is the picture fitted to the area from the origin to the far corner read.
  const int screenWidth = x + width, screenHeight = y + height;
  if (screenWidth <= 0 || screenHeight <= 0) return;
  // The fitted picture is kept, so reads that end at the same far corner scale it only once.
  if (fitted_.width != screenWidth || fitted_.height != screenHeight) {
    fitted_ = picture_.pixels.empty() ? MakeTestCard(screenWidth, screenHeight)
                                      : FitPicture(picture_, screenWidth, screenHeight);
  }
  if (fitted_.width != screenWidth || fitted_.height != screenHeight) return;  // no memory
  // With x = -10 and a width of 100 the screen is 90 wide: each row copies 90 pixels, starting at
  // the tenth place of out. With x = 20 the copy starts at the picture's column 20 instead.
  for (int row = std::max(y, 0); row < screenHeight; ++row) {
    const int left = std::max(x, 0);
    std::copy(fitted_.pixels.begin() + static_cast<std::ptrdiff_t>(row) * screenWidth + left,
              fitted_.pixels.begin() + static_cast<std::ptrdiff_t>(row + 1) * screenWidth,
              out + static_cast<std::size_t>(row - y) * width + (left - x));
  }
}

// Null leaves the front backend as it is, either outside XScreenSaver or when the desktop itself
// may be shown.
std::unique_ptr<layer::Backend> XScreenSaverImageSource(const DisplayRequest& request,
                                                        bool daemonScreenshot,
                                                        layer::Backend& front) {
  const char* window = std::getenv("XSCREENSAVER_WINDOW");
  if (!UnderXScreenSaver(request, window != nullptr && *window != '\0', daemonScreenshot)) {
    return nullptr;
  }
  const ImageSettings settings = ReadImageSettings();
  switch (ChooseImageSource(settings)) {
    case ImageSource::Desktop:
      return nullptr;
    case ImageSource::ImageFolder: {
      std::mt19937 random(std::random_device{}());
      Picture picture;
      std::string failure;
      // The time allowed starts here and covers listing and reading together.
      if (PickFolderPicture(settings.imageDirectory, random, picture, failure,
                            std::chrono::steady_clock::now() + kLongestChoice)) {
        return std::make_unique<PictureScreen>(front, std::move(picture));
      }
      Warn(failure + ": the test card instead");
      break;
    }
    case ImageSource::TestCard:
      if (!settings.unreadable.empty()) {
        Warn(ShownValue(settings.unreadable) + ": the test card instead");
      }
      break;
  }
  // Reached for the test card and for a folder that gave no picture.
  return std::make_unique<PictureScreen>(front, Picture{});
}
